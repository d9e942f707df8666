// The queue built from its folder: scan, order, the saved next clip, rows, removal, quarantine.

#include <gtest/gtest.h>

#include "queue/queue_impl.h"
#include "tests/support/clip_files.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using tvtest::ClipBytes;
using tvtest::readBytes;
using tvtest::TempDir;
using tvtest::writeText;
namespace fs = std::filesystem;

// The tests compare the whole text with the queue's fault, so rewording this message there means
// changing it here too.
constexpr const char* kPreferredFault = "Не удалось сохранить выбор следующего алерта";
constexpr const char* kQuarantineFault = "Не удалось сохранить статус записи без источника";

// The end record at 10000 gives the clip the length 10000 that the expected rows carry. Clips with
// the same source text have the same file size, which the disk byte checks rely on.
void writeClip(const TempDir& dir, std::uint64_t id, const std::string& source = "s",
               bool interrupted = false) {
  ClipBytes(id, source).audio(0, 480).end(10000).writeTo(dir / clipFileName(id));
  // A one-byte marker file beside the clip is what makes the queue load it as interrupted; the
  // clip file itself is the same either way.
  if (interrupted)
    tvtest::writeBytes(dir / markerPath(clipFileName(id)), {'1'});
}

// Keeps the order of the waiting list, so a comparison checks sorting as well as membership.
std::vector<std::uint64_t> waitingIds(const Queue::Impl& impl) {
  std::vector<std::uint64_t> ids;
  for (const auto& clip : impl.schedule.waiting)
    ids.push_back(clip->id);
  return ids;
}

std::vector<std::uint64_t> rowIds(Queue& queue) {
  std::vector<std::uint64_t> ids;
  for (const Row& row : queue.rows())
    ids.push_back(row.id);
  return ids;
}

// The files are written as 5, 3, 9 so that creation order cannot produce the expected 9, 3, 5.
// Oldest means lowest id.
TEST(QueueStore, PreferredClipComesFirstThenOldest) {
  TempDir dir;
  for (std::uint64_t id : {5, 3, 9})
    writeClip(dir, id);
  writeText(dir / "preferred.next", "9\n");
  Queue queue(dir.path());
  const std::vector<Row> rows = queue.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Row{9, "s", false, false, false, true, false, 10000}));
  EXPECT_EQ(rows[1], (Row{3, "s", false, false, false, false, false, 10000}));
  EXPECT_EQ(rows[2], (Row{5, "s", false, false, false, false, false, 10000}));
  // Loading reads the choice without using it up; the file stays for the next start.
  EXPECT_TRUE(fs::exists(dir / "preferred.next"));
}

// Place in the list and the right to play next are separate. Clip 9 keeps the first row because it
// is preferred, but as it is interrupted the next flag passes to 3, the oldest clip that is not
// held back.
TEST(QueueStore, InterruptedPreferredClipIsFirstButNotNext) {
  TempDir dir;
  for (std::uint64_t id : {5, 3})
    writeClip(dir, id);
  writeClip(dir, 9, "s", true);
  writeText(dir / "preferred.next", "9");
  Queue queue(dir.path());
  const std::vector<Row> rows = queue.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, 9u);
  EXPECT_TRUE(rows[0].interrupted);
  EXPECT_FALSE(rows[0].next);
  EXPECT_TRUE(rows[1].next);
  EXPECT_EQ(rows[1].id, 3u);
}

TEST(QueueStore, SavedChoiceIsReadLeniently) {
  struct Case {
    std::string name;
    std::string content;
    // 0 stands for no choice, so no clip may have the id 0.
    std::uint64_t preferred;
  };
  // The last case has twenty nines, above the 64-bit maximum of 18446744073709551615, and must
  // give no choice rather than a wrapped or clamped id.
  const Case cases[] = {
      {"digits and CR LF", "4\r\n", 4},
      {"digits without line end", "4", 4},
      {"leading white space, trailing text", " \t\n4 tail", 4},
      {"empty", "", 0},
      {"not a number", "four", 0},
      {"too large for 64 bits", "99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (std::uint64_t id : {2, 4})
      writeClip(dir, id);
    writeText(dir / "preferred.next", c.content);
    Queue::Impl impl(dir.path());
    EXPECT_EQ(impl.schedule.preferred, c.preferred);
    // Without a choice the lowest id, 2, leads; with 4 saved, 4 moves ahead of it.
    EXPECT_EQ(impl.schedule.waiting.front()->id, c.preferred ? c.preferred : 2u);
    // Unreadable content counts as no choice and is not reported to the user.
    EXPECT_EQ(impl.fault, "");
  }
}

TEST(QueueStore, SavedChoiceOfAMissingClipIsCleared) {
  TempDir dir;
  writeClip(dir, 3);
  writeText(dir / "preferred.next", "7\n");
  Queue::Impl impl(dir.path());
  EXPECT_EQ(impl.schedule.preferred, 0u);
  EXPECT_FALSE(fs::exists(dir / "preferred.next"));

  // With no clips at all the stale file must still go, so the clearing cannot depend on the scan
  // finding something.
  TempDir empty;
  writeText(empty / "preferred.next", "7\n");
  Queue::Impl none(empty.path());
  EXPECT_EQ(none.schedule.preferred, 0u);
  EXPECT_FALSE(fs::exists(empty / "preferred.next"));
}

// Every decoy has its own id, so a file taken by mistake shows up as an extra number in the
// waiting list.
TEST(QueueStore, ScanTakesOnlyRegularTvqFiles) {
  TempDir dir;
  writeClip(dir, 1);
  ClipBytes(2, "s").audio(0, 10).end(500).writeTo(dir / "2.TVQ");
  ClipBytes(3, "s").audio(0, 10).end(500).writeTo(dir / "3.tvq.bak");
  ClipBytes(4, "s").audio(0, 10).end(500).writeTo(dir / "4");
  fs::create_directory(dir / "5.tvq");
  writeText(dir / "session.lock", "");
#ifndef _WIN32  // Wine cannot make symbolic links
  // The link's target needs a folder of its own, since a real 6.tvq inside the scanned folder
  // would rightly be taken.
  TempDir elsewhere;
  writeClip(elsewhere, 6);
  fs::create_symlink(elsewhere / "6.tvq", dir / "6.tvq");
#endif
  Queue::Impl impl(dir.path());
  EXPECT_EQ(waitingIds(impl), (std::vector<std::uint64_t>{1}));
  // The byte count follows the same filter as the scan: the decoys add nothing to it.
  EXPECT_EQ(impl.cache.diskBytes, fs::file_size(dir / "1.tvq"));
  EXPECT_EQ(impl.fault, "");
}

TEST(QueueStore, ConstructionCreatesTheFolderOrRaises) {
  TempDir dir;
  // Neither "queue" nor "123" exists yet, so the constructor has to create the parent as well.
  Queue queue(dir / "queue" / "123");
  EXPECT_TRUE(fs::is_directory(dir / "queue" / "123"));
  EXPECT_TRUE(queue.rows().empty());
  EXPECT_EQ(queue.fault(), "");

  writeText(dir / "file", "x");
  // First the folder's own name is taken by a regular file, then its parent's. Both errors must
  // leave the constructor as exceptions, not end up as a fault text.
  EXPECT_THROW(Queue(dir / "file"), fs::filesystem_error);
  EXPECT_THROW(Queue(dir / "file" / "sub"), fs::filesystem_error);
}

TEST(QueueStore, OneBadFileDoesNotStopTheOthers) {
  TempDir dir;
  writeClip(dir, 1);
  writeClip(dir, 3);
  writeText(dir / "2.tvq", "garbage");
  Queue queue(dir.path());
  EXPECT_EQ(rowIds(queue), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(queue.fault(), "Не удалось прочитать один из фрагментов очереди");
  // The unreadable file still takes up space and is counted: two clips of equal size plus the 7
  // bytes of "garbage".
  EXPECT_EQ(queue.diskBytes(), fs::file_size(dir / "1.tvq") * 2 + 7);
  EXPECT_TRUE(fs::exists(dir / "2.tvq"));
}

TEST(QueueStore, SetPreferredSavesAtomicallyAndClears) {
  TempDir dir;
  for (std::uint64_t id : {2, 4})
    writeClip(dir, id);
  Queue::Impl impl(dir.path());
  EXPECT_TRUE(impl.schedule.setPreferred(4));
  EXPECT_EQ(impl.schedule.preferred, 4u);
#ifdef _WIN32
  // The line end is the platform's own, which is one reason the reader has to accept CR LF as well
  // as LF.
  EXPECT_EQ(readBytes(dir / "preferred.next"), (std::vector<std::uint8_t>{'4', '\r', '\n'}));
#else
  EXPECT_EQ(readBytes(dir / "preferred.next"), (std::vector<std::uint8_t>{'4', '\n'}));
#endif
  EXPECT_FALSE(fs::exists(dir / "preferred.next.tmp"));
  // The order is checked only after an explicit sort; the test does not expect setPreferred to
  // reorder the list by itself.
  impl.schedule.sortWaiting();
  EXPECT_EQ(waitingIds(impl), (std::vector<std::uint64_t>{4, 2}));

  // The saved choice survives a restart.
  {
    // The first instance is still open on this folder, but the second can learn of the choice only
    // from the saved file.
    Queue::Impl reopened(dir.path());
    EXPECT_EQ(reopened.schedule.preferred, 4u);
    EXPECT_EQ(waitingIds(reopened), (std::vector<std::uint64_t>{4, 2}));
  }

  EXPECT_TRUE(impl.schedule.setPreferred(0));
  EXPECT_EQ(impl.schedule.preferred, 0u);
  EXPECT_FALSE(fs::exists(dir / "preferred.next"));
  EXPECT_TRUE(impl.schedule.setPreferred(0));  // already gone: no fault
  EXPECT_EQ(impl.fault, "");
}

TEST(QueueStore, FailedSaveKeepsTheChoiceInMemory) {
  {
    // The temporary file cannot be written.
    TempDir dir;
    writeClip(dir, 2);
    Queue::Impl impl(dir.path());
    // A folder holding the temporary file's name makes opening that file for writing fail.
    fs::create_directory(dir / "preferred.next.tmp");
    impl.next(2);
    EXPECT_EQ(impl.schedule.preferred, 2u);
    EXPECT_EQ(impl.fault, kPreferredFault);
  }
  {
    // The move fails: a non-empty folder holds the name. The temporary file is removed and
    // the folder untouched.
    TempDir dir;
    writeClip(dir, 2);
    Queue::Impl impl(dir.path());
    fs::create_directory(dir / "preferred.next");
    // The file inside matters: fs::remove deletes an empty folder, but fails on one with content.
    writeText(dir / "preferred.next" / "x", "x");
    impl.next(2);
    EXPECT_EQ(impl.schedule.preferred, 2u);
    EXPECT_EQ(impl.fault, kPreferredFault);
    EXPECT_FALSE(fs::exists(dir / "preferred.next.tmp"));
    EXPECT_TRUE(fs::exists(dir / "preferred.next" / "x"));
  }
}

TEST(QueueStore, RemoveDeletesOnlyTheWaitingClip) {
  TempDir dir;
  for (std::uint64_t id : {1, 2, 3})
    writeClip(dir, id);
  writeText(dir / "preferred.next", "2");
  tvtest::writeBytes(dir / "2.playing", {'1'});  // interrupted, but still preferred first
  Queue queue(dir.path());
  // Measured before anything is removed. All three clips are equally large, so two of these must
  // remain afterwards.
  const std::uint64_t clipSize = fs::file_size(dir / "1.tvq");

  queue.remove(77);  // unknown: nothing happens
  EXPECT_EQ(rowIds(queue), (std::vector<std::uint64_t>{2, 1, 3}));

  queue.remove(2);
  EXPECT_EQ(rowIds(queue), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_FALSE(fs::exists(dir / "2.tvq"));
  EXPECT_FALSE(fs::exists(dir / "2.playing"));
  EXPECT_FALSE(fs::exists(dir / "preferred.next"));  // the preferred clip is gone
  EXPECT_EQ(queue.diskBytes(), 2 * clipSize);
  EXPECT_EQ(queue.fault(), "");

  // A fresh load proves that the removal reached the disk and not just the list in memory.
  Queue reopened(dir.path());
  EXPECT_EQ(rowIds(reopened), (std::vector<std::uint64_t>{1, 3}));
}

TEST(QueueStore, QuarantineHoldsBackClipsOfMissingSources) {
  TempDir dir;
  writeClip(dir, 1, "a");
  writeClip(dir, 2, "b");
  writeClip(dir, 3, "a");
  writeText(dir / "preferred.next", "3");
  Queue::Impl impl(dir.path());
  // Armed by hand with a clip of source "a", so that the call below has something to disarm.
  impl.schedule.armed = 1;
  // The argument names the sources that still exist. Clips 1 and 3 of "a" are therefore held back,
  // and with 3 goes the saved choice.
  impl.quarantineMissing({"b"});
  EXPECT_EQ(impl.schedule.armed, 0u);
  EXPECT_EQ(impl.schedule.preferred, 0u);
  EXPECT_FALSE(fs::exists(dir / "preferred.next"));
  // Checks both directions: clips of "a" are held back and the clip of "b" is left alone.
  for (const auto& clip : impl.schedule.waiting)
    EXPECT_EQ(clip->interrupted, clip->source == "a");
  EXPECT_TRUE(fs::exists(dir / "1.playing"));
  EXPECT_FALSE(fs::exists(dir / "2.playing"));
  EXPECT_TRUE(fs::exists(dir / "3.playing"));
  EXPECT_EQ(impl.fault, "");

  // It survives a restart; a second call writes nothing new.
  Queue queue(dir.path());
  // Deleted after the queue has loaded clip 1 as interrupted. If the next call wrote markers for
  // clips already held back, this file would reappear.
  fs::remove(dir / "1.playing");
  // An empty set means that no source exists, so clip 2 is now held back too and gets its first
  // marker.
  queue.quarantineMissing({});
  EXPECT_FALSE(fs::exists(dir / "1.playing"));
  EXPECT_TRUE(fs::exists(dir / "2.playing"));
  for (const Row& row : queue.rows()) {
    EXPECT_TRUE(row.interrupted);
    EXPECT_FALSE(row.next);
  }
}

TEST(QueueStore, QuarantineReportsAMarkerThatCannotBeWritten) {
  TempDir dir;
  writeClip(dir, 1, "a");
  writeClip(dir, 2, "a");
  Queue queue(dir.path());
  // A folder under the marker's name makes writing the marker for clip 1 fail, while clip 2 is
  // unaffected.
  fs::create_directory(dir / "1.playing");
  queue.quarantineMissing({});
  EXPECT_EQ(queue.fault(), kQuarantineFault);
  EXPECT_TRUE(fs::exists(dir / "2.playing"));  // went on with the next clip
  // Clip 1 is held back in memory even though its marker could not be saved.
  for (const Row& row : queue.rows())
    EXPECT_TRUE(row.interrupted);
}

}  // namespace
}  // namespace vane
