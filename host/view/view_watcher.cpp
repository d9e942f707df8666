/*
 * Runs a loop between two threads: the watching thread posts check() once per period, and check()
 * compares a fresh view with the last one before calling the listeners. The queued flag links the
 * two sides, set when posting and cleared when the check starts.
 */
#include "host/view/view_watcher.h"

#include <exception>
#include <utility>
#include <vector>

namespace host {

ViewWatcher::ViewWatcher(Post post, Gather gather, std::chrono::milliseconds period)
    : post_(std::move(post)), gather_(std::move(gather)), period_(period) {}

ViewWatcher::~ViewWatcher() {
  stop();
}

int ViewWatcher::listen(Listener listener) {
  const int key = nextKey_++;
  listeners_.emplace(key, std::move(listener));
  last_.reset();
  if (!thread_.joinable()) {
    {
      // Clears the flag left by an earlier stop(); otherwise the new thread would end at its first
      // wait.
      const std::lock_guard lock(wakeMutex_);
      stop_ = false;
    }
    thread_ = std::thread([this] { watch(); });
  }
  return key;
}

void ViewWatcher::unlisten(int key) {
  listeners_.erase(key);
  if (listeners_.empty())
    stop();
}

void ViewWatcher::check() {
  queued_ = false;
  if (listeners_.empty())
    return;
  View current;
  try {
    current = gather_();
  } catch (const std::exception&) {
    return;  // no snapshot this time
  }
  if (last_ && *last_ == current)
    return;
  last_ = std::move(current);
  // A listener may unlisten (itself or another) while it runs: walk a copy of the keys.
  std::vector<int> keys;
  keys.reserve(listeners_.size());
  for (const auto& [key, listener] : listeners_)
    keys.push_back(key);
  // A copy, because a listener that calls listen() resets last_ during the loop.
  const View shown = *last_;
  for (const int key : keys) {
    const auto found = listeners_.find(key);
    if (found == listeners_.end())
      continue;
    const Listener listener = found->second;  // the entry may go while it runs
    try {
      listener(shown);
    } catch (const std::exception&) {  // one listener's failure keeps the others informed
    }
  }
}

void ViewWatcher::watch() {
  std::unique_lock lock(wakeMutex_);
  while (!wake_.wait_for(lock, period_, [this] { return stop_; })) {
    // wakeMutex_ is held during post_, so the task must not run inline: a listener may call
    // unlisten(), and stop() takes the same mutex.
    if (!queued_.exchange(true))
      post_([this] { check(); });
  }
}

void ViewWatcher::stop() {
  if (!thread_.joinable())
    return;
  {
    const std::lock_guard lock(wakeMutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // A posted check may never run. Left set, the flag would keep a restarted thread from posting
  // again.
  queued_ = false;
}

}  // namespace host
