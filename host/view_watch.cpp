/*
 * Builds the shared watcher on first use, as a function-local static, and forwards both calls to
 * it, so a key is valid across all callers.
 */
#include "host/view_watch.h"

#include <chrono>
#include <utility>

#include "host/obs/ui_task.h"

namespace host {
namespace {

using namespace std::chrono_literals;

constexpr auto kWatchPeriod = 250ms;

ViewWatcher& watcher() {
  static ViewWatcher instance(
      queueUiTask, [] { return view(); }, kWatchPeriod);
  return instance;
}

}  // namespace

int watchView(ViewWatcher::Listener listener) {
  return watcher().listen(std::move(listener));
}

void unwatchView(int key) {
  watcher().unlisten(key);
}

}  // namespace host
