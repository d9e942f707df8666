// Clip files: creating, appending, finishing, reading back, loading and deleting them.

#include "tests/support/cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>

#include "queue/queue_impl.h"
#include "tests/support/clip_files.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using tvtest::ClipBytes;
using tvtest::expectThrowText;
using tvtest::newClip;
using tvtest::readBytes;
using tvtest::TempDir;
namespace fs = std::filesystem;

// In English: could not read one of the queue's clips. Tests compare the whole text, so rewording
// it in the queue breaks them.
constexpr const char* kLoadFault = "Не удалось прочитать один из фрагментов очереди";
// In English: could not delete the recording from disk, followed by advice on checking access to
// the cache. It is also compared in full.
constexpr const char* kDeleteFault =
    "Не удалось удалить запись с диска. Закройте OBS и проверьте доступ к кэшу";

// One frame is two 4-byte floats, so the payload is frames * 8 bytes: 1024 frames give 8192. The
// value is copied in with memcpy because the buffer holds bytes, not floats.
std::vector<std::uint8_t> stereoSamples(std::uint32_t frames, float value = 0.5f) {
  std::vector<std::uint8_t> payload(std::size_t{frames} * 8);
  for (std::size_t i = 0; i < payload.size(); i += 4)
    std::memcpy(&payload[i], &value, 4);
  return payload;
}

// Takes the record size from the payload, so header and data agree. At 48000 Hz, 480 frames last
// 10000 µs, which is the basis for the expected lengths below.
void appendStereo(Queue::Impl& impl, Clip& clip, std::int64_t time, std::uint32_t frames) {
  const auto payload = stereoSamples(frames);
  impl.cache.appendRecord(
      clip, RecordHeader::audio(time, static_cast<std::uint32_t>(payload.size()), 48000, 2, 2),
      payload.data());
}

// Tests share a queue on an empty folder and drive its cache directly, setting counters such as
// diskBytes by hand where reaching the value with real writes would take gigabytes.
struct CacheTest : ::testing::Test {
  TempDir dir;
  // Must stay below dir: members are initialized in declaration order and this one needs the path,
  // and in reverse order it is destroyed before the folder object.
  Queue::Impl impl{dir.path()};
};

TEST_F(CacheTest, NewClipFileHoldsItsHeaderThenOneAudioRecord) {
  auto clip = newClip(impl, 1234567, "widget");
  impl.cache.createClipFile(*clip);
  EXPECT_EQ(fs::file_size(clip->path), 80u);
  // diskBytes is the running total that the quota is checked against, so it has to move in step
  // with the real file size.
  EXPECT_EQ(impl.cache.diskBytes, 80u);
  const ClipHeaderBytes header = encodeClipHeader(1234567, "widget");
  EXPECT_EQ(readBytes(clip->path), std::vector<std::uint8_t>(header.begin(), header.end()));

  appendStereo(impl, *clip, 0, 1024);
  // 80 bytes of clip header + 40 of record header + 1024 * 8 of samples = 8312. The clip is still
  // open for writing, so the append must have reached the file before it returned.
  EXPECT_EQ(fs::file_size(clip->path), 8312u);
  EXPECT_EQ(impl.cache.diskBytes, 8312u);
  // 1024 frames at 48000 Hz last 21333.3 µs, and the fraction is dropped.
  EXPECT_EQ(clip->length, 21333);
  ASSERT_EQ(clip->audioIndex.size(), 1u);
  // An index entry points at the payload, not at its record header: 80 + 40 = 120. Reading a
  // payload back depends on this.
  EXPECT_EQ(clip->audioIndex[0].offset, 120u);
  EXPECT_EQ(readPayload(*clip, clip->audioIndex[0]), stereoSamples(1024));
}

TEST_F(CacheTest, RecordTimesStayMonotonicPerKind) {
  auto clip = newClip(impl, 7);
  impl.cache.createClipFile(*clip);
  // A time earlier than the previous record of the same kind is raised to that record's time
  // instead of being refused: 5000 then 3000 is stored as 5000 and 5000. The loader stops at a
  // time that goes back, so an unadjusted record would cost the clip its tail on the next load.
  appendStereo(impl, *clip, 5000, 10);
  appendStereo(impl, *clip, 3000, 10);  // earlier than the previous audio record
  const std::vector<std::uint8_t> frame(16, 1);
  impl.cache.appendRecord(*clip, RecordHeader::video(9000, 16, 64, 32, 0, 0, 2, 2), frame.data());
  impl.cache.appendRecord(*clip, RecordHeader::video(2000, 16, 64, 32, 0, 0, 2, 2), frame.data());
  // Audio and video are ordered separately: a video time below the audio times is kept.
  impl.cache.appendRecord(*clip, RecordHeader::video(9500, 16, 64, 32, 0, 0, 2, 2), frame.data());

  ASSERT_EQ(clip->audioIndex.size(), 2u);
  EXPECT_EQ(clip->audioIndex[1].header.time, 5000);
  EXPECT_EQ(clip->videoIndex[1].header.time, 9000);
  EXPECT_EQ(clip->videoIndex[2].header.time, 9500);
  // The adjusted time is what the file holds.
  const auto bytes = readBytes(clip->path);
  // Steps back from the payload to the start of its 40-byte record header.
  const std::uint64_t second = clip->audioIndex[1].offset - kRecordHeaderSize;
  EXPECT_EQ(decodeRecordHeader(bytes.data() + second).time, 5000);
  // The audio ends at 5000 + 208 µs (10 frames), so the last picture at 9500 decides the length.
  EXPECT_EQ(clip->length, 9500);
}

TEST_F(CacheTest, QuotaBoundaryForTheClipHeader) {
  // With 79 bytes left the 80-byte header misses by one. The check has to come before the file is
  // created, or a refused clip would leave an empty file behind.
  impl.cache.diskBytes = kQuotaBytes - 79;
  expectThrowText([&] { impl.cache.createClipFile(*newClip(impl, 1)); }, "quota");
  EXPECT_FALSE(fs::exists(impl.cache.folder / "1.tvq"));

  // Exactly 80 bytes left is enough: the quota itself may be reached, just not passed.
  impl.cache.diskBytes = kQuotaBytes - 80;
  auto clip = newClip(impl, 2);
  impl.cache.createClipFile(*clip);
  EXPECT_EQ(impl.cache.diskBytes, kQuotaBytes);
  // Not a byte more: even an end record is refused now.
  expectThrowText([&] { impl.cache.finishClip(*clip); }, "quota");
  // A clip whose end record did not fit must not count as finished.
  EXPECT_FALSE(clip->complete);

  // The total can already exceed the quota, and then quota minus total would wrap to a huge
  // unsigned number. The refusal has to hold in this state too.
  impl.cache.diskBytes = kQuotaBytes + 1;  // over the quota (files loaded beyond it)
  expectThrowText([&] { impl.cache.createClipFile(*newClip(impl, 3)); }, "quota");
}

TEST_F(CacheTest, AppendCountsRecordAndPayloadAgainstTheQuota) {
  auto clip = newClip(impl, 1);
  impl.cache.createClipFile(*clip);
  impl.cache.diskBytes = kQuotaBytes - (40 + 80);  // room for 10 stereo frames exactly
  // 11 frames need 40 + 88 = 128 bytes and 120 are left. The refusal must change neither the total
  // nor the clip, because the 10 frames on the next line still have to fit exactly.
  expectThrowText([&] { appendStereo(impl, *clip, 0, 11); }, "quota");
  appendStereo(impl, *clip, 0, 10);
  EXPECT_EQ(impl.cache.diskBytes, kQuotaBytes);
}

TEST_F(CacheTest, SpaceIsProbedOnFirstWriteThenOncePer8MiB) {
  // A folder that disappears makes the probe itself fail, which shows when it happens.
  EXPECT_EQ(impl.cache.spaceCounter, 8388608u);
  auto clip = newClip(impl, 1);
  impl.cache.createClipFile(*clip);  // probes: the counter starts past the interval
  EXPECT_EQ(impl.cache.spaceCounter, 0u);
  appendStereo(impl, *clip, 0, 1000);
  // Record headers count towards the interval as well as samples: 40 + 1000 * 8 = 8040.
  EXPECT_EQ(impl.cache.spaceCounter, 40u + 8000);

  impl.cache.spaceCounter =
      kSpaceProbeInterval - 48;  // the next 48 bytes do not cross the interval
  // The probe looks at the cache folder, while the clip keeps its own path and open writer.
  // Changing the folder therefore breaks the probe and leaves ordinary writes working.
  impl.cache.folder = dir / "gone";
  // One stereo frame takes 40 + 8 = 48 bytes, which brings the counter exactly to the interval.
  // Reaching it does not probe; going past it does.
  appendStereo(impl, *clip, 0, 1);
  EXPECT_EQ(impl.cache.spaceCounter, kSpaceProbeInterval);
  EXPECT_THROW(appendStereo(impl, *clip, 0, 1), std::system_error);  // crosses: probes
  EXPECT_EQ(impl.cache.spaceCounter, 0u);  // advanced and reset although the write never happened
  // The 1000-frame record and the first single frame are indexed. The append whose probe threw
  // leaves no entry.
  EXPECT_EQ(clip->audioIndex.size(), 2u);
}

TEST_F(CacheTest, CreateRefusesATakenName) {
  // Anything at the clip's path blocks creation, a folder as much as a file.
  fs::create_directory(impl.cache.folder / "10.tvq");
  expectThrowText([&] { impl.cache.createClipFile(*newClip(impl, 10)); }, "cache path collision");
  tvtest::writeBytes(impl.cache.folder / "11.tvq", {1, 2, 3});
  expectThrowText([&] { impl.cache.createClipFile(*newClip(impl, 11)); }, "cache path collision");
  // The file that was in the way keeps its bytes, so the collision must be noticed before the path
  // is opened for writing, which could truncate it.
  EXPECT_EQ(readBytes(impl.cache.folder / "11.tvq"), (std::vector<std::uint8_t>{1, 2, 3}));
#ifndef _WIN32  // Wine cannot make symbolic links
  // The link points at nothing, so a test that follows links would report the name as free. The
  // link itself has to be seen.
  fs::create_symlink(impl.cache.folder / "nowhere", impl.cache.folder / "12.tvq");
  expectThrowText([&] { impl.cache.createClipFile(*newClip(impl, 12)); }, "cache path collision");
#endif
  EXPECT_EQ(impl.cache.diskBytes, 0u);
}

TEST_F(CacheTest, CreateFailsWithOpenWhenTheFolderIsGone) {
  auto clip = newClip(impl, 5);
  // The parent folder is absent, so the name is not taken and the space probe on the cache folder
  // can still succeed. The failure comes from opening the file, and no bytes may be counted.
  clip->path = impl.cache.folder / "missing-subfolder" / "5.tvq";
  expectThrowText([&] { impl.cache.createClipFile(*clip); }, "open");
  EXPECT_EQ(impl.cache.diskBytes, 0u);
}

TEST_F(CacheTest, ClipLimitForInvalidRecordsAndTooManyEntries) {
  auto clip = newClip(impl, 1);
  impl.cache.createClipFile(*clip);
  // A video record without payload but with a content width.
  expectThrowText(
      [&] {
        // Null is passed for the payload, which fits the declared size of 0. The record has to be
        // refused for its inconsistent header.
        impl.cache.appendRecord(*clip, RecordHeader::video(0, 0, 64, 32, 0, 0, 5, 0), nullptr);
      },
      "clip limit");

  // 360000 entries of any kind: one more audio, video or end record is refused.
  clip->audioIndex.resize(200000, IndexEntry{});
  // Filling the indexes directly avoids writing 360000 records. 200000 + 159999 leaves room for
  // one entry, and the limit applies to both kinds together, not to each index.
  clip->videoIndex.resize(159999, IndexEntry{});
  appendStereo(impl, *clip, 0, 1);  // the 360000th
  EXPECT_EQ(clip->entries(), 360000u);
  // Taken after the last accepted record, so the comparison below shows that none of the refused
  // ones wrote part of itself.
  const std::uint64_t size = fs::file_size(clip->path);
  expectThrowText([&] { appendStereo(impl, *clip, 0, 1); }, "clip limit");
  const std::vector<std::uint8_t> frame(16, 1);
  expectThrowText(
      [&] {
        impl.cache.appendRecord(*clip, RecordHeader::video(0, 16, 64, 32, 0, 0, 2, 2),
                                frame.data());
      },
      "clip limit");
  // The end record needs room under the limit as well, so a full clip cannot be finished and stays
  // incomplete.
  expectThrowText([&] { impl.cache.finishClip(*clip); }, "clip limit");
  EXPECT_EQ(fs::file_size(clip->path), size);
  EXPECT_FALSE(clip->complete);
}

TEST_F(CacheTest, CompleteOrRemovedClipsTakeNoRecords) {
  auto clip = newClip(impl, 1);
  impl.cache.createClipFile(*clip);
  // Appending to a finished or removed clip returns quietly instead of throwing, and writes,
  // indexes and counts nothing. Both flags are set by hand so that each is tested without the
  // other.
  clip->complete = true;
  appendStereo(impl, *clip, 0, 10);
  clip->complete = false;
  clip->removed = true;
  appendStereo(impl, *clip, 0, 10);
  EXPECT_TRUE(clip->audioIndex.empty());
  // Still the clip header alone.
  EXPECT_EQ(impl.cache.diskBytes, 80u);
}

TEST_F(CacheTest, FinishWritesTheEndRecordAfterTheLastActivity) {
  auto clip = newClip(impl, 99);
  // Activity times are absolute and record times are relative to the origin. The end is 1100000 -
  // 1000000 + 30000 = 130000 µs, later than the 10000 at which the samples end.
  clip->origin = 1000000;
  clip->lastActivity = 1100000;  // 100000 after the origin
  impl.cache.createClipFile(*clip);
  appendStereo(impl, *clip, 0, 480);  // ends at 10000
  impl.cache.finishClip(*clip);
  EXPECT_TRUE(clip->complete);
  EXPECT_EQ(clip->length, 130000);  // last activity + 30 ms
  // Finishing closes the file; later reads go through readPayload, which does not need the writer.
  EXPECT_FALSE(clip->writer.is_open());
  const auto bytes = readBytes(clip->path);
  ASSERT_EQ(bytes.size(), 80u + 40 + 3840 + 40);
  // The end record is a bare 40-byte header without payload, so it occupies the last 40 bytes of
  // the file.
  const RecordHeader end = decodeRecordHeader(bytes.data() + bytes.size() - 40);
  EXPECT_EQ(end.kind, kEndRecord);
  EXPECT_EQ(end.time, 130000);

  // The record's own end wins when it is later.
  auto other = newClip(impl, 100);
  other->origin = 0;
  other->lastActivity = 0;
  impl.cache.createClipFile(*other);
  // 4800 frames last 100000 µs, so the samples run to 200000, beyond the 30000 that the last
  // activity would give.
  appendStereo(impl, *other, 100000, 4800);  // ends at 200000
  impl.cache.finishClip(*other);
  EXPECT_EQ(other->length, 200000);

  // A finished clip loads back complete and waiting, with its index and length.
  Queue::Impl reloaded(impl.cache.folder);
  ASSERT_EQ(reloaded.schedule.waiting.size(), 2u);
  for (const auto& c : reloaded.schedule.waiting) {
    EXPECT_TRUE(c->complete);
    EXPECT_FALSE(c->interrupted);
    EXPECT_EQ(c->audioIndex.size(), 1u);
  }
  // Clip 99 comes before clip 100. As text the names would sort the other way round, so the
  // waiting order has to follow the numeric id.
  EXPECT_EQ(reloaded.schedule.waiting[0]->length, 130000);
  EXPECT_EQ(reloaded.schedule.waiting[1]->length, 200000);
  // Loading counts the files from disk and must arrive at the same total that was kept while
  // writing them.
  EXPECT_EQ(reloaded.cache.diskBytes, impl.cache.diskBytes);
}

TEST_F(CacheTest, ReadPayloadFailsOnMissingOrTruncatedFiles) {
  auto clip = newClip(impl, 3);
  impl.cache.createClipFile(*clip);
  appendStereo(impl, *clip, 0, 100);
  appendStereo(impl, *clip, 100, 100);
  impl.cache.finishClip(*clip);

  // Truncated inside the second payload: the first still reads, the second fails.
  fs::resize_file(clip->path, clip->audioIndex[1].offset + 10);
  EXPECT_EQ(readPayload(*clip, clip->audioIndex[0]).size(), 800u);
  expectThrowText([&] { readPayload(*clip, clip->audioIndex[1]); }, "read");
  // The stream recovers for the next read.
  EXPECT_EQ(readPayload(*clip, clip->audioIndex[0]).size(), 800u);

  auto gone = newClip(impl, 4);
  impl.cache.createClipFile(*gone);
  appendStereo(impl, *gone, 0, 100);
  // The writer is closed first because Windows does not normally let an open file be removed.
  gone->writer.close();
  fs::remove(gone->path);
  expectThrowText([&] { readPayload(*gone, gone->audioIndex[0]); }, "read");
}

TEST_F(CacheTest, RemoveDeletesFileAndMarker) {
  auto clip = newClip(impl, 8);
  impl.cache.createClipFile(*clip);
  appendStereo(impl, *clip, 0, 100);
  ASSERT_TRUE(writeMarker(*clip));
  EXPECT_EQ(readBytes(impl.cache.folder / "8.playing"), (std::vector<std::uint8_t>{'1'}));
  // The marker's one byte is not counted: 80 + 40 + 800 = 920 covers the clip file alone.
  EXPECT_EQ(impl.cache.diskBytes, 80u + 40 + 800);

  // The writer is still open here, so deletion also has to work for a clip that was never
  // finished.
  impl.deleteClip(*clip);
  EXPECT_TRUE(clip->removed);
  EXPECT_FALSE(fs::exists(impl.cache.folder / "8.tvq"));
  EXPECT_FALSE(fs::exists(impl.cache.folder / "8.playing"));
  // The whole 920 bytes come back off the total. If they stayed, deleted clips would use up the
  // quota.
  EXPECT_EQ(impl.cache.diskBytes, 0u);
  EXPECT_EQ(impl.fault, "");
}

TEST_F(CacheTest, RemovingAnAlreadyDeletedFileSucceeds) {
  auto clip = newClip(impl, 9);
  impl.cache.createClipFile(*clip);
  ASSERT_TRUE(writeMarker(*clip));
  // Imitates a file that vanished behind the queue's back. Its absence is the wanted outcome, so
  // no fault is raised and the marker is still cleared away.
  clip->writer.close();
  fs::remove(clip->path);
  impl.deleteClip(*clip);
  EXPECT_FALSE(fs::exists(impl.cache.folder / "9.playing"));
  EXPECT_EQ(impl.cache.diskBytes, 80u);  // the size was not known: nothing subtracted
  EXPECT_EQ(impl.fault, "");
}

TEST_F(CacheTest, FailedDeletionKeepsTheFileAndWritesTheMarker) {
  auto clip = newClip(impl, 11);
  impl.cache.createClipFile(*clip);
  appendStereo(impl, *clip, 0, 100);
  const std::uint64_t before = impl.cache.diskBytes;
  // Has to be in place before deleteClip runs, since it is what makes the deletion fail.
  const tvtest::Undeletable held(clip->path);

  impl.deleteClip(*clip);
  // The clip counts as removed even though its file remains. The marker then makes a later load
  // treat the leftover as interrupted.
  EXPECT_TRUE(clip->removed);
  EXPECT_TRUE(held.stillThere());
  EXPECT_EQ(readBytes(impl.cache.folder / "11.playing"), (std::vector<std::uint8_t>{'1'}));
  // The file still occupies the disk, so its bytes stay in the total.
  EXPECT_EQ(impl.cache.diskBytes, before);
  EXPECT_EQ(impl.fault, kDeleteFault);
}

TEST_F(CacheTest, WriteMarkerReportsFailure) {
  auto clip = newClip(impl, 12);
  // A folder with the marker's name cannot be opened as a file, which gives a write failure on
  // either platform.
  fs::create_directory(impl.cache.folder / "12.playing");
  EXPECT_FALSE(writeMarker(*clip));
  auto other = newClip(impl, 13);
  // An older marker is replaced, not appended to or refused: afterwards the file holds the single
  // byte.
  tvtest::writeText(impl.cache.folder / "13.playing", "old content");
  EXPECT_TRUE(writeMarker(*other));
  EXPECT_EQ(readBytes(impl.cache.folder / "13.playing"), (std::vector<std::uint8_t>{'1'}));
}

// Loading: one file, expectations on what the queue holds afterwards.
struct LoadTest : ::testing::Test {
  TempDir dir;

  // The constructor does the loading, so files must be written to the folder before this is
  // called. Each call builds a fresh queue from what is on disk at that moment.
  std::unique_ptr<Queue::Impl> load() { return std::make_unique<Queue::Impl>(dir.path()); }
};

TEST_F(LoadTest, CompleteFileLoadsWaitingWithItsIndex) {
  // Audio and video alternate to show that records are sorted into two indexes, each in file
  // order. 480 stereo frames are 3840 bytes.
  ClipBytes(42, "src")
      .audio(0, 480)
      .video(5000, 16)
      .audio(10000, 480)
      .video(20000, 0)
      .end(60000)
      .writeTo(dir / "42.tvq");
  const auto impl = load();
  ASSERT_EQ(impl->schedule.waiting.size(), 1u);
  const Clip& clip = *impl->schedule.waiting[0];
  EXPECT_EQ(clip.id, 42u);
  EXPECT_EQ(clip.source, "src");
  EXPECT_TRUE(clip.complete);
  EXPECT_FALSE(clip.interrupted);
  EXPECT_EQ(clip.length, 60000);
  EXPECT_EQ(clip.origin, 0);
  ASSERT_EQ(clip.audioIndex.size(), 2u);
  ASSERT_EQ(clip.videoIndex.size(), 2u);
  EXPECT_EQ(clip.audioIndex[0].offset, 120u);
  // The first audio payload starts at 120 and ends at 3960; the next 40 bytes are the video
  // record's header, so its payload starts at 4000.
  EXPECT_EQ(clip.videoIndex[0].offset, 120u + 3840 + 40);
  // A picture without payload is a valid record and keeps its place in the index.
  EXPECT_EQ(clip.videoIndex[1].header.size, 0u);
  // The highest id seen is remembered along with the clip.
  EXPECT_EQ(impl->cache.lastId, 42u);
  EXPECT_EQ(impl->cache.diskBytes, fs::file_size(dir / "42.tvq"));
  EXPECT_EQ(impl->fault, "");
}

TEST_F(LoadTest, LengthIsTheLargestRecordEnd) {
  // No end record: the audio record's end (10000 + 20000) is the length.
  ClipBytes(1, "s").audio(10000, 960).video(15000).writeTo(dir / "1.tvq");
  const auto impl = load();
  ASSERT_EQ(impl->schedule.waiting.size(), 1u);
  EXPECT_EQ(impl->schedule.waiting[0]->length, 30000);
  EXPECT_TRUE(impl->schedule.waiting[0]->interrupted);
  EXPECT_TRUE(impl->schedule.waiting[0]->complete);  // a loaded clip takes no new records
}

// One file that the loader must refuse: the label for failure messages, the file name to use and
// the exact content. The name is separate from the content because some cases differ in the name
// alone.
struct Rejected {
  std::string name;
  std::string file;
  std::vector<std::uint8_t> bytes;
};

TEST_F(LoadTest, LengthTakesEachAudioRecordsOwnDuration) {
  // Durations at 48000 Hz unless given: 480 frames last 10000 µs, 960 frames 20000 µs.
  struct Case {
    std::string name;
    ClipBytes bytes;
    std::int64_t length;
  };
  // Equal payload sizes do not mean equal durations: 480 stereo and 960 mono frames both take 3840
  // bytes but last 10000 and 20000 µs. With a duration reused by size alone, the stereo-then-mono
  // case would end at 10100 instead of 100 + 20000 = 20100. At 8000 Hz, 480 frames last 60000 µs,
  // which gives 65000.
  const std::vector<Case> cases = {
      {"a long record before shorter ones", ClipBytes(1, "s").audio(0, 4800).audio(1000, 480),
       100000},
      {"the same shape again and again",
       ClipBytes(1, "s").audio(0, 480).audio(10000, 480).audio(20000, 480), 30000},
      {"the same size at a lower rate", ClipBytes(1, "s").audio(0, 480).audio(5000, 480, 2, 8000),
       65000},
      {"the same size in fewer channels", ClipBytes(1, "s").audio(0, 480, 2).audio(100, 960, 1),
       20100},
      {"the same size in more channels", ClipBytes(1, "s").audio(0, 960, 1).audio(100, 480, 2),
       20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because the file name is the same every time and an earlier clip
    // would otherwise be in the way.
    TempDir folder;
    c.bytes.writeTo(folder / "1.tvq");
    Queue::Impl impl(folder.path());
    ASSERT_EQ(impl.schedule.waiting.size(), 1u);
    EXPECT_EQ(impl.schedule.waiting[0]->length, c.length);
  }
}

TEST_F(LoadTest, UnusableFilesAreReportedCountedAndLeftAlone) {
  ClipBytes good(5, "s");
  // A valid clip with id 5; several cases spoil just one thing about it, so the refusal can be put
  // down to that one thing.
  good.audio(0, 10).end(1000);
  std::vector<std::uint8_t> badMagic = good.bytes();
  badMagic[0] = 'X';
  // A file is refused when its name or header is wrong, or when not even one audio or video record
  // can be used. Damage after a usable record is handled differently, as the next test shows.
  const std::vector<Rejected> cases = {
      {"leading zero in the name", "05.tvq", good.bytes()},
      {"name differs from the id", "6.tvq", good.bytes()},
      {"bad magic", "5.tvq", badMagic},
      {"shorter than a header", "5.tvq",
       std::vector<std::uint8_t>(good.bytes().begin(), good.bytes().begin() + 79)},
      {"header without records", "5.tvq", ClipBytes(5, "s").bytes()},
      {"header and a partial record header", "5.tvq",
       ClipBytes(5, "s").raw(std::vector<std::uint8_t>(39, 0)).bytes()},
      {"first record invalid", "5.tvq",
       ClipBytes(5, "s")
           .record(RecordHeader::audio(0, 28, 48000, 7, 7), std::vector<std::uint8_t>(28))
           .bytes()},
      {"only an end record", "5.tvq", ClipBytes(5, "s").end(0).bytes()},
      {"first payload cut short", "5.tvq",
       [] {
         // Drops the last sample byte, which makes the one record in the file incomplete.
         auto b = ClipBytes(5, "s").audio(0, 10).bytes();
         b.pop_back();
         return b;
       }()},
  };
  for (const Rejected& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    tvtest::writeBytes(folder / c.file, c.bytes);
    Queue::Impl impl(folder.path());
    EXPECT_TRUE(impl.schedule.waiting.empty());
    EXPECT_EQ(impl.fault, kLoadFault);
    // A refused file is not deleted, so the space it takes still counts against the quota.
    EXPECT_EQ(impl.cache.diskBytes, c.bytes.size());
    EXPECT_EQ(readBytes(folder / c.file), c.bytes);
  }
}

TEST_F(LoadTest, CutOffRecordingsLoadInterruptedWithWhatCameBefore) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::size_t audio, video;
    bool interrupted;
  };
  // Removes the last `drop` bytes, which must not exceed the file's size or the subtraction wraps.
  // The builder is taken by value, so the cut is made on a copy.
  auto cut = [](ClipBytes b, std::size_t drop) {
    b.bytes().resize(b.bytes().size() - drop);
    return b.bytes();
  };
  // The walk keeps the records before the first problem and ignores what follows, even if it is
  // valid. Times are compared within one kind: audio at 100 after video at 500 is accepted, while
  // video at 499 after 500 ends the walk. Data behind the end record also marks the clip as
  // interrupted, although its records were complete.
  const std::vector<Case> cases = {
      {"last payload cut short", cut(ClipBytes(1, "s").audio(0, 10).video(100).audio(200, 10), 1),
       1, 1, true},
      {"end record cut short", cut(ClipBytes(1, "s").audio(0, 10).end(500), 1), 1, 0, true},
      {"extra byte after the end record", ClipBytes(1, "s").audio(0, 10).end(500).raw({0}).bytes(),
       1, 0, true},
      {"records after the end record",
       ClipBytes(1, "s").audio(0, 10).end(500).audio(600, 1).bytes(), 1, 0, true},
      {"audio time going back", ClipBytes(1, "s").audio(500, 10).audio(400, 10).end(900).bytes(), 1,
       0, true},
      {"video time going back",
       ClipBytes(1, "s").video(500).audio(100, 10).video(499).end(900).bytes(), 1, 1, true},
      {"equal times are in order", ClipBytes(1, "s").audio(500, 10).audio(500, 10).end(900).bytes(),
       2, 0, false},
      {"invalid record in the middle",
       ClipBytes(1, "s")
           .audio(0, 10)
           .record(RecordHeader::audio(0, 8, 48000, 7, 7), std::vector<std::uint8_t>(8))
           .end(900)
           .bytes(),
       1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    tvtest::writeBytes(folder / "1.tvq", c.bytes);
    Queue::Impl impl(folder.path());
    ASSERT_EQ(impl.schedule.waiting.size(), 1u);
    EXPECT_EQ(impl.schedule.waiting[0]->audioIndex.size(), c.audio);
    EXPECT_EQ(impl.schedule.waiting[0]->videoIndex.size(), c.video);
    EXPECT_EQ(impl.schedule.waiting[0]->interrupted, c.interrupted);
    // Partial damage is not reported as a fault; the interrupted flag carries that information.
    EXPECT_EQ(impl.fault, "");
  }
}

// Appends a video record whose payload ends at `next`, where the following header starts.
void videoEndingAt(ClipBytes& b, std::int64_t time, std::size_t next) {
  // After a clip header and 10 stereo frames the builder holds 80 + 40 + 80 = 200 bytes, so for
  // `next` = N the payload is N - 240 bytes. `next` must be at least 40 past the current size, or
  // the unsigned subtraction wraps.
  b.video(time, static_cast<std::uint32_t>(next - b.bytes().size() - kRecordHeaderSize));
}

// The loaded index holds the file's records in file order without gaps, each entry as written.
void expectIndexFollowsTheFile(const Clip& clip, const std::vector<std::uint8_t>& bytes) {
  // Merges the two indexes and sorts by payload offset to get back the file order. Offsets cannot
  // tie, even for empty payloads, because a 40-byte header lies between neighbours.
  std::vector<IndexEntry> entries(clip.audioIndex.begin(), clip.audioIndex.end());
  entries.insert(entries.end(), clip.videoIndex.begin(), clip.videoIndex.end());
  std::sort(entries.begin(), entries.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.offset < b.offset; });
  // The first payload starts behind the clip header and its own record header, at 120.
  std::uint64_t offset = kClipHeaderSize + kRecordHeaderSize;
  for (const IndexEntry& entry : entries) {
    // A wrong offset ends this helper but not the calling test. Missing records at the end go
    // unnoticed here, which is why callers also compare the entry counts.
    ASSERT_EQ(entry.offset, offset);
    // Headers are compared in encoded form, which covers their encoded fields without naming them.
    EXPECT_EQ(encodeRecordHeader(entry.header),
              encodeRecordHeader(decodeRecordHeader(bytes.data() + offset - kRecordHeaderSize)));
    offset += entry.header.size + kRecordHeaderSize;
  }
}

TEST_F(LoadTest, RecordsAroundTheEndsOfReads) {
  // The first read of a file takes kLoadMinRead bytes, the next one twice as many; a header
  // that ends beyond the next read is reached with a seek, after which reads are short again.
  constexpr std::size_t kFirst = kLoadMinRead;
  // Beyond the first read and the next one together: a payload ending here is sought over.
  constexpr std::size_t kFar = 4 * kFirst;
  // Enough records of 44 bytes for the reads to grow to kLoadMaxRead bytes and go on so.
  constexpr std::size_t kSmallRecords = 3 * kLoadMaxRead / 44;
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::size_t audio, video;
    bool interrupted;
  };
  // With F for kFirst, the first read covers 0 to F and the next F to 3F. The cases place a record
  // header just before, across or just after these borders, where an error would lose a record or
  // misread its header.
  const std::vector<Case> cases = {
      {"header ending where the first read ends",
       [] {
         ClipBytes b(1, "s");
         // The next header fills the last 40 bytes of the first read and needs nothing from the
         // second.
         videoEndingAt(b.audio(0, 10), 100, kFirst - kRecordHeaderSize);
         b.audio(200, 10).end(900);
         return b.bytes();
       }(),
       2, 1, false},
      {"header across the end of the first read",
       [] {
         ClipBytes b(1, "s");
         // Half of the next header, 20 bytes, lies in the first read and half in the second, so
         // the pieces have to be joined.
         videoEndingAt(b.audio(0, 10), 100, kFirst - 20);
         b.audio(200, 10).end(900);
         return b.bytes();
       }(),
       2, 1, false},
      {"payload read through past the end of the first read",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFirst + 1000);
         b.audio(200, 10).end(900);
         return b.bytes();
       }(),
       2, 1, false},
      {"next header ending where the next read would end",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, 3 * kFirst - kRecordHeaderSize);
         b.audio(200, 10).end(900);
         return b.bytes();
       }(),
       2, 1, false},
      {"next header one byte further, reached with a seek",
       [] {
         ClipBytes b(1, "s");
         // The header now ends at 3F + 1, one byte too far for the next read, so the payload is
         // skipped instead of read through.
         videoEndingAt(b.audio(0, 10), 100, 3 * kFirst - kRecordHeaderSize + 1);
         b.audio(200, 10).end(900);
         return b.bytes();
       }(),
       2, 1, false},
      {"large payload sought over, then a header across the short read after it",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFar);
         b.audio(200, 10);
         // After the seek to 4F a short read covers 4F to 5F. This payload ends at 5F - 20, so the
         // following header lies across that border.
         videoEndingAt(b, 300, kFar + kFirst - 20);
         b.audio(400, 10).end(900);
         return b.bytes();
       }(),
       3, 2, false},
      {"two large payloads in a row",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFar);
         // The second payload runs from just after 4F to 8F, so one seek has to follow another.
         videoEndingAt(b, 200, 2 * kFar);
         b.audio(300, 10).end(900);
         return b.bytes();
       }(),
       2, 2, false},
      {"small records through reads growing to the largest",
       [] {
         ClipBytes b(1, "s");
         // Each record is 40 + 4 bytes, one mono frame, and 44 rarely lines up with the read
         // borders, so headers are split at many different points.
         for (std::size_t i = 0; i < kSmallRecords; ++i)
           b.audio(static_cast<std::int64_t>(i), 1, 1);
         b.end(9000);
         return b.bytes();
       }(),
       kSmallRecords, 0, false},
      {"end record across the end of the first read",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFirst - 20);
         b.end(900);
         return b.bytes();
       }(),
       1, 1, false},
      {"file cut inside a payload that crosses the end of the first read",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFirst + 5000);
         b.audio(200, 10).end(900);
         // The payload should run to F + 5000. Its header is complete but its data is not, so the
         // record must be left out.
         b.bytes().resize(kFirst + 2000);
         return b.bytes();
       }(),
       1, 0, true},
      {"file cut inside a payload read through past the end of the first read",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFirst + 1000);
         b.video(200, 5000).end(900);
         // The first picture ends at F + 1000 and stays. The second one's payload would run to F +
         // 6040, past the cut at F + 3000, and is dropped.
         b.bytes().resize(kFirst + 3000);
         return b.bytes();
       }(),
       1, 1, true},
      {"file cut inside a large payload to be sought over",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFar);
         b.audio(200, 10).end(900);
         // Seeking past the end of a file does not fail by itself, so a loader that skips this
         // payload has to compare its end with the file size.
         b.bytes().resize(kFar / 2);
         return b.bytes();
       }(),
       1, 0, true},
      {"file cut inside a header across the end of the first read",
       [] {
         ClipBytes b(1, "s");
         videoEndingAt(b.audio(0, 10), 100, kFirst - 20);
         b.audio(200, 10);
         // Leaves 30 of the header's 40 bytes. The picture before it is whole and is kept.
         b.bytes().resize(kFirst + 10);
         return b.bytes();
       }(),
       1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    tvtest::writeBytes(folder / "1.tvq", c.bytes);
    Queue::Impl impl(folder.path());
    ASSERT_EQ(impl.schedule.waiting.size(), 1u);
    EXPECT_EQ(impl.schedule.waiting[0]->audioIndex.size(), c.audio);
    EXPECT_EQ(impl.schedule.waiting[0]->videoIndex.size(), c.video);
    EXPECT_EQ(impl.schedule.waiting[0]->interrupted, c.interrupted);
    EXPECT_EQ(impl.fault, "");
    // Applies to the cut files too, since only indexed entries are looked up in the bytes.
    expectIndexFollowsTheFile(*impl.schedule.waiting[0], c.bytes);
  }
}

TEST_F(LoadTest, MarkerBesideACompleteFileMeansInterrupted) {
  ClipBytes(3, "s").audio(0, 10).end(500).writeTo(dir / "3.tvq");
  // Without the marker this file would load as cleanly finished, because its end record is intact.
  tvtest::writeBytes(dir / "3.playing", {'1'});
  const auto impl = load();
  ASSERT_EQ(impl->schedule.waiting.size(), 1u);
  EXPECT_TRUE(impl->schedule.waiting[0]->interrupted);
  // Loading reads the marker without using it up, so another restart would see the clip as
  // interrupted again.
  EXPECT_TRUE(fs::exists(dir / "3.playing"));
}

TEST_F(LoadTest, EntryLimitStopsTheWalk) {
  // 360001 one-frame mono records: the last one is not indexed and the clip is interrupted.
  ClipBytes bytes(8, "s");
  // Room for the header and 360002 records of 44 bytes, so the builder does not reallocate while
  // it grows to about 16 MB.
  bytes.bytes().reserve(80 + 360002 * 44);
  for (int i = 0; i < 360001; ++i)
    bytes.audio(i, 1, 1);
  bytes.end(400000);
  bytes.writeTo(dir / "8.tvq");
  const auto impl = load();
  ASSERT_EQ(impl->schedule.waiting.size(), 1u);
  // The same limit of 360000 as for appending, so a loaded index cannot grow past what a recorded
  // one may hold.
  EXPECT_EQ(impl->schedule.waiting[0]->audioIndex.size(), 360000u);
  EXPECT_TRUE(impl->schedule.waiting[0]->interrupted);
}

// Each clip's indexes are sized from the clip loaded before it: clips of very different sizes,
// densities and damage, in whatever order the folder lists them, each load whole, with no
// more than a quarter of spare room left in an index.
TEST_F(LoadTest, ClipsOfVeryDifferentSizesEachLoadTheirWholeIndex) {
  struct Spec {
    int records;               // two audio records to one picture
    std::uint32_t videoBytes;  // payload of each picture
    std::size_t garbage;       // zero bytes after the records: the walk stops there
  };
  // Neighbours are chosen to mislead a guess based on the previous clip. 6000 small records take
  // about 0.4 MB, while the 3000 after them take about 4.2 MB because of their 4000-byte pictures:
  // ten times the size with half the entries.
  const Spec specs[] = {{1, 16, 0},    {6000, 16, 0},    {2, 16, 0},   {3000, 4000, 0},
                        {12000, 0, 0}, {1, 16, 1 << 20}, {700, 16, 0}, {9000, 16, 0}};
  // Keyed by id, so the checks below do not depend on the order in which clips were loaded.
  std::map<std::uint64_t, std::vector<std::uint8_t>> files;
  std::map<std::uint64_t, std::pair<std::size_t, std::size_t>> counts;  // audio, video
  std::uint64_t id = 1;
  for (const Spec& spec : specs) {
    ClipBytes b(id, "s");
    std::size_t audio = 0, video = 0;
    for (int i = 0; i < spec.records; ++i) {
      // Every third record is a picture: 6000 records give 4000 audio and 2000 video entries, and
      // a clip of one or two records has no video at all.
      if (i % 3 == 2) {
        b.video(i * 1000, spec.videoBytes);
        ++video;
      } else {
        b.audio(i * 1000, 4);
        ++audio;
      }
    }
    // A clip gets either zeros or an end record. The zeros form no valid record, so that clip must
    // load as interrupted with its real records kept.
    if (spec.garbage != 0)
      b.raw(std::vector<std::uint8_t>(spec.garbage, 0));
    else
      b.end(std::int64_t{spec.records} * 1000);
    b.writeTo(dir / (std::to_string(id) + ".tvq"));
    files[id] = b.bytes();
    counts[id] = {audio, video};
    ++id;
  }
  const auto impl = load();
  ASSERT_EQ(impl->schedule.waiting.size(), std::size(specs));
  for (const auto& clip : impl->schedule.waiting) {
    SCOPED_TRACE(clip->id);
    EXPECT_EQ(clip->audioIndex.size(), counts[clip->id].first);
    EXPECT_EQ(clip->videoIndex.size(), counts[clip->id].second);
    // Ids were given out from 1 in the order of specs, hence the minus one.
    EXPECT_EQ(clip->interrupted, specs[clip->id - 1].garbage != 0);
    expectIndexFollowsTheFile(*clip, files[clip->id]);
    // The division rounds down: 4000 entries may leave 1000 unused slots, while an index of one
    // entry, or of none, may leave no spare slot.
    for (const ClipIndex* index : {&clip->audioIndex, &clip->videoIndex})
      EXPECT_LE(index->capacity() - index->size(), index->size() / 4);
  }
  EXPECT_EQ(impl->fault, "");
}

TEST_F(LoadTest, FileOverTheQuotaIsRejected) {
  // Sparse: no disk space is used for the zeros.
  ClipBytes(2, "s").audio(0, 10).end(500).writeTo(dir / "2.tvq");
  // The start of the file is a perfectly usable clip, so its size alone causes the refusal.
  fs::resize_file(dir / "2.tvq", kQuotaBytes + 1);
  const auto impl = load();
  EXPECT_TRUE(impl->schedule.waiting.empty());
  EXPECT_EQ(impl->fault, kLoadFault);
  // Refused but still on disk, so the total starts above the quota.
  EXPECT_EQ(impl->cache.diskBytes, kQuotaBytes + 1);
}

TEST_F(LoadTest, ClipFilledToTheQuotaBoundaryBlocksTheNextClip) {
  // A loaded clip of 4294967296 - 79 bytes (sparse) leaves no room for a new header.
  ClipBytes(2, "s").audio(0, 10).writeTo(dir / "2.tvq");
  // The zeros after the one audio record stop the walk, yet the clip still loads and its full file
  // size is counted, not just the part that was understood.
  fs::resize_file(dir / "2.tvq", kQuotaBytes - 79);
  {
    // The block ends this queue before the file is resized and loaded again.
    const auto impl = load();
    ASSERT_EQ(impl->schedule.waiting.size(), 1u);
    EXPECT_EQ(impl->cache.diskBytes, kQuotaBytes - 79);
    expectThrowText([&] { impl->cache.createClipFile(*newClip(*impl, 3)); }, "quota");
  }
  // One byte less and the 80-byte header fits exactly. This is the boundary tested above with a
  // hand-set total, now reached through a loaded file.
  fs::resize_file(dir / "2.tvq", kQuotaBytes - 80);
  const auto impl = load();
  auto clip = newClip(*impl, 3);
  impl->cache.createClipFile(*clip);
  EXPECT_EQ(impl->cache.diskBytes, kQuotaBytes);
}

}  // namespace
}  // namespace vane
