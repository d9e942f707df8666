// Queues a task on OBS's user-interface thread (obs_queue_task): it runs there once, later, or
// never when OBS closes first. What the queuing thread wrote before is visible to the task, and
// ThreadSanitizer is told so (thread_handoff.h).

#pragma once

#include <functional>

namespace host {

void queueUiTask(std::function<void()> task);

}  // namespace host
