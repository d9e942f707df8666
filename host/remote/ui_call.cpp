/*
 * Runs work on another thread while the caller waits on a condition variable. The state goes from
 * Queued to Running to Done, or from Queued to Abandoned, and the mutex settles which comes first,
 * the start or the timeout.
 */
#include "host/remote/ui_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace host {
namespace {

// Shared by the caller and the task: whichever lets go last frees it.
struct Call {
  enum class State { Queued, Running, Done, Abandoned };
  std::function<nlohmann::json()> work;
  std::mutex mutex;
  std::condition_variable done;
  State state = State::Queued;
  nlohmann::json answer;
};

}  // namespace

// Must not be called on the thread that runs posted tasks, which would then wait for itself. A
// task that never runs ends as nullopt too.
std::optional<nlohmann::json> callWithin(const PostTask& post, std::function<nlohmann::json()> work,
                                         std::chrono::milliseconds timeout) {
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  post([call] {
    {
      const std::lock_guard lock(call->mutex);
      if (call->state == Call::State::Abandoned)
        return;
      call->state = Call::State::Running;
    }
    // Runs unlocked, so a caller that times out can still read Running.
    nlohmann::json answer = call->work();
    const std::lock_guard lock(call->mutex);
    call->answer = std::move(answer);
    call->state = Call::State::Done;
    call->done.notify_all();
  });
  std::unique_lock lock(call->mutex);
  const auto finished = [&] { return call->state == Call::State::Done; };
  if (!call->done.wait_for(lock, timeout, finished)) {
    if (call->state == Call::State::Queued) {
      call->state = Call::State::Abandoned;
      return std::nullopt;
    }
    call->done.wait(lock, finished);  // it has started: its answer is the truth
  }
  return std::move(call->answer);
}

}  // namespace host
