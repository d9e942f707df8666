// Clip files on volumes that run out of space: the free-space floor and failing writes.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "queue/queue_impl.h"
#include "tests/support/cache.h"
#include "tests/support/clip_files.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using tvtest::expectThrowText;
using tvtest::newClip;
using tvtest::TempDir;
namespace fs = std::filesystem;

constexpr std::uint32_t kFrames = 131072;  // one stereo record of 1 MiB of samples

void appendMiB(Queue::Impl& impl, Clip& clip, std::int64_t time) {
  static const std::vector<std::uint8_t> payload(std::size_t{kFrames} * 8, 0x3F);
  impl.cache.appendRecord(clip, RecordHeader::audio(time, kFrames * 8, 48000, 2, 2),
                          payload.data());
}

// Writes `bytes` bytes into a new file, or until the volume is full when bytes is 0.
void fill(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::string chunk(1 << 20, 'f');
  for (std::uint64_t written = 0; out && (bytes == 0 || written < bytes); written += chunk.size()) {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.flush();
  }
}

TEST(CacheFaults, NoClipStartsBelowTheFreeSpaceFloor) {
  TV_REQUIRE_MOUNT(small, "small");  // 64 MiB: below the 128 MiB floor from the start
  TempDir dir(small);
  Queue::Impl impl(dir.path());
  auto clip = newClip(impl, 1);
  expectThrowText([&] { impl.cache.createClipFile(*clip); }, "disk full");
  EXPECT_FALSE(fs::exists(clip->path));
  EXPECT_EQ(impl.cache.diskBytes, 0u);
}

TEST(CacheFaults, FloorIsCheckedOncePer8MiBOfWrites) {
  TV_REQUIRE_MOUNT(tight, "tight");  // 160 MiB
  TempDir dir(tight);
  Queue::Impl impl(dir.path());
  auto clip = newClip(impl, 1);
  impl.cache.createClipFile(*clip);  // probes: about 160 MiB free

  fill(dir / "filler", 40u << 20);  // now below the floor, unknown to the queue
  for (int i = 0; i < 7; ++i)
    appendMiB(impl, *clip, i);  // 7 x (1 MiB + 40) < 8 MiB
  EXPECT_EQ(clip->audioIndex.size(), 7u);
  expectThrowText([&] { appendMiB(impl, *clip, 7); }, "disk full");
  EXPECT_EQ(clip->audioIndex.size(), 7u);
  EXPECT_EQ(impl.cache.diskBytes, 80u + 7 * (40u + kFrames * 8));
}

TEST(CacheFaults, FailedWriteIsReportedAndTheFileKeepsWhatCameBefore) {
  TV_REQUIRE_MOUNT(tight, "tight");
  TempDir dir(tight);
  fs::path folder;
  {
    Queue::Impl impl(dir.path());
    folder = impl.cache.folder;
    auto clip = newClip(impl, 1);
    impl.cache.createClipFile(*clip);
    appendMiB(impl, *clip, 0);
    const std::uint64_t before = impl.cache.diskBytes;

    fill(dir / "filler", 0);  // the volume is full; the next probe is 7 MiB away
    expectThrowText([&] { appendMiB(impl, *clip, 1); }, "write");
    EXPECT_EQ(clip->audioIndex.size(), 1u);
    EXPECT_EQ(impl.cache.diskBytes, before);
  }
  fs::remove(dir / "filler");

  // After a restart the clip comes back interrupted with the record that was flushed.
  Queue::Impl reopened(folder);
  ASSERT_EQ(reopened.schedule.waiting.size(), 1u);
  EXPECT_EQ(reopened.schedule.waiting[0]->audioIndex.size(), 1u);
  EXPECT_TRUE(reopened.schedule.waiting[0]->interrupted);
  EXPECT_EQ(reopened.fault, "");
}

TEST(CacheFaults, AClipWhoseHeaderFindsNoRoomLeavesNoFile) {
  TV_REQUIRE_MOUNT(tight, "tight");
  TempDir dir(tight);
  fs::path folder;
  {
    Queue::Impl impl(dir.path());
    folder = impl.cache.folder;
    fill(dir / "filler", 0);      // the volume is full
    impl.cache.spaceCounter = 0;  // and the next probe is 8 MiB away
    auto clip = newClip(impl, 1);
    expectThrowText([&] { impl.cache.createClipFile(*clip); }, "open");
    EXPECT_FALSE(fs::exists(clip->path));
    EXPECT_EQ(impl.cache.diskBytes, 0u);
  }
  fs::remove(dir / "filler");

  // Nothing comes back as a fragment that cannot be read.
  Queue::Impl reopened(folder);
  EXPECT_TRUE(reopened.schedule.waiting.empty());
  EXPECT_EQ(reopened.fault, "");
}

}  // namespace
}  // namespace vane
