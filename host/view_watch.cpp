#include "host/view_watch.h"

#include <obs.h>

#include <chrono>
#include <memory>
#include <utility>

namespace host {
namespace {

using namespace std::chrono_literals;

constexpr auto kWatchPeriod = 250ms;

void postToUi(std::function<void()> task) {
  obs_queue_task(
      OBS_TASK_UI,
      [](void* param) {
        const std::unique_ptr<std::function<void()>> queued(
            static_cast<std::function<void()>*>(param));
        (*queued)();
      },
      new std::function<void()>(std::move(task)), false);
}

ViewWatcher& watcher() {
  static ViewWatcher instance(
      postToUi, [] { return view(); }, kWatchPeriod);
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
