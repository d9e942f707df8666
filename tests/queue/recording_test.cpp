// Recording: a source's stream of audio chunks and frames becomes clips.

#include <gtest/gtest.h>

#include "queue/queue_impl.h"
#include "tests/support/engine.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using tvtest::loud;
using tvtest::quiet;
using tvtest::StoredRecord;
using tvtest::storedRecords;
using tvtest::TempDir;
namespace fs = std::filesystem;

constexpr const char* kRecordingFault =
    "Не удалось сохранить фрагмент. Проверьте свободное место и длину непрерывного алерта";
const std::set<std::string> kNothingOnAir;

struct RecordingTest : ::testing::Test {
  TempDir dir;
  Queue queue{dir.path()};

  fs::path fileOf(const Row& row) const { return dir / clipFileName(row.id); }
  std::vector<StoredRecord> recordsOfOnlyClip() {
    const auto rows = queue.rows();
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? std::vector<StoredRecord>{} : storedRecords(fileOf(rows[0]));
  }
};

TEST_F(RecordingTest, InvalidChunksAreIgnored) {
  auto broken = [](auto mutate) {
    Audio a = loud();
    mutate(a);
    return a;
  };
  const std::vector<std::pair<std::string, Audio>> cases = {
      {"7 channels", tvtest::chunk(480, 0.5f, 7)},
      {"speakers differ", broken([](Audio& a) { a.speakers = 1; })},
      {"131073 frames", loud(131073)},
      {"partial frame", broken([](Audio& a) { a.samples.pop_back(); })},
      {"no samples", broken([](Audio& a) { a.samples.clear(); })},
      {"rate 7999", tvtest::chunk(480, 0.5f, 2, 7999)},
      {"rate 384001", tvtest::chunk(480, 0.5f, 2, 384001)},
      {"0 channels", broken([](Audio& a) { a.channels = a.speakers = 0; })},
  };
  for (const auto& [name, audio] : cases) {
    SCOPED_TRACE(name);
    queue.audio("src", 1000000, audio);
    EXPECT_TRUE(queue.rows().empty());
  }
  EXPECT_EQ(queue.fault(), "");
  // The limits themselves are taken.
  queue.audio("src", 1000000, loud(131072));
  EXPECT_EQ(queue.rows().size(), 1u);
}

TEST_F(RecordingTest, PrerollKeepsTheLast140msOfSilence) {
  for (std::int64_t t : {0, 50000, 100000, 150000})
    queue.audio("src", t, quiet());
  queue.audio("src", 200000, loud());
  const auto rows = queue.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].recording);
  EXPECT_EQ(rows[0].source, "src");
  // Origin 60000: the chunks of 100000 and 150000 at 40000 and 90000, then the audible one.
  EXPECT_EQ(
      storedRecords(fileOf(rows[0])),
      (std::vector<StoredRecord>{{'A', 40000, 3840}, {'A', 90000, 3840}, {'A', 140000, 3840}}));
}

TEST_F(RecordingTest, PrerollHoldsAt128Chunks) {
  // 200 one-frame chunks 1 µs apart: all within 140 ms, only the newest 128 stay.
  for (std::int64_t t = 0; t < 200; ++t)
    queue.audio("src", 1000000 + t, quiet(1));
  queue.audio("src", 1000200, loud());
  const auto records = recordsOfOnlyClip();
  ASSERT_EQ(records.size(), 129u);
  EXPECT_EQ(records.front(), (StoredRecord{'A', 140000 - 128, 8}));
}

TEST_F(RecordingTest, SilenceIsStoredForJustUnder100msAfterTheLastActivity) {
  queue.audio("src", 1000000, loud());  // audible until 1010000
  queue.audio("src", 1010000 + 99999, quiet());
  queue.audio("src", 1010000 + 100000, quiet());
  EXPECT_EQ(recordsOfOnlyClip(),
            (std::vector<StoredRecord>{{'A', 140000, 3840}, {'A', 140000 + 10000 + 99999, 3840}}));
}

TEST_F(RecordingTest, ClipEndsAfterTheGapOfQuiet) {
  queue.audio("src", 1000000, loud());  // last activity T = 1010000
  const std::int64_t T = 1010000;
  queue.tick(T + 1100000, kNothingOnAir);
  ASSERT_EQ(queue.rows().size(), 1u);
  EXPECT_TRUE(queue.rows()[0].recording);

  queue.tick(T + 1100001, kNothingOnAir);
  const auto rows = queue.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].recording);
  // The end lies 30 ms after the last activity: 1010000 - 860000 + 30000.
  EXPECT_EQ(rows[0].length, 180000);
  EXPECT_EQ(storedRecords(fileOf(rows[0])).back(), (StoredRecord{'E', 180000, 0}));

  // The next alert makes a new clip.
  queue.audio("src", T + 2000000, loud());
  EXPECT_EQ(queue.rows().size(), 2u);
}

TEST_F(RecordingTest, AlertsCloserThanTheGapMakeOneClip) {
  queue.setGap(500);
  queue.audio("src", 1000000, loud());
  queue.tick(1400000, kNothingOnAir);
  queue.audio("src", 1500000, loud());  // 490 ms after the last activity
  queue.tick(2010001, kNothingOnAir);
  const auto rows = queue.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].recording);
  EXPECT_EQ(rows[0].length, 1510000 - 860000 + 30000);
}

TEST_F(RecordingTest, PictureWithoutSoundStoresOneEmptyFrameWhenItClears) {
  queue.video("src", 1000000, tvtest::emptyFrame());  // nothing yet
  EXPECT_TRUE(queue.rows().empty());
  queue.video("src", 2000000, tvtest::visibleFrame());
  queue.video("src", 2033333, tvtest::visibleFrame(5));
  queue.video("src", 2066666, tvtest::emptyFrame());
  queue.video("src", 2100000, tvtest::emptyFrame());
  queue.video("src", 2133333, tvtest::emptyFrame());
  const auto records = recordsOfOnlyClip();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].kind, 'V');
  EXPECT_EQ(records[0].time, 140000);
  EXPECT_GT(records[0].size, 0u);
  EXPECT_EQ(records[1].time, 173333);
  EXPECT_EQ(records[2], (StoredRecord{'V', 206666, 0}));

  // A video-only clip ends after the gap, counted from its last visible frame; its length
  // covers the empty frame too.
  queue.tick(2033333 + 1100000, kNothingOnAir);
  EXPECT_TRUE(queue.rows()[0].recording);
  queue.tick(2033333 + 1100001, kNothingOnAir);
  EXPECT_FALSE(queue.rows()[0].recording);
  EXPECT_EQ(queue.rows()[0].length, 206666);
}

TEST_F(RecordingTest, QuotaFailureBlocksTheSourceUntilItPauses) {
  // A loaded clip (sparse) fills the cache to 100 bytes below the quota.
  tvtest::ClipBytes(1, "old").audio(0, 10).writeTo(dir / "1.tvq");
  fs::resize_file(dir / "1.tvq", kQuotaBytes - 100);
  Queue full(dir.path());

  full.audio("src", 1000000, loud());  // header fits, the first record does not
  auto rows = full.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(full.fault(), kRecordingFault);
  EXPECT_TRUE(rows[1].interrupted);
  EXPECT_FALSE(rows[1].recording);  // closed
  const fs::path failed = dir / clipFileName(rows[1].id);
  EXPECT_EQ(fs::file_size(failed), 80u);

  // Blocked while it keeps playing, even once space is freed.
  full.remove(1);
  for (std::int64_t t = 1010000; t < 3000000; t += 100000) {
    full.audio("src", t, loud());
    full.video("src", t, tvtest::visibleFrame());
    full.tick(t, kNothingOnAir);
  }
  EXPECT_EQ(full.rows().size(), 1u);
  EXPECT_EQ(fs::file_size(failed), 80u);

  // Quiet for longer than the gap: the next alert opens a new clip.
  full.tick(2920000 + 1100000, kNothingOnAir);  // the last chunk ended at 2920000
  full.audio("src", 4030000, loud());
  EXPECT_EQ(full.rows().size(), 1u);
  full.tick(4040000 + 1100001, kNothingOnAir);
  full.audio("src", 5200000, loud());
  rows = full.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[1].recording);
  EXPECT_FALSE(rows[1].interrupted);
}

TEST_F(RecordingTest, SourceIdLongerThan63BytesNeverRecords) {
  const std::string tooLong(64, 'x'), longest(63, 'y');
  queue.audio(tooLong, 1000000, loud());
  EXPECT_TRUE(queue.rows().empty());
  EXPECT_EQ(queue.fault(), kRecordingFault);
  queue.audio(longest, 1000000, loud());
  ASSERT_EQ(queue.rows().size(), 1u);
  EXPECT_EQ(queue.rows()[0].source, longest);
  EXPECT_TRUE(fs::is_empty(dir.path()) == false);
}

TEST_F(RecordingTest, RemovedClipTakesNoMoreOfItsAlert) {
  queue.audio("src", 1000000, loud());
  const std::uint64_t id = queue.rows()[0].id;
  queue.remove(id);
  EXPECT_FALSE(fs::exists(dir / clipFileName(id)));
  for (std::int64_t t = 1010000; t < 2000000; t += 10000)
    queue.audio("src", t, loud());
  queue.tick(2000000, kNothingOnAir);
  EXPECT_TRUE(queue.rows().empty());
  EXPECT_FALSE(fs::exists(dir / clipFileName(id)));

  // Quiet for longer than the gap, then a new alert: a new clip.
  queue.tick(2000000 + 1100001, kNothingOnAir);  // the last chunk ended at 2000000
  queue.audio("src", 3200000, loud());
  ASSERT_EQ(queue.rows().size(), 1u);
  EXPECT_GT(queue.rows()[0].id, id);
}

TEST_F(RecordingTest, SkippedClipTakesNoMoreOfItsAlert) {
  queue.audio("src", 1000000, loud());
  queue.tick(1000000, {"src"});  // shown while it records
  const std::uint64_t id = queue.rows()[0].id;
  ASSERT_TRUE(queue.rows()[0].playing);
  queue.skip(0);
  for (std::int64_t t = 1010000; t < 2000000; t += 10000) {
    queue.audio("src", t, loud());
    queue.tick(t, {"src"});
  }
  EXPECT_TRUE(queue.rows().empty());
  EXPECT_FALSE(fs::exists(dir / clipFileName(id)));
  queue.tick(2000000 + 1100001, {"src"});
  queue.audio("src", 3200000, loud());
  ASSERT_EQ(queue.rows().size(), 1u);
  EXPECT_GT(queue.rows()[0].id, id);
}

TEST_F(RecordingTest, SourcesRecordIndependently) {
  queue.audio("a", 1000000, loud());
  queue.audio("b", 1005000, loud());
  queue.audio("a", 1010000, loud());
  queue.tick(1020000 + 1100001, kNothingOnAir);  // both quiet for longer than the gap
  const auto rows = queue.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].source, "a");
  EXPECT_EQ(rows[1].source, "b");
  EXPECT_LT(rows[0].id, rows[1].id);
  EXPECT_EQ(storedRecords(fileOf(rows[0])).size(), 3u);  // two audio, one end
  EXPECT_EQ(storedRecords(fileOf(rows[1])).size(), 2u);
}

// An audible 10 ms chunk from "src", straight into the state behind the facade.
void feedLoud(Queue::Impl& impl, std::int64_t t) {
  Audio chunk = loud();
  impl.audio("src", t, chunk, true);
}

TEST(RecordingIds, IdsGrowStrictlyPastLoadedClips) {
  TempDir dir;
  const std::uint64_t future = kMaxClipId - 10;
  tvtest::ClipBytes(future, "old").audio(0, 10).end(1000).writeTo(dir / clipFileName(future));
  Queue queue(dir.path());
  queue.audio("a", 1000000, loud());
  queue.audio("b", 1000000, loud());
  const auto rows = queue.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].id, future + 1);
  EXPECT_EQ(rows[2].id, future + 2);
}

TEST(RecordingFailures, ArmedClipThatFailsIsDisarmed) {
  TempDir dir;
  Queue::Impl impl(dir.path());
  impl.schedule.automatic = false;
  feedLoud(impl, 1000000);
  impl.schedule.step();
  ASSERT_EQ(impl.schedule.armed, impl.schedule.waiting[0]->id);
  impl.cache.diskBytes = kQuotaBytes;  // the next append fails
  feedLoud(impl, 1010000);
  EXPECT_EQ(impl.schedule.armed, 0u);
  EXPECT_TRUE(impl.schedule.waiting[0]->interrupted);
  EXPECT_TRUE(impl.recorders.sources["src"].blocked);
}

TEST(RecordingFailures, ClipBeingShownIsNotHeldBackWhenItsRecordingFails) {
  TempDir dir;
  Queue::Impl impl(dir.path());
  feedLoud(impl, 1000000);
  impl.tick(1000000, {"src"});
  ASSERT_TRUE(impl.schedule.current);
  impl.cache.diskBytes = kQuotaBytes;
  feedLoud(impl, 1010000);
  EXPECT_EQ(impl.fault, kRecordingFault);
  EXPECT_TRUE(impl.schedule.current->complete);
  EXPECT_FALSE(impl.schedule.current->interrupted);
  // It plays to the end of what was recorded and ends normally.
  impl.tick(1000000 + 150001, {"src"});
  EXPECT_FALSE(impl.schedule.current);
  EXPECT_EQ(impl.schedule.ended, (std::vector<std::string>{"src"}));
}

TEST(RecordingFailures, EndRecordFailureBlocksUntilALaterQuietTick) {
  TempDir dir;
  Queue::Impl impl(dir.path());
  feedLoud(impl, 1000000);
  const auto clip = impl.schedule.waiting[0];
  impl.cache.diskBytes = kQuotaBytes;  // the end record cannot be written
  impl.tick(1010000 + 1100001, {});
  EXPECT_EQ(impl.fault, kRecordingFault);
  EXPECT_TRUE(clip->interrupted);
  EXPECT_TRUE(clip->complete);
  EXPECT_TRUE(impl.recorders.sources["src"].blocked);
  impl.tick(1010000 + 1100002, {});  // quiet for longer than the gap: unblocked
  EXPECT_FALSE(impl.recorders.sources["src"].blocked);
}

}  // namespace
}  // namespace vane
