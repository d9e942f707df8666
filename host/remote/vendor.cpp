// The vendor's shell around OBS: obs-websocket calls a request on one of its own threads; the
// request is checked and run on OBS's user-interface thread, where every host function runs,
// and its answer goes back through obs_data. The vendor listens to the process's view watcher
// (host/view_watch.h), at most four views a second, and emits "ViewChanged" when the view's
// JSON differs from the last one emitted.
//
// Threads: the request thread never holds a lock while the user-interface thread works and
// waits for it at most kAnswerTimeout, so a busy or closing OBS costs a refusal, not a hang; a
// request refused that way never runs later (host/remote/ui_call.h).

#include "host/remote/vendor.h"

#include <obs-websocket-api.h>

#include <atomic>
#include <cassert>  // obs-websocket-api.h asserts without including it
#include <chrono>
#include <functional>
#include <memory>
#include <obs.hpp>
#include <optional>
#include <string>

#include "host/commands.h"
#include "host/core/messages.h"
#include "host/obs/ui_task.h"
#include "host/remote/remote_request.h"
#include "host/remote/remote_view.h"
#include "host/remote/ui_call.h"
#include "host/session.h"
#include "host/view_watch.h"

namespace host {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kAnswerTimeout = 10s;
constexpr char kVendorName[] = "Tallyvane";
constexpr char kViewChanged[] = "ViewChanged";

obs_websocket_vendor vendor = nullptr;
std::atomic<bool> closing{false};

// ---- requests ----------------------------------------------------------------------------

json runCommand(const RemoteCommand& c, const View& before) {
  switch (c.op) {
    case RemoteOp::GetView: {
      json answer = remoteAnswer({});
      answer["view"] = viewJson(before);
      return answer;
    }
    case RemoteOp::Connect:
      return remoteAnswer(connect(c.sourceUuid));
    case RemoteOp::Return:
      return remoteAnswer(restore(c.sourceUuid));
    case RemoteOp::CreateFromLink:
      return remoteAnswer(addUrl(c.name, c.url, c.sceneName));
    case RemoteOp::SetPriority:
      setPriority(c.sourceUuid, c.on);
      break;
    case RemoteOp::Recover:
      recover(c.id);
      break;
    case RemoteOp::Step:
      step();
      break;
    case RemoteOp::Next:
      next(c.id);
      break;
    case RemoteOp::Skip:
      skip(c.id);
      break;
    case RemoteOp::RemoveWaiting:
      removeWaiting(c.id);
      break;
    case RemoteOp::SetAutomatic:
      automatic(c.on);
      break;
    case RemoteOp::SetGap:
      gap(c.gapMs);
      break;
  }
  return remoteAnswer({});
}

// On the user-interface thread.
json handle(RemoteOp op, const json& data) {
  if (closing)
    return remoteAnswer(text::kRemoteClosing);
  const View before = view();
  const RemoteDecision decision = decideRemote(op, data, before, currentRun() != nullptr);
  if (!decision.command)
    return remoteAnswer(decision.refusal);
  return runCommand(*decision.command, before);
}

json ask(RemoteOp op, json data) {
  if (obs_in_task_thread(OBS_TASK_UI))
    return handle(op, data);
  auto work = [op, data = std::move(data)]() -> json {
    try {
      return handle(op, data);
    } catch (const std::exception&) {
      return remoteAnswer(text::kRemoteNoAnswer);
    }
  };
  std::optional<json> answer = callWithin(queueUiTask, std::move(work), kAnswerTimeout);
  return answer ? std::move(*answer) : remoteAnswer(text::kRemoteNoAnswer);
}

// obs-websocket's callback, on one of its threads. `priv` points at the request's entry of
// kRemoteRequestTypes. Nothing may escape into obs-websocket.
void onRequest(obs_data_t* request, obs_data_t* response, void* priv) {
  const RemoteOp op = static_cast<const RemoteRequestType*>(priv)->op;
  json answer;
  try {
    if (closing) {
      answer = remoteAnswer(text::kRemoteClosing);
    } else {
      answer = ask(op, remoteRequestData(request ? obs_data_get_json(request) : nullptr));
    }
  } catch (const std::exception&) {
    answer = remoteAnswer(text::kRemoteNoAnswer);
  }
  OBSDataAutoRelease out = obs_data_create_from_json(remoteText(answer).c_str());
  if (out && response)
    obs_data_apply(response, out);
}

// ---- ViewChanged -------------------------------------------------------------------------

int watchKey = 0;  // the view watcher's key while the vendor listens; 0 otherwise
json lastView;     // the user-interface thread's alone

// On the user-interface thread, from the process's view watcher (host/view_watch.h).
void onView(const View& view) {
  if (closing)
    return;
  try {
    json current = viewJson(view);
    if (current == lastView)
      return;
    lastView = std::move(current);
    OBSDataAutoRelease data =
        obs_data_create_from_json(remoteText(json{{"view", lastView}}).c_str());
    if (data)
      obs_websocket_vendor_emit_event(vendor, kViewChanged, data);
  } catch (const std::exception&) {
  }
}

}  // namespace

void remoteStart() {
  if (vendor)
    return;
  vendor = obs_websocket_register_vendor(kVendorName);
  if (!vendor)
    return;  // obs-websocket is not loaded
  int registered = 0;
  for (const RemoteRequestType& type : kRemoteRequestTypes) {
    // The entry is static, so obs-websocket may keep the pointer for the module's lifetime.
    if (obs_websocket_vendor_register_request(vendor, type.name, onRequest,
                                              const_cast<RemoteRequestType*>(&type)))
      ++registered;
  }
  blog(LOG_INFO, "[Tallyvane] obs-websocket vendor \"%s\": %d requests, event \"%s\"", kVendorName,
       registered, kViewChanged);
  watchKey = watchView(onView);
}

void remoteStop() {
  closing = true;
  if (watchKey != 0) {
    unwatchView(watchKey);
    watchKey = 0;
  }
  if (!vendor)
    return;
  for (const RemoteRequestType& type : kRemoteRequestTypes)
    obs_websocket_vendor_unregister_request(vendor, type.name);
  vendor = nullptr;
}

}  // namespace host
