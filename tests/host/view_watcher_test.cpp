// The view watcher with a real watching thread: the test's thread stands for OBS's
// user-interface thread and runs the checks the watcher posts to it.

#include "host/view/view_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The user-interface thread's task queue.
struct UiQueue {
  // Guards tasks, which the watching thread fills while the test's thread empties it.
  std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::function<void()>> tasks;

  // Notifies after the lock is released, so a woken waiter does not block on the mutex at once.
  void post(std::function<void()> task) {
    {
      const std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
    }
    posted.notify_all();
  }
  std::size_t size() {
    const std::lock_guard lock(mutex);
    return tasks.size();
  }
  // Waits (bounded) for a posted task and runs every one posted by then; how many ran.
  std::size_t runPosted() {
    // The tasks are swapped out and run without the mutex. Holding it while they run would
    // deadlock a task that posts another, and would stall the watching thread.
    std::vector<std::function<void()>> taken;
    {
      std::unique_lock lock(mutex);
      // A timeout is not an error here: nothing is taken, the result is 0, and the caller's check
      // on the count fails.
      posted.wait_for(lock, 10s, [this] { return !tasks.empty(); });
      taken.swap(tasks);
    }
    for (auto& task : taken)
      task();
    return taken.size();
  }
};

struct WatcherTest : testing::Test {
  UiQueue ui;
  host::View current;
  bool failing = false;
  int gathered = 0;
  // Must stay the last member. Its callbacks use ui, current, failing and gathered, and members
  // are destroyed in reverse order, so the watcher goes first while those still exist.
  host::ViewWatcher watcher{[this](std::function<void()> task) { ui.post(std::move(task)); },
                            [this] {
                              ++gathered;
                              if (failing)
                                throw std::runtime_error("no collection");
                              return current;
                            },
                            5ms};
};

TEST_F(WatcherTest, AChangedViewReachesEveryListenerAndAnUnchangedOneNone) {
  std::vector<std::string> heard;
  const int a = watcher.listen([&](const host::View& v) { heard.push_back("a:" + v.message); });
  watcher.listen([&](const host::View& v) { heard.push_back("b:" + v.message); });
  current.message = "first";
  watcher.check();
  watcher.check();
  EXPECT_EQ(heard, (std::vector<std::string>{"a:first", "b:first"}));

  current.rows.push_back({.id = 7, .source = "u-bell"});
  watcher.unlisten(a);
  watcher.check();
  EXPECT_EQ(heard, (std::vector<std::string>{"a:first", "b:first", "b:first"}));
  // Three direct checks gathered three times, the unchanged one included. Checks posted by the
  // thread do not count, since this test never runs the queue.
  EXPECT_EQ(gathered, 3);
}

TEST_F(WatcherTest, ANewcomerHearsTheViewAtTheNextCheckEvenUnchanged) {
  std::vector<std::string> heard;
  watcher.listen([&](const host::View&) { heard.push_back("a"); });
  watcher.check();
  watcher.listen([&](const host::View&) { heard.push_back("b"); });
  watcher.check();
  watcher.check();
  // The first check tells a. The second finds the same view but a new listener, and tells both.
  // The third has neither a change nor a newcomer, and tells nobody.
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "a", "b"}));
}

TEST_F(WatcherTest, AViewThatCannotBeGatheredReachesNobody) {
  int heard = 0;
  watcher.listen([&](const host::View&) { ++heard; });
  failing = true;
  watcher.check();
  EXPECT_EQ(heard, 0);
  failing = false;
  // The view is still the default one, yet the listener hears it: the failed check did not use up
  // its first hearing.
  watcher.check();
  EXPECT_EQ(heard, 1);
}

TEST_F(WatcherTest, TheThreadRunsWhileAnyoneListensAndQueuesOneCheckAtATime) {
  EXPECT_FALSE(watcher.running());
  int heard = 0;
  const int a = watcher.listen([&](const host::View&) { ++heard; });
  const int b = watcher.listen([&](const host::View&) { ++heard; });
  EXPECT_TRUE(watcher.running());
  // However long the user-interface thread is busy, one check waits for it.
  EXPECT_EQ(ui.runPosted(), 1u);
  EXPECT_EQ(heard, 2);
  while (ui.size() == 0)
    std::this_thread::sleep_for(1ms);
  // At 5 ms a period the thread could have queued about ten more checks by now. The one not yet
  // run holds them back.
  std::this_thread::sleep_for(50ms);  // ten periods
  EXPECT_EQ(ui.size(), 1u);

  watcher.unlisten(a);
  EXPECT_TRUE(watcher.running());
  watcher.unlisten(b);
  EXPECT_FALSE(watcher.running());
  // The check still queued finds nobody to tell.
  EXPECT_EQ(ui.runPosted(), 1u);
  EXPECT_EQ(heard, 2);
  // Only the first posted check gathered a view; the second ran with no listeners and skipped the
  // gathering.
  EXPECT_EQ(gathered, 1);
}

TEST_F(WatcherTest, AListenerMayLeaveWhileItHearsAndTheOthersStillHear) {
  std::vector<std::string> heard;
  int first = 0;
  // The lambda captures first by reference, because the id is assigned only after listen returns.
  // That is early enough, since listeners are called from check, further down.
  first = watcher.listen([&](const host::View&) {
    heard.push_back("first");
    watcher.unlisten(first);
  });
  watcher.listen([&](const host::View&) { throw std::runtime_error("broken listener"); });
  watcher.listen([&](const host::View&) { heard.push_back("last"); });
  watcher.check();
  current.message = "changed";
  watcher.check();
  // The first check reaches first and last although the listener between them throws. By the
  // second check first has left, so only last is added.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "last", "last"}));
}

}  // namespace
