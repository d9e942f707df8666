// The runtime thread records and ticks while the user-interface thread issues every command and
// reads the rows, as in the plugin. Run under ThreadSanitizer by the test command.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "queue/queue.h"
#include "tests/support/engine.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

TEST(QueueThreads, RuntimeAndCommandsInterleave) {
  tvtest::TempDir dir;
  std::atomic<bool> done{false};
  std::uint64_t items = 0;
  {
    Queue queue(dir.path());
    queue.setGap(500);

    // Runtime thread: two widgets with alerts of different rhythms, 10 ms per tick, for 200 s
    // of runtime clock.
    std::thread runtime([&] {
      const std::set<std::string> sources{"a", "b"};
      for (std::int64_t step = 0; step < 20000; ++step) {
        const std::int64_t now = 1000000 + step * 10000;
        const bool aLoud = (step % 150) < 40, bLoud = (step % 230) < 25;
        queue.audio("a", now, aLoud ? tvtest::loud() : tvtest::quiet());
        queue.audio("b", now, bLoud ? tvtest::loud() : tvtest::quiet());
        if (step % 3 == 0) {
          queue.video("b", now, bLoud ? tvtest::visibleFrame() : tvtest::emptyFrame());
        }
        // "b" is off air now and then.
        const std::set<std::string> onAir =
            (step / 400) % 3 == 2 ? std::set<std::string>{"a"} : sources;
        for (const Output& item : queue.tick(now, onAir)) {
          ++items;
          EXPECT_TRUE(item.source == "a" || item.source == "b");
        }
      }
      done = true;
    });

    // User-interface thread: every command, against whatever the rows show.
    std::mt19937 rng(99);
    while (!done) {
      const std::vector<Row> rows = queue.rows();
      std::set<std::uint64_t> ids;
      int playing = 0;
      for (const Row& row : rows) {
        EXPECT_TRUE(ids.insert(row.id).second) << "duplicate clip id " << row.id;
        playing += row.playing ? 1 : 0;
      }
      EXPECT_LE(playing, 1);
      const std::uint64_t id = rows.empty() ? 0 : rows[rng() % rows.size()].id;
      switch (rng() % 12) {
        case 0:
          queue.step();
          break;
        case 1:
          queue.next(id);
          break;
        case 2:
          queue.repeatInterrupted(id);
          break;
        case 3:
          if (rng() % 8 == 0)
            queue.skip(0);
          break;
        case 4:
          if (rng() % 8 == 0)
            queue.remove(id);
          break;
        case 5:
          queue.priority("b", rng() % 2 == 0);
          break;
        case 6:
          queue.setAuto(rng() % 4 != 0);
          break;
        case 7:
          queue.setGap(rng() % 2 ? 500 : 1100);
          break;
        case 8:
          if (rng() % 50 == 0)
            queue.detach("a");
          break;
        default:
          queue.fault(), queue.diskBytes(), queue.gap(), queue.automatic();
          break;
      }
      std::this_thread::yield();
    }
    runtime.join();
    EXPECT_GT(items, 0u);
  }
  // Whatever the interleaving, the folder loads cleanly afterwards.
  Queue reopened(dir.path());
  EXPECT_EQ(reopened.fault(), "");
}

}  // namespace
}  // namespace vane
