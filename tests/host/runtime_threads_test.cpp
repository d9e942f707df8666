// Threads meeting in the runtime, as in OBS: capture threads post pictures and sound while the
// runtime thread feeds and ticks the queue, links come and go under the user-interface thread,
// and the session stops. Run under ThreadSanitizer by the test command; no libobs is started
// (links here have no OBS sources, so nothing goes on air and nothing is played).

#include <gtest/gtest.h>
#include <util/base.h>

#include <atomic>
#include <thread>

#include "host/capture/link.h"
#include "host/session.h"
#include "tests/support/engine.h"
#include "tests/support/temp_dir.h"

namespace {

using host::Captured;

TEST(RuntimeThreads, CaptureFeedAndStopInterleave) {
  // libobs is not started: its checks of the absent output sources would only talk.
  base_set_log_handler([](int, const char*, va_list, void*) {}, nullptr);
  tvtest::TempDir dir;
  auto run = std::make_shared<host::Run>(std::make_unique<vane::Queue>(dir.path()));
  run->queue().setGap(500);
  host::Captures& captures = run->captures();
  const std::shared_ptr<host::Captures> shared(run, &captures);
  for (const char* id : {"a", "b"}) {
    auto link = std::make_shared<host::Link>();
    link->id = id;
    link->serial = 1;
    link->captures = shared;
    captures.insert(link);
  }
  run->start();

  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> posted{0};
  // A graphics thread and an audio thread, each posting for both links.
  const auto capture = [&](bool audio) {
    for (std::int64_t step = 0; !done.load(); ++step) {
      for (const char* id : {"a", "b"}) {
        Captured record;
        record.source = id;
        record.serial = step % 50 == 49 ? 2 : 1;  // now and then a record of an older link
        record.time = 1000000 + step * 10000;
        record.audio = audio;
        if (audio) {
          record.audioData = (step % 40) < 10 ? tvtest::loud() : tvtest::quiet();
        } else {
          record.frame = (step % 40) < 10 ? tvtest::visibleFrame() : tvtest::emptyFrame();
        }
        captures.post(std::move(record));
        posted.fetch_add(1);
      }
      std::this_thread::yield();
    }
  };
  std::thread graphics(capture, false);
  std::thread audio(capture, true);

  // The user-interface thread: reads and changes the link table, reads the rows.
  for (int i = 0; i < 200; ++i) {
    const auto links = captures.links();
    EXPECT_EQ(links.size(), 2u);
    EXPECT_TRUE(run->findLink("a"));
    (void)run->queue().rows();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Stopping: as stopRuntime does it.
  run->stop();
  done = true;
  graphics.join();
  audio.join();
  EXPECT_FALSE(run->failed());
  EXPECT_GT(posted.load(), 0u);
  // Once the stop is seen, nothing more is taken in (what slipped in before it goes with the
  // Run).
  const std::size_t pending = captures.pendingCount();
  captures.post(Captured{});
  EXPECT_EQ(captures.pendingCount(), pending);
}

}  // namespace
