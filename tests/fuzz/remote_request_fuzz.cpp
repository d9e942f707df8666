// Fuzzes the obs-websocket vendor's request checks. Each input is one request: its first byte
// picks the request type (modulo their number), its second the state it meets (bit 0: a
// collection session is open, bit 1: automatic mode, bit 2: the first row is playing, bit 3:
// the view has a message line), and the rest is the request's data as obs-websocket hands it
// over, read by remoteRequestData and checked by decideRemote against a view of four sources
// and five rows. Besides the sanitizers' findings, a broken property stops the run with a trap:
//   - the data is always an object, and the decision is a command or a refusal with a message,
//     never both, never neither;
//   - GetView is always accepted; without a session every other request is refused with the
//     view's message or the wait for a collection;
//   - an accepted command is of the request's type, sets only its type's fields, and holds
//     what the data asked for: a source or row of the view in the state its button needs, the
//     data's texts and flags, one of the queue's gaps;
//   - the data written out and read back is decided the same.
// Seeds: corpus/remote_request, with the tokens of remote_request.dict.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "host/core/messages.h"
#include "host/remote/remote_request.h"
#include "queue/queue.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using host::RemoteCommand;
using host::RemoteDecision;
using host::RemoteOp;
using nlohmann::json;

using fuzz::check;

vane::Row row(std::uint64_t id, const char* source) {
  vane::Row r;
  r.id = id;
  r.source = source;
  return r;
}

host::Source source(const char* uuid, const char* name, bool connected) {
  host::Source s;
  s.uuid = uuid;
  s.name = name;
  s.connected = connected;
  return s;
}

// Two connected widgets (one whose output source is gone), one plain and one without a UUID;
// rows of every state.
host::View viewFor(std::uint8_t flags) {
  host::View view;
  view.sources = {source("uuid-a", "Donations", true), source("uuid-b", "Goal", false),
                  source("", "Old", false), source("uuid-c", "Tip jar", true)};
  view.sources[3].outputMissing = true;
  view.scenes = {"Scene"};
  view.rows = {row(1, "uuid-a"), row(2, "uuid-a"), row(3, "uuid-a"), row(4, "uuid-b"),
               row(5, "uuid-c")};
  view.rows[0].playing = (flags & 4) != 0;
  view.rows[1].next = true;
  view.rows[2].interrupted = true;
  view.rows[3].interrupted = true;
  view.rows[4].interrupted = true;
  view.automatic = (flags & 2) != 0;
  if (flags & 8)
    view.message = host::text::kCollectionInUse;
  return view;
}

const host::Source* sourceOf(const host::View& view, const std::string& uuid) {
  for (const host::Source& s : view.sources)
    if (!uuid.empty() && s.uuid == uuid)
      return &s;
  return nullptr;
}

const vane::Row* rowOf(const host::View& view, std::uint64_t id) {
  for (const vane::Row& r : view.rows)
    if (r.id == id)
      return &r;
  return nullptr;
}

bool field(const json& data, const char* name, const std::string& value) {
  const auto it = data.find(name);
  return it != data.end() && it->is_string() && it->get<std::string>() == value;
}

bool field(const json& data, const char* name, bool value) {
  const auto it = data.find(name);
  return it != data.end() && it->is_boolean() && it->get<bool>() == value;
}

// What an accepted command must hold, given the data and the view it was checked against.
void checkCommand(const RemoteCommand& c, RemoteOp op, const json& data, const host::View& view) {
  check(c.op == op);
  const bool namesSource =
      op == RemoteOp::Connect || op == RemoteOp::Return || op == RemoteOp::SetPriority;
  const bool namesRow = op == RemoteOp::Recover || op == RemoteOp::Next || op == RemoteOp::Skip ||
                        op == RemoteOp::RemoveWaiting;
  check(namesSource || c.sourceUuid.empty());
  check(op == RemoteOp::CreateFromLink || (c.name.empty() && c.url.empty() && c.sceneName.empty()));
  check(namesRow || c.id == 0);
  check(op == RemoteOp::SetPriority || op == RemoteOp::SetAutomatic || !c.on);
  check(op == RemoteOp::SetGap || c.gapMs == 0);

  const host::Source* s = sourceOf(view, c.sourceUuid);
  const vane::Row* r = rowOf(view, c.id);
  switch (op) {
    case RemoteOp::GetView:
      break;
    case RemoteOp::Connect:
      check(s != nullptr);
      check(data.contains("sourceName") != data.contains("sourceUuid"));
      check(field(data, "sourceName", s->name) || field(data, "sourceUuid", s->uuid));
      break;
    case RemoteOp::Return:
    case RemoteOp::SetPriority:
      check(s != nullptr && s->connected);
      check(field(data, "sourceUuid", c.sourceUuid));
      check(op == RemoteOp::Return || field(data, "priority", c.on));
      break;
    case RemoteOp::CreateFromLink:
      check(field(data, "sceneName", c.sceneName) && field(data, "url", c.url));
      check(data.contains("name") ? field(data, "name", c.name)
                                  : c.name == host::text::kRemoteDefaultWidgetName);
      break;
    case RemoteOp::Recover:
      check(r != nullptr && r->interrupted);
      check(sourceOf(view, r->source) != nullptr && sourceOf(view, r->source)->connected &&
            !sourceOf(view, r->source)->outputMissing);
      break;
    case RemoteOp::Next:
      check(r != nullptr && !r->playing && !r->interrupted);
      break;
    case RemoteOp::Skip:
      check(r != nullptr && r->playing);
      break;
    case RemoteOp::RemoveWaiting:
      check(r != nullptr && !r->playing);
      break;
    case RemoteOp::Step:
      check(!view.automatic && !view.rows.front().playing);
      check(std::any_of(view.rows.begin(), view.rows.end(),
                        [](const vane::Row& x) { return x.next; }));
      break;
    case RemoteOp::SetAutomatic:
      check(field(data, "automatic", c.on));
      break;
    case RemoteOp::SetGap:
      check(std::find(vane::kGapChoicesMs.begin(), vane::kGapChoicesMs.end(), c.gapMs) !=
            vane::kGapChoicesMs.end());
      check(data.contains("gapMs") && data["gapMs"].is_number_integer() &&
            data["gapMs"].get<std::int64_t>() == c.gapMs);
      break;
  }
  if (namesRow)
    check(data.contains("id"));
}

bool sameDecision(const RemoteDecision& a, const RemoteDecision& b) {
  if (a.refusal != b.refusal || a.command.has_value() != b.command.has_value())
    return false;
  if (!a.command)
    return true;
  const RemoteCommand& x = *a.command;
  const RemoteCommand& y = *b.command;
  return x.op == y.op && x.sourceUuid == y.sourceUuid && x.name == y.name && x.url == y.url &&
         x.sceneName == y.sceneName && x.id == y.id && x.on == y.on && x.gapMs == y.gapMs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2)
    return 0;
  const RemoteOp op = host::kRemoteRequestTypes[bytes[0] % std::size(host::kRemoteRequestTypes)].op;
  const std::uint8_t flags = bytes[1];
  const bool sessionOpen = (flags & 1) != 0;
  const host::View view = viewFor(flags);
  // obs-websocket hands the data over as a C string.
  const std::string text(reinterpret_cast<const char*>(bytes + 2), size - 2);

  const json data = host::remoteRequestData(text.c_str());
  check(data.is_object());
  const RemoteDecision decision = host::decideRemote(op, data, view, sessionOpen);
  check(decision.command.has_value() == decision.refusal.empty());
  if (op == RemoteOp::GetView)
    check(decision.command.has_value());
  else if (!sessionOpen)
    check(decision.refusal ==
          (view.message.empty() ? host::text::kWaitingForCollection : view.message));
  if (decision.command)
    checkCommand(*decision.command, op, data, view);

  const json reread = host::remoteRequestData(data.dump().c_str());
  check(reread == data);
  check(sameDecision(host::decideRemote(op, reread, view, sessionOpen), decision));
  return 0;
}
