// Scheduling and playback: which clip goes next, when it starts, and how it is paced.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "queue/queue_impl.h"
#include "tests/support/engine.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using tvtest::ClipBytes;
using tvtest::TempDir;
namespace fs = std::filesystem;

constexpr const char* kReadFault = "Ошибка чтения фрагмента. Его можно повторить вручную";
constexpr const char* kShowStateFault = "Не удалось сохранить состояние показа";
constexpr const char* kDeleteFault =
    "Не удалось удалить запись с диска. Закройте OBS и проверьте доступ к кэшу";

// A short complete clip: audio at 0 and 100 ms (10 ms each), a frame at 50 ms, ends at 200 ms.
void writeShortClip(const TempDir& dir, std::uint64_t id, const std::string& source) {
  ClipBytes(id, source)
      .audio(0, 480)
      .video(50000)
      .audio(100000, 480)
      .end(200000)
      .writeTo(dir / clipFileName(id));
}

// One emitted item as text: "V S1 @time", "A S1 @time", "E S1".
std::string describe(const Output& item) {
  switch (item.kind) {
    case OutputKind::VideoFrame:
      return "V " + item.source + " @" + std::to_string(item.time);
    case OutputKind::AudioChunk:
      return "A " + item.source + " @" + std::to_string(item.time);
    case OutputKind::Ended:
      return "E " + item.source;
  }
  return "?";
}

std::vector<std::string> describe(const std::vector<Output>& items) {
  std::vector<std::string> out;
  for (const Output& item : items)
    out.push_back(describe(item));
  return out;
}

using Lines = std::vector<std::string>;

struct PlaybackTest : ::testing::Test {
  TempDir dir;
  std::unique_ptr<Queue> queue;
  std::set<std::string> onAir{"S1", "S2", "S3"};

  void open() { queue = std::make_unique<Queue>(dir.path()); }

  // Ticks every 10 ms from `from` until `to` (inclusive) and returns every item.
  Lines run(std::int64_t from, std::int64_t to) {
    Lines all;
    for (std::int64_t now = from; now <= to; now += 10000) {
      for (auto& line : describe(queue->tick(now, onAir)))
        all.push_back(line);
    }
    return all;
  }

  std::uint64_t playingId() {
    const auto rows = queue->rows();
    return !rows.empty() && rows[0].playing ? rows[0].id : 0;
  }

  // Ids in the order they are shown, each played to its end.
  std::vector<std::uint64_t> showOrder(int clips) {
    std::vector<std::uint64_t> order;
    std::int64_t now = 1000000;
    for (int i = 0; i < clips; ++i) {
      queue->tick(now, onAir);
      order.push_back(playingId());
      now += 300000;  // past the 200 ms clip
      queue->tick(now, onAir);
      now += 10000;
    }
    return order;
  }
};

TEST_F(PlaybackTest, PriorityOvertakesOnceThenTheOldestGoes) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S2");
  writeShortClip(dir, 3, "S2");
  open();
  queue->priority("S2", true);
  EXPECT_EQ(showOrder(3), (std::vector<std::uint64_t>{2, 1, 3}));
}

TEST_F(PlaybackTest, PriorityOvertakesAgainAfterTheOldestWent) {
  for (std::uint64_t id : {1, 2, 3, 4, 5})
    writeShortClip(dir, id, id >= 4 ? "S2" : "S1");
  open();
  queue->priority("S2", true);
  // 4 overtakes, 1 goes (nothing older is waiting, so no jump), 5 overtakes, then 2 and 3.
  EXPECT_EQ(showOrder(5), (std::vector<std::uint64_t>{4, 1, 5, 2, 3}));
}

TEST_F(PlaybackTest, PreferredClipGoesFirstWhateverThePriority) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S2");
  writeShortClip(dir, 3, "S2");
  open();
  queue->priority("S2", true);
  queue->next(3);
  EXPECT_EQ(queue->rows()[0].id, 3u);
  EXPECT_TRUE(queue->rows()[0].next);
  // C overtook the older A through its priority, so the oldest goes next.
  EXPECT_EQ(showOrder(3), (std::vector<std::uint64_t>{3, 1, 2}));
  EXPECT_FALSE(fs::exists(dir / "preferred.next"));  // cleared when it started
}

TEST_F(PlaybackTest, ManualModeStartsOnlyAnArmedClip) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S1");
  open();
  queue->setAuto(false);
  EXPECT_FALSE(queue->automatic());
  run(1000000, 1100000);
  EXPECT_EQ(playingId(), 0u);

  queue->step();
  EXPECT_TRUE(queue->rows()[0].armed);
  queue->step();  // cancels
  EXPECT_FALSE(queue->rows()[0].armed);
  run(1110000, 1200000);
  EXPECT_EQ(playingId(), 0u);

  queue->step();
  queue->tick(1210000, onAir);
  EXPECT_EQ(playingId(), 1u);
  queue->step();  // while a clip is shown: nothing
  run(1220000, 1600000);
  EXPECT_EQ(playingId(), 0u);  // clip 1 ended, clip 2 waits for its own step
  EXPECT_FALSE(queue->rows()[0].armed);

  // setAuto clears an armed start.
  queue->step();
  queue->setAuto(false);
  run(1610000, 1700000);
  EXPECT_EQ(playingId(), 0u);
}

TEST_F(PlaybackTest, ArmedClipWaitsEvenIfAnotherIsPreferred) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S1");
  open();
  queue->setAuto(false);
  queue->step();   // arms 1
  queue->next(2);  // a new choice clears the armed start
  queue->step();   // arms the preferred clip
  const auto rows = queue->rows();
  EXPECT_EQ(rows[0].id, 2u);
  EXPECT_TRUE(rows[0].armed);
  queue->tick(1000000, onAir);
  EXPECT_EQ(playingId(), 2u);
}

TEST_F(PlaybackTest, PickedClipWaitsForItsOwnSourceToBeOnAir) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S2");
  open();
  onAir = {"S2"};
  run(1000000, 1500000);
  EXPECT_EQ(playingId(), 0u);
  EXPECT_EQ(queue->rows().size(), 2u);
  onAir = {"S1"};
  queue->tick(1510000, onAir);
  EXPECT_EQ(playingId(), 1u);
}

TEST_F(PlaybackTest, ItemsArePacedFromTheStartAndTheClipEndsAfterItsLength) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S2");
  open();
  EXPECT_EQ(run(1000000, 1000000), (Lines{"A S1 @1000000"}));
  EXPECT_TRUE(fs::exists(dir / "1.playing"));
  EXPECT_EQ(run(1010000, 1190000), (Lines{"V S1 @1050000", "A S1 @1100000"}));
  EXPECT_EQ(playingId(), 1u);
  // At 200 ms the clip ends; its Ended item and the next clip's start come on the next tick.
  EXPECT_EQ(run(1200000, 1200000), Lines{});
  EXPECT_FALSE(fs::exists(dir / "1.tvq"));
  EXPECT_FALSE(fs::exists(dir / "1.playing"));
  EXPECT_EQ(run(1210000, 1210000), (Lines{"E S1", "A S2 @1210000"}));
  EXPECT_EQ(playingId(), 2u);
}

TEST_F(PlaybackTest, OnlyTheNewestDueFrameButEveryDueAudioChunk) {
  ClipBytes bytes(1, "S1");
  for (int i = 0; i < 10; ++i)
    bytes.video(i * 10000).audio(i * 10000, 480);
  bytes.end(100000).writeTo(dir / "1.tvq");
  open();
  queue->tick(1000000, onAir);
  const Lines items = describe(queue->tick(1100000, onAir));  // 100 ms later
  Lines expected{"V S1 @1090000"};
  for (int i = 1; i < 10; ++i)
    expected.push_back("A S1 @" + std::to_string(1000000 + i * 10000));
  EXPECT_EQ(items, expected);
}

TEST_F(PlaybackTest, OffAirPausesTheShowAndResumesWhereItStopped) {
  ClipBytes bytes(1, "S1");
  for (int i = 0; i <= 30; ++i)
    bytes.audio(i * 100000, 480);
  bytes.end(3000000).writeTo(dir / "1.tvq");
  open();
  Lines items = run(1000000, 3000000);  // shown for 2 s
  EXPECT_EQ(items.back(), "A S1 @3000000");
  onAir.clear();
  EXPECT_EQ(run(3010000, 8000000), Lines{});
  onAir = {"S1"};
  // Resumed where it stopped: the chunk at 2.1 s comes 5 s later than it would have.
  items = run(8010000, 8110000);
  EXPECT_EQ(items, (Lines{"A S1 @8100000"}));
  const auto rows = queue->rows();
  EXPECT_TRUE(rows[0].playing);
}

TEST_F(PlaybackTest, RecordingClipIsShownAndEndsOnlyAfterItsEndRecord) {
  open();
  // The alert starts at 1 s (origin 860000: 140 ms of pre-roll) and is picked at once; it is
  // shown from its time 0, so each chunk comes out 140 ms after it was recorded.
  queue->audio("S1", 1000000, tvtest::loud());
  EXPECT_EQ(describe(queue->tick(1000000, onAir)), Lines{});
  EXPECT_TRUE(queue->rows()[0].playing);
  EXPECT_TRUE(queue->rows()[0].recording);
  Lines items;
  for (std::int64_t t = 1010000; t <= 1500000; t += 10000) {
    queue->audio("S1", t, tvtest::loud());
    for (auto& line : describe(queue->tick(t, onAir)))
      items.push_back(line);
  }
  Lines expected;
  for (std::int64_t t = 1000000; t <= 1360000; t += 10000) {
    expected.push_back("A S1 @" + std::to_string(t + 140000));
  }
  EXPECT_EQ(items, expected);

  // Quiet from 1510000: the rest plays out, but the show lasts until the gap tick has written
  // the end record (at 1510000 + 1100001); the clip's own end (680 ms) has long passed.
  items = run(1510000, 2610000);
  EXPECT_EQ(items.size(), 14u);
  EXPECT_TRUE(queue->rows()[0].playing);
  EXPECT_TRUE(queue->rows()[0].recording);
  EXPECT_EQ(describe(queue->tick(2610001, onAir)), Lines{});
  EXPECT_TRUE(queue->rows().empty());
  EXPECT_EQ(describe(queue->tick(2610002, onAir)), (Lines{"E S1"}));
}

TEST_F(PlaybackTest, SkipEndsTheShowAndReportsItOnTheNextTick) {
  writeShortClip(dir, 1, "S1");
  open();
  queue->tick(1000000, onAir);
  queue->skip(2);  // not the current clip: nothing
  EXPECT_EQ(playingId(), 1u);
  queue->skip(0);
  EXPECT_TRUE(queue->rows().empty());
  EXPECT_FALSE(fs::exists(dir / "1.tvq"));
  EXPECT_FALSE(fs::exists(dir / "1.playing"));
  EXPECT_EQ(describe(queue->tick(1010000, onAir)), (Lines{"E S1"}));
  EXPECT_EQ(describe(queue->tick(1020000, onAir)), Lines{});
}

TEST_F(PlaybackTest, RemovingTheClipBeingShownChangesNothing) {
  writeShortClip(dir, 1, "S1");
  open();
  queue->tick(1000000, onAir);
  queue->remove(1);
  EXPECT_EQ(playingId(), 1u);
  EXPECT_TRUE(fs::exists(dir / "1.tvq"));
}

TEST_F(PlaybackTest, DetachForgetsEverythingOfTheSource) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S2");
  writeShortClip(dir, 3, "S1");
  open();
  queue->priority("S1", true);
  queue->tick(1000000, onAir);
  ASSERT_EQ(playingId(), 1u);
  queue->audio("S1", 1000000, tvtest::loud());  // S1 is recording too
  queue->detach("S1");
  const auto rows = queue->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, 2u);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "2.tvq");
  }
  EXPECT_EQ(describe(queue->tick(1010000, onAir)), (Lines{"E S1", "A S2 @1010000"}));
  queue->detach("nobody");
  EXPECT_EQ(queue->rows().size(), 1u);
}

TEST_F(PlaybackTest, NextAndRepeatInterrupted) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S1");
  writeShortClip(dir, 3, "S1");
  tvtest::writeBytes(dir / "2.playing", {'1'});
  open();
  queue->next(2);  // interrupted: next does not take it
  EXPECT_EQ(queue->rows()[0].id, 1u);
  queue->repeatInterrupted(3);  // not interrupted: nothing
  EXPECT_FALSE(fs::exists(dir / "preferred.next"));

  queue->repeatInterrupted(2);
  auto rows = queue->rows();
  EXPECT_EQ(rows[0].id, 2u);
  EXPECT_FALSE(rows[0].interrupted);
  EXPECT_TRUE(rows[0].next);
  EXPECT_TRUE(fs::exists(dir / "2.playing"));  // kept until the show starts
  {
    Queue reopened(dir.path());  // a restart now brings it back interrupted, still first
    EXPECT_EQ(reopened.rows()[0].id, 2u);
    EXPECT_TRUE(reopened.rows()[0].interrupted);
  }
  queue->next(3);
  EXPECT_EQ(queue->rows()[0].id, 3u);
  queue->next(99);
  EXPECT_EQ(queue->rows()[0].id, 3u);
}

TEST_F(PlaybackTest, GapAcceptsOnlyTheFourSettings) {
  open();
  EXPECT_EQ(queue->gap(), 1100);
  queue->setGap(1000);
  EXPECT_EQ(queue->gap(), 1100);
  for (std::int64_t ms : {500, 2000, 3000, 1100}) {
    queue->setGap(ms);
    EXPECT_EQ(queue->gap(), ms);
  }
  queue->setGap(-500);
  EXPECT_EQ(queue->gap(), 1100);
}

TEST_F(PlaybackTest, ReadErrorSendsTheClipBackInterrupted) {
  writeShortClip(dir, 1, "S1");
  writeShortClip(dir, 2, "S1");
  open();
  queue->tick(1000000, onAir);
  fs::resize_file(dir / "1.tvq", 130);  // the frame at 50 ms is gone
  const Lines items = describe(queue->tick(1060000, onAir));
  EXPECT_EQ(items, (Lines{"E S1"}));
  EXPECT_EQ(queue->fault(), kReadFault);
  const auto rows = queue->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].id, 1u);  // appended at the end
  EXPECT_TRUE(rows[1].interrupted);
  EXPECT_TRUE(rows[0].next);
  EXPECT_EQ(describe(queue->tick(1070000, onAir)), (Lines{"A S1 @1070000"}));  // clip 2
}

TEST_F(PlaybackTest, AudioThatIsNotFiniteIsRefused) {
  for (float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    TempDir folder;
    ClipBytes(1, "S1")
        .audio(0, 480, 2, 48000, 0.5f)
        .audio(10000, 480, 2, 48000, bad)
        .end(20000)
        .writeTo(folder / "1.tvq");
    Queue q(folder.path());
    EXPECT_EQ(describe(q.tick(1000000, onAir)), (Lines{"A S1 @1000000"}));
    EXPECT_EQ(describe(q.tick(1010000, onAir)), (Lines{"E S1"}));
    EXPECT_EQ(q.fault(), kReadFault);
    EXPECT_TRUE(q.rows()[0].interrupted);
  }
}

TEST_F(PlaybackTest, MarkerFailureHoldsTheStartAndRetries) {
  writeShortClip(dir, 1, "S1");
  open();
  fs::create_directory(dir / "1.playing");
  EXPECT_EQ(run(1000000, 1050000), Lines{});
  EXPECT_EQ(queue->fault(), kShowStateFault);
  EXPECT_EQ(playingId(), 0u);
  fs::remove(dir / "1.playing");
  EXPECT_EQ(run(1060000, 1060000), (Lines{"A S1 @1060000"}));
}

TEST_F(PlaybackTest, FailedDeletionStillEndsTheShow) {
  writeShortClip(dir, 1, "S1");
  open();
  queue->tick(1000000, onAir);
  run(1010000, 1100000);  // every payload has been read
  const tvtest::Undeletable held(dir / "1.tvq");
  run(1110000, 1200000);
  EXPECT_EQ(playingId(), 0u);
  EXPECT_EQ(queue->fault(), kDeleteFault);
  EXPECT_TRUE(held.stillThere());
  EXPECT_TRUE(fs::exists(dir / "1.playing"));  // it comes back interrupted after a restart
  EXPECT_EQ(describe(queue->tick(1210000, onAir)), (Lines{"E S1"}));
}

TEST_F(PlaybackTest, VideoItemsCarryThePackedPicture) {
  open();
  const Frame frame = tvtest::visibleFrame(10, 6);
  queue->video("S1", 1000000, frame);
  queue->tick(1000000, onAir);
  const std::vector<Output> items = queue->tick(1140000, onAir);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, OutputKind::VideoFrame);
  EXPECT_EQ(items[0].frame.x, 10u);
  EXPECT_EQ(items[0].frame.y, 6u);
  EXPECT_EQ(items[0].frame.width, 64u);
  EXPECT_EQ(items[0].frame.data, frame.data);
  std::vector<std::uint8_t> pixels;
  EXPECT_TRUE(unpackFrame(items[0].frame, pixels));
  EXPECT_EQ(pixels.size(), 3u * 3 * 4);
}

}  // namespace
}  // namespace vane
