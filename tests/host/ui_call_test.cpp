// A call handed to another thread within a bound: answered in time, abandoned unstarted, or
// waited for once started. The other thread is a plain thread the test controls.

#include "host/remote/ui_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kShortBound = 20ms;

TEST(CallWithin, GivesTheAnswerOfWorkRunOnTheOtherThread) {
  std::thread other;
  std::thread::id ranOn;
  const auto answer =
      host::callWithin([&](std::function<void()> task) { other = std::thread(std::move(task)); },
                       [&] {
                         ranOn = std::this_thread::get_id();
                         return json{{"ok", true}};
                       },
                       10s);
  other.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (json{{"ok", true}}));
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

// The refusal the caller gave stays true: the queued task, run late, does nothing.
TEST(CallWithin, WorkNotStartedWithinTheBoundIsAbandonedAndNeverRuns) {
  std::function<void()> held;
  std::atomic<int> runs{0};
  const auto answer = host::callWithin([&](std::function<void()> task) { held = std::move(task); },
                                       [&] {
                                         ++runs;
                                         return json{{"ok", true}};
                                       },
                                       kShortBound);
  EXPECT_FALSE(answer);
  ASSERT_TRUE(held);
  std::thread late(held);  // the busy thread gets to it after all
  late.join();
  EXPECT_EQ(runs, 0);
}

// Work that has started is not reported as refused: the caller waits for its answer.
TEST(CallWithin, WorkStartedBeforeTheBoundIsWaitedFor) {
  std::thread other;
  std::atomic<int> runs{0};
  // A promise, not std::latch: the Windows build's std::latch (libstdc++'s atomic wait over
  // winpthreads) was seen to miss its count-down under Wine 10 and wait for ever.
  std::promise<void> started;
  const auto answer = host::callWithin(
      [&](std::function<void()> task) {
        other = std::thread(std::move(task));
        started.get_future().wait();
      },
      [&] {
        started.set_value();
        std::this_thread::sleep_for(kShortBound * 5);
        ++runs;
        return json{{"ok", false}, {"message", "late"}};
      },
      kShortBound);
  other.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["message"], "late");
  EXPECT_EQ(runs, 1);
}

// Many callers at once, each task run on its own thread in any order: every answer reaches its
// own caller.
TEST(CallWithin, EachCallerGetsItsOwnAnswer) {
  std::vector<std::thread> callers;
  std::atomic<int> right{0};
  for (int i = 0; i < 16; ++i) {
    callers.emplace_back([i, &right] {
      std::thread other;
      const auto answer = host::callWithin(
          [&](std::function<void()> task) { other = std::thread(std::move(task)); },
          [i] { return json(i); }, 10s);
      other.join();
      if (answer && *answer == i)
        ++right;
    });
  }
  for (std::thread& caller : callers)
    caller.join();
  EXPECT_EQ(right, 16);
}

}  // namespace
