/*
 * Moves the task to the heap, since libobs passes only a plain pointer to its callback, and frees
 * it there after the run.
 */
#include "host/obs/ui_task.h"

#include <obs.h>

#include <memory>
#include <utility>

#include "host/obs/thread_handoff.h"

namespace host {

void queueUiTask(std::function<void()> task) {
  auto* queued = new std::function<void()>(std::move(task));
  handOff(queued);
  obs_queue_task(
      OBS_TASK_UI,
      [](void* param) {
        takeOver(param);
        // Owned before the call, so the task is freed even if it throws.
        const std::unique_ptr<std::function<void()>> owned(
            static_cast<std::function<void()>*>(param));
        (*owned)();
      },
      queued, false);
}

}  // namespace host
