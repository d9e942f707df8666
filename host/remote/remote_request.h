// The obs-websocket vendor's requests, apart from OBS: which request types exist, and what a
// request's data asks for. The data comes from any client that can reach OBS's WebSocket
// server, so every field is checked for presence and type here, and every row or source it
// names is looked up in the current view before the shell (remote.cpp) calls a host function.
// A request that fails a check is refused with a message for the user and changes nothing.

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/view/view.h"

namespace host {

enum class RemoteOp {
  GetView,
  Connect,
  Return,
  CreateFromLink,
  SetPriority,
  Recover,
  Step,
  Next,
  Skip,
  RemoveWaiting,
  SetAutomatic,
  SetGap,
};

struct RemoteRequestType {
  const char* name;  // the requestType a client sends
  RemoteOp op;
};

// Every request the vendor registers, GetView first.
inline constexpr RemoteRequestType kRemoteRequestTypes[] = {
    {"GetView", RemoteOp::GetView},
    {"Connect", RemoteOp::Connect},
    {"Return", RemoteOp::Return},
    {"CreateFromLink", RemoteOp::CreateFromLink},
    {"SetPriority", RemoteOp::SetPriority},
    {"Recover", RemoteOp::Recover},
    {"Step", RemoteOp::Step},
    {"Next", RemoteOp::Next},
    {"Skip", RemoteOp::Skip},
    {"RemoveWaiting", RemoteOp::RemoveWaiting},
    {"SetAutomatic", RemoteOp::SetAutomatic},
    {"SetGap", RemoteOp::SetGap},
};

// A checked request, ready for the host function it names. Only the fields of its operation
// are set.
struct RemoteCommand {
  RemoteOp op = RemoteOp::GetView;
  std::string sourceUuid;  // Connect, Return, SetPriority
  std::string name;        // CreateFromLink: the new widget's name
  std::string url;         // CreateFromLink
  std::string sceneName;   // CreateFromLink
  std::uint64_t id = 0;    // Recover, Next, Skip, RemoveWaiting: a row of the view
  bool on = false;         // SetPriority, SetAutomatic
  std::int64_t gapMs = 0;  // SetGap: one of the queue's gaps
};

// Either a command or the message that refuses the request.
struct RemoteDecision {
  std::optional<RemoteCommand> command;
  std::string refusal;
};

// A request's data as obs-websocket hands it over, the text of a JSON object (or null when the
// request has none): that object, or an empty object when the text is absent, is not JSON or
// is JSON of another kind. Never throws for what the text holds.
nlohmann::json remoteRequestData(const char* text);

// Checks the request `op` with data `data` (an object; anything else counts as empty) against
// `view`, the view built just before. `sessionOpen` tells whether a collection session is open:
// every request but GetView needs one, and is refused with the view's message (or the wait for
// a collection) without it.
RemoteDecision decideRemote(RemoteOp op, const nlohmann::json& data, const View& view,
                            bool sessionOpen);

}  // namespace host
