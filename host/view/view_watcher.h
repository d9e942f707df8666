// The view watched for the shells that show it live (the vendor's "ViewChanged", the dock): a
// thread wakes every period and asks the user-interface thread, through `post`, for a check;
// the check gathers the view there and hands it to every listener when it differs from the
// last one handed out. At most one check waits on the user-interface thread at a time, so a
// busy one gets no pile of them. Without OBS: the caller gives the hand-off and the gatherer.
//
// Threads: listen, unlisten and check run on the user-interface thread; only the watching
// thread runs beside it and touches nothing but the queued flag and its own wake-up.

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "host/view/view.h"

namespace host {

class ViewWatcher {
 public:
  // Queues a task on the user-interface thread; it runs once, later, or never (OBS closing).
  using Post = std::function<void(std::function<void()> task)>;
  // Gathers the view on the user-interface thread; may throw (then the check hands out nothing).
  using Gather = std::function<View()>;
  using Listener = std::function<void(const View&)>;

  ViewWatcher(Post post, Gather gather, std::chrono::milliseconds period);
  ~ViewWatcher();  // stops the thread; the listeners are dropped
  ViewWatcher(const ViewWatcher&) = delete;
  ViewWatcher& operator=(const ViewWatcher&) = delete;

  // Adds a listener and returns its key. The first listener starts the thread; every listener
  // hears the view at the next check, changed or not, so that a newcomer starts from it.
  int listen(Listener listener);
  // Removes a listener (an unknown key does nothing); the last one stops and joins the thread.
  // A check already queued then finds no listener and hands out nothing.
  void unlisten(int key);

  // The queued task's body: gathers the view and hands it to the listeners when it changed.
  void check();

  bool running() const { return thread_.joinable(); }

 private:
  void watch();
  void stop();

  Post post_;
  Gather gather_;
  std::chrono::milliseconds period_;

  std::map<int, Listener> listeners_;  // user-interface thread
  int nextKey_ = 1;
  std::optional<View> last_;  // the view last handed out; user-interface thread

  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stop_ = false;  // under wakeMutex_
  std::atomic<bool> queued_{false};
  std::thread thread_;
};

}  // namespace host
