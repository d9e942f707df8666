// Restoring a collection folder: all or nothing, backups beside the changed files, and every
// file as it was after a failure at any step.

#include "installer/restore/collection_restore.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "installer/restore/failure.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/collections.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace actions {
namespace {

namespace fs = std::filesystem;
using tvtest::expectFailure;
using tvtest::FolderState;
using tvtest::folderState;
using tvtest::handmade;
using tvtest::nameOf;
using tvtest::readFile;
using tvtest::restoredText;
using tvtest::runFiles;
using tvtest::TempDir;
using tvtest::writeFile;

// A profile's collection folder: three collections to restore (one of them OBS's own backup
// copy), one without output sources, and two files that are no collections.
void fillFolder(const fs::path& folder) {
  fs::copy_file(handmade("two-scenes-and-group.json"), folder / u8"Стрим.json");
  fs::copy_file(handmade("created-widgets.json"), folder / u8"Ссылки.json.bak");
  fs::copy_file(handmade("two-scenes-and-group.json"), folder / u8"Третья.JSON");
  fs::copy_file(handmade("no-output.json"), folder / u8"Чистая.json");
  fs::copy_file(handmade("two-scenes-and-group.json"), folder / u8"Стрим.json.old");
  writeFile(folder / "notes.txt", "tallyvane_output");
}

std::string guidOf(const fs::path& path, const std::string& ending) {
  const std::string name = nameOf(path);
  static const std::regex pattern(
      R"(.*\.tallyvane-(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})\.(tmp|bak))");
  std::smatch match;
  if (!std::regex_match(name, match, pattern) || match[2] != ending)
    return {};
  return match[1];
}

TEST(RestoreCollectionFolder, RewritesEachCollectionWithOutputSourcesAndKeepsItsBackup) {
  TempDir dir;
  fillFolder(dir.path());
  const FolderState before = folderState(dir.path());

  const std::vector<CollectionPlan> plans = restoreCollectionFolder(dir.path());
  ASSERT_EQ(plans.size(), 3u);
  std::set<std::string> guids;
  FolderState expected = before;
  for (const CollectionPlan& plan : plans) {
    SCOPED_TRACE(nameOf(plan.path));
    EXPECT_EQ(plan.path.parent_path(), dir.path());
    EXPECT_EQ(plan.oldText, before.at(nameOf(plan.path)));
    const std::string guid = guidOf(plan.backup, "bak");
    ASSERT_FALSE(guid.empty()) << nameOf(plan.backup);
    EXPECT_EQ(guidOf(plan.temporary, "tmp"), guid);
    EXPECT_EQ(nameOf(plan.backup), nameOf(plan.path) + ".tallyvane-" + guid + ".bak");
    guids.insert(guid);
    EXPECT_TRUE(plan.replaced);
    EXPECT_FALSE(plan.temporaryWritten);
    expected[nameOf(plan.path)] = restoredText(plan.oldText);
    expected[nameOf(plan.backup)] = plan.oldText;
  }
  EXPECT_EQ(guids.size(), 3u);
  EXPECT_EQ(folderState(dir.path()), expected);

  // A second run finds nothing to restore and changes nothing.
  EXPECT_TRUE(restoreCollectionFolder(dir.path()).empty());
  EXPECT_EQ(folderState(dir.path()), expected);
}

TEST(RestoreCollectionFolder, OneAmbiguousCollectionStopsTheWholeFolder) {
  TempDir dir;
  fillFolder(dir.path());
  fs::copy_file(handmade("refused-deleted-widget.json"), dir / u8"Удалённый.json");
  const FolderState before = folderState(dir.path());
  expectFailure([&] { restoreCollectionFolder(dir.path()); }, text::kAmbiguous,
                dir / u8"Удалённый.json");
  EXPECT_EQ(folderState(dir.path()), before);
}

// A connected collection that would restore, with one object of `members` members added in
// front: about 10 bytes a member.
std::string withWideObject(std::size_t members) {
  std::string text = readFile(handmade("two-scenes-and-group.json"));
  std::string wide = "\"wide\":{";
  for (std::size_t i = 0; i < members; ++i)
    wide += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  wide += "},";
  return text.insert(text.find('{') + 1, wide);
}

TEST(RestoreCollectionFolder, AnUnreadableDocumentIsAmbiguousToo) {
  const std::string wide = withWideObject(200000);  // read in linear time, then refused
  ASSERT_GT(wide.size(), 2u * 1000 * 1000);
  for (const std::string& text :
       {std::string("{\"id\": \"tallyvane_output\",}"), std::string("[\"tallyvane_output\"] x"),
        std::string("{\"sources\": [{\"id\": \"tallyvane_output\"}]}"), wide}) {
    TempDir dir;
    writeFile(dir / "a.json", text);
    const FolderState before = folderState(dir.path());
    expectFailure([&] { restoreCollectionFolder(dir.path()); }, text::kAmbiguous, dir / "a.json");
    EXPECT_EQ(folderState(dir.path()), before);
  }
}

TEST(RestoreCollectionFolder, AnObjectOfTheLargestSizeAllowedStillRestores) {
  TempDir dir;
  writeFile(dir / "a.json", withWideObject(actions::kMaxMembers));
  EXPECT_EQ(restoreCollectionFolder(dir.path()).size(), 1u);
  EXPECT_FALSE(holdsOutputMarker(readFile(dir / "a.json")));
}

TEST(RestoreCollectionFolder, AMissingFolderHasNothingToRestore) {
  TempDir dir;
  EXPECT_TRUE(restoreCollectionFolder(dir / "obs-studio" / "basic" / "scenes").empty());
}

TEST(ScanCollectionFolder, CheckOnlyFailsAtTheFirstCollectionThatWouldChange) {
  TempDir dir;
  fs::copy_file(handmade("no-output.json"), dir / "clean.json");
  std::vector<CollectionPlan> plans;
  scanCollectionFolder(dir.path(), true, plans);
  EXPECT_TRUE(plans.empty());

  fillFolder(dir.path());
  const FolderState before = folderState(dir.path());
  expectFailure([&] { scanCollectionFolder(dir.path(), true, plans); }, text::kOtherProfile,
                dir.path());
  EXPECT_TRUE(plans.empty());
  EXPECT_EQ(folderState(dir.path()), before);
}

TEST(ReadCollection, RefusesWhatIsNoOrdinaryReadableFileOfAtMost512MiB) {
  TempDir dir;
  writeFile(dir / "linked.json", "{}");
  fs::create_hard_link(dir / "linked.json", dir / "second-link.json");
  writeFile(dir / "large.json", "");
  fs::resize_file(dir / "large.json", kMaxCollectionBytes + 1);
  writeFile(dir / "huge.json", "");
  fs::resize_file(dir / "huge.json", 600ull << 20);
  fs::create_directory(dir / "folder.json");

  std::vector<std::pair<fs::path, const char*>> cases = {
      {dir / "missing.json", text::kFileBusy},     {dir / "linked.json", text::kNotPlainFile},
      {dir / "large.json", text::kSizeUnreadable}, {dir / "huge.json", text::kSizeUnreadable},
#ifdef _WIN32
      {dir / "folder.json", text::kFileBusy},  // a folder does not open as a file
#else
      {dir / "folder.json", text::kNotPlainFile},
#endif
  };
#ifndef _WIN32
  fs::create_symlink(dir / "link-target.json", dir / "symlink.json");
  writeFile(dir / "link-target.json", "{}");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);  // must not wait for a writer
  cases.emplace_back(dir / "symlink.json", text::kNotPlainFile);
  cases.emplace_back(dir / "fifo.json", text::kNotPlainFile);
#endif
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(nameOf(path));
    expectFailure([&] { readCollection(path); }, message, path);
  }
}

#ifdef _WIN32
// A file that OBS holds open for writing cannot be opened with read sharing only.
TEST(ReadCollection, RefusesAFileOpenForWriting) {
  TempDir dir;
  writeFile(dir / "open.json", "{}");
  std::ofstream writer(dir / "open.json", std::ios::binary | std::ios::app);
  ASSERT_TRUE(writer.is_open());
  expectFailure([&] { readCollection(dir / "open.json"); }, text::kFileBusy, dir / "open.json");
}
#endif

TEST(ReadCollection, ReadsAFileOfExactly512MiB) {
  TempDir dir;
  writeFile(dir / "full.json", "");
  fs::resize_file(dir / "full.json", kMaxCollectionBytes);
  EXPECT_EQ(readCollection(dir / "full.json").size(), kMaxCollectionBytes);
}

// One fault at one step of one plan, made by the file system as the restore meets it.
struct Fault {
  const char* name;
  const char* text;  // the failure's text
  bool namesFolder;  // its path is the folder, not the collection file
  std::function<void(const CollectionPlan&)> beforeCommit;
  std::function<void(const CollectionPlan&)> beforeReplace;
  std::function<void(FolderState&, const CollectionPlan&)> leaves;  // what the fault itself left
};

constexpr char kObsStarted[] = "Закройте OBS Studio во всех сеансах Windows и повторите.";

const std::vector<Fault>& faults() {
  static const std::vector<Fault> all = {
      {"a folder stands where the temporary file goes",
       text::kCreateWorkingCopy,
       false,
       [](const CollectionPlan& plan) { fs::create_directory(plan.temporary); },
       {},
       [](FolderState& state, const CollectionPlan& plan) {
         state[nameOf(plan.temporary)] = "<folder>";
       }},
      {"the collection changed after the scan",
       text::kCollectionChanged,
       false,
       {},
       [](const CollectionPlan& plan) { writeFile(plan.path, plan.oldText + " "); },
       [](FolderState& state, const CollectionPlan& plan) {
         state[nameOf(plan.path)] = plan.oldText + " ";
       }},
      {"something lies at the backup name",
       text::kCollectionChanged,
       false,
       {},
       [](const CollectionPlan& plan) { writeFile(plan.backup, "mine"); },
       [](FolderState& state, const CollectionPlan& plan) { state[nameOf(plan.backup)] = "mine"; }},
      {"the temporary file vanished",
       text::kSaveFailed,
       true,
       {},
       [](const CollectionPlan& plan) { fs::remove(plan.temporary); },
       {}},
      {"OBS started",
       kObsStarted,
       true,
       {},
       [](const CollectionPlan&) { throw Failure(kObsStarted); },
       {}},
  };
  return all;
}

TEST(CommitPlans, AFaultAtAnyStepOfAnyPlanLeavesEveryFileAsItWas) {
  for (const Fault& fault : faults()) {
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(fault.name) + ", plan " + std::to_string(k));
      TempDir dir;
      fillFolder(dir.path());
      FolderState expected = folderState(dir.path());
      std::vector<CollectionPlan> plans;
      scanCollectionFolder(dir.path(), false, plans);
      ASSERT_EQ(plans.size(), 3u);
      const CollectionPlan target = plans[k];
      if (fault.beforeCommit)
        fault.beforeCommit(target);
      const auto hook = [&](const CollectionPlan& plan) {
        if (plan.path == target.path && fault.beforeReplace)
          fault.beforeReplace(plan);
      };

      const fs::path named = fault.text == std::string(kObsStarted) ? fs::path()
                             : fault.namesFolder                    ? dir.path()
                                                                    : target.path;
      expectFailure([&] { commitPlans(plans, hook); }, fault.text, named);
      if (fault.leaves)
        fault.leaves(expected, target);
      EXPECT_EQ(folderState(dir.path()), expected);
      for (const CollectionPlan& plan : plans)
        EXPECT_FALSE(plan.replaced || plan.temporaryWritten);
    }
  }
}

#ifndef _WIN32
// Sets or clears the immutable flag of a folder (root on ext4); false when that cannot be done.
bool setImmutable(const fs::path& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A folder that cannot be written to: nothing is written at all.
TEST(CommitPlans, AReadOnlyFolderFailsTheFirstWorkingCopy) {
  TempDir dir;
  fillFolder(dir.path());
  const FolderState before = folderState(dir.path());
  std::vector<CollectionPlan> plans;
  scanCollectionFolder(dir.path(), false, plans);
  if (!setImmutable(dir.path(), true))
    GTEST_SKIP() << "the folder cannot be made read-only here (needs root on ext4)";
  expectFailure([&] { commitPlans(plans); }, text::kCreateWorkingCopy, plans[0].path);
  ASSERT_TRUE(setImmutable(dir.path(), false));
  EXPECT_EQ(folderState(dir.path()), before);
}

// When the folder turns read-only after a file was replaced, that file cannot be put back:
// the failure names the folder, and every collection's previous bytes are still there, as the
// file or as its backup.
TEST(CommitPlans, AnUndoThatCannotPutAFileBackNamesTheFolderOfItsBackup) {
  TempDir dir;
  fillFolder(dir.path());
  std::vector<CollectionPlan> plans;
  scanCollectionFolder(dir.path(), false, plans);
  if (!setImmutable(dir.path(), false))
    GTEST_SKIP() << "the folder cannot be made read-only here (needs root on ext4)";
  // OBS starts while the folder turns read-only: the failure that reaches the caller is the
  // folder's, not OBS's, since a file could not be put back.
  bool immutable = false;
  const auto hook = [&](const CollectionPlan& plan) {
    if (plan.path == plans[1].path) {
      immutable = setImmutable(dir.path(), true);
      throw Failure(kObsStarted);
    }
  };
  expectFailure([&] { commitPlans(plans, hook); }, text::kSaveFailed, dir.path());
  ASSERT_TRUE(immutable);
  ASSERT_TRUE(setImmutable(dir.path(), false));
  EXPECT_EQ(readFile(plans[0].path), plans[0].newText);
  EXPECT_EQ(readFile(plans[0].backup), plans[0].oldText);
  EXPECT_EQ(readFile(plans[1].path), plans[1].oldText);
  EXPECT_EQ(readFile(plans[2].path), plans[2].oldText);
}
#endif

}  // namespace
}  // namespace actions
