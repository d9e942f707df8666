// "RestoreScenes" and "RestoreInteractive" on the test user's own profile, and the Windows
// replace path of the restore meeting files that others hold open.

#include "installer/actions/profile_restore.h"

#include <gtest/gtest.h>

#include <functional>

#include "installer/restore/collection_restore.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/collections.h"
#include "tests/installer/support/installer_session.h"
#include "tests/installer/support/message_boxes.h"
#include "tests/installer/support/named_process.h"
#include "tests/installer/support/private_profile.h"
#include "tests/installer/support/wide_failure.h"
#include "tests/support/temp_dir.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using tvtest::collectionFixtures;
using tvtest::folderState;
using tvtest::FolderState;
using tvtest::message;
using tvtest::readFile;
using tvtest::restoredText;
using tvtest::runFiles;
using tvtest::utf8;

// What a failed entry point returns, Windows Installer's code for a fatal install error; success
// is 0.
constexpr UINT kFailed = 1603;

// Runs the installer library's entry points against the profile folder that PrivateProfile
// provides. Tests snapshot the folder, call an entry point and compare the whole folder again, so
// an unexpected change to any file counts as a failure.
class ProfileRestoreTest : public tvtest::PrivateProfile {
 protected:
  void SetUp() override {
    PrivateProfile::SetUp();
    ASSERT_TRUE(library_.loaded());
    ASSERT_TRUE(session_.ok());
    ownSid_ = sid();
  }
  // The test user's profile with a connected collection, one without output sources and a file
  // that is no collection.
  void fillProfile() {
    fs::copy_file(collectionFixtures() / "connected.json", folder() / u8"Стрим.json");
    fs::copy_file(tvtest::handmade("no-output.json"), folder() / u8"Чистая.json");
    // Holds the same word that expectRestored looks for in the collection, so a restore that
    // edited files by their content alone would change this one and fail the folder comparison.
    tvtest::writeFile(folder() / "notes.txt", "tallyvane_output");
  }
  // The folder as a successful restore leaves it.
  void expectRestored(const FolderState& before) {
    // One backup is expected because one of the three files in fillProfile has something to
    // restore. The assertion also guards made[0] below; being fatal, it ends this helper but not
    // the calling test.
    const std::vector<std::string> made = runFiles(folder());
    ASSERT_EQ(made.size(), 1u);
    const std::string stream = tvtest::nameOf(folder() / u8"Стрим.json");
    EXPECT_EQ(made[0].rfind(stream + ".tallyvane-{", 0), 0u) << made[0];
    EXPECT_EQ(made[0].substr(made[0].size() - 4), ".bak");
    // The expected state is the old one with two differences: the collection has its restored
    // text, and the backup holds the collection's previous bytes. Everything else must match byte
    // for byte.
    FolderState expected = before;
    expected[stream] = restoredText(before.at(stream));
    expected[made[0]] = before.at(stream);
    EXPECT_EQ(folderState(folder()), expected);
    // Checked apart from restoredText, so that a mistake in that helper cannot hide output sources
    // left in the file.
    EXPECT_EQ(readFile(folder() / u8"Стрим.json").find("tallyvane_output"), std::string::npos);
  }
  // Hands the SID over in CustomActionData, the property through which a deferred custom action
  // gets its data, and collects the messages sent during the call. It uses no fatal assertions, so
  // callers always get the result.
  UINT restoreScenes(const std::wstring& sid) {
    EXPECT_TRUE(session_.setProperty(L"CustomActionData", sid));
    const UINT result = library_.action("RestoreScenes")(session_.handle());
    errors = session_.takeErrors();
    return result;
  }

  tvtest::ActionsLibrary library_;
  tvtest::InstallerSession session_;
  std::wstring ownSid_;
  // Messages of the latest restoreScenes call; each call overwrites them.
  std::vector<std::wstring> errors;
};

// In a user's SID such as S-1-5-21-1-2-3-1001 this changes just the leading S, enough to show that
// the action compares SIDs without regard to case.
std::wstring lowerCase(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(::towlower(c));
  return text;
}

TEST_F(ProfileRestoreTest, RestoreScenesReturnsTheUninstallingUsersCollectionsWithBackups) {
  fillProfile();
  const FolderState before = folderState(folder());
  EXPECT_EQ(restoreScenes(lowerCase(ownSid_)), 0u);
  EXPECT_TRUE(errors.empty());
  expectRestored(before);

  // Again, impersonated as Windows Installer runs it: nothing is left to restore.
  const FolderState after = folderState(folder());
  // Puts a copy of the process token on this thread. It has to be reverted before the test ends,
  // or later tests on the same thread would run impersonated; nothing between the two calls makes
  // a fatal assertion.
  ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
  EXPECT_EQ(restoreScenes(ownSid_), 0u);
  ASSERT_TRUE(::RevertToSelf());
  EXPECT_EQ(folderState(folder()), after);
}

TEST_F(ProfileRestoreTest, RestoreScenesRefusesAnotherUsersUninstallOrNone) {
  fillProfile();
  const FolderState before = folderState(folder());
  // The second SID is the user's own with one more digit, so ...-1001 becomes ...-10011: a
  // comparison by prefix would let it through. An empty SID gets a message of its own.
  const std::pair<std::wstring, const char*> cases[] = {
      {L"S-1-5-21-1-2-3-1001", text::kOtherUser},
      {ownSid_ + L"1", text::kOtherUser},
      {L"", text::kNoProfileSid},
  };
  for (const auto& [sid, text] : cases) {
    SCOPED_TRACE(utf8(sid));
    EXPECT_EQ(restoreScenes(sid), kFailed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(utf8(errors[0]), utf8(message(text)));
    EXPECT_EQ(folderState(folder()), before);
  }
}

// The message names the file as it is, even with the brackets and braces that Windows
// Installer would otherwise read as properties.
TEST_F(ProfileRestoreTest, RestoreScenesReportsAnAmbiguousCollectionByItsExactPath) {
  fillProfile();
  // Windows Installer's formatting would replace [ProductName] and [1] and treat the braces as a
  // conditional part, so a path passed on as a format would come out changed.
  const fs::path refused = folder() / u8"[ProductName] {Стрим} [1].json";
  fs::copy_file(collectionFixtures() / "refused-widget-deleted.json", refused);
  const FolderState before = folderState(folder());
  EXPECT_EQ(restoreScenes(ownSid_), kFailed);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(utf8(errors[0]), utf8(message(text::kAmbiguous, refused)));
  // The folder also has a collection that could be restored. It stays as it was, because one
  // refused file stops the whole restore before anything is written.
  EXPECT_EQ(folderState(folder()), before);
}

TEST_F(ProfileRestoreTest, RestoreInteractiveQuietlyReturnsItsResult) {
  const auto restoreInteractive = library_.interactive();
  ASSERT_NE(restoreInteractive, nullptr);

  // No collection folder at all: nothing to do, done.
  fs::remove_all(folder());
  // The argument 1 asks for quiet: the result comes back as the return value alone. The next test
  // passes 0 to get a message box.
  EXPECT_EQ(restoreInteractive(1), 0u);
  fs::create_directories(folder());

  fillProfile();
  fs::copy_file(collectionFixtures() / "refused-widget-deleted.json", folder() / "refused.json");
  FolderState before = folderState(folder());
  EXPECT_EQ(restoreInteractive(1), kFailed);
  EXPECT_EQ(folderState(folder()), before);

  fs::remove(folder() / "refused.json");
  // Taken again because the refused file is gone; the earlier snapshot would still expect it.
  before = folderState(folder());
  EXPECT_EQ(restoreInteractive(1), 0u);
  expectRestored(before);
  EXPECT_TRUE(session_.takeErrors().empty());  // nothing goes to Windows Installer
}

TEST_F(ProfileRestoreTest, RestoreInteractiveShowsItsResultUnlessQuiet) {
  using Icon = tvtest::MessageBoxes::Icon;
  // Has to be in place before the first call with 0, or a real box would wait for someone to close
  // it.
  tvtest::MessageBoxes boxes;
  ASSERT_TRUE(boxes.hooked());
  const auto restoreInteractive = library_.interactive();
  // take() hands over the boxes shown since the last call, so each check covers one restore, and a
  // second box for the same restore fails the count.
  const auto expectBox = [&](const std::wstring& text, Icon icon) {
    const std::vector<tvtest::MessageBoxes::Shown> shown = boxes.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, L"Tallyvane");
    EXPECT_EQ(utf8(shown[0].text), utf8(text));
    EXPECT_EQ(shown[0].icon, icon);
  };

  fs::copy_file(collectionFixtures() / "refused-widget-deleted.json", folder() / "refused.json");
  EXPECT_EQ(restoreInteractive(0), kFailed);
  expectBox(message(text::kAmbiguous, folder() / "refused.json"), Icon::Error);
  EXPECT_EQ(restoreInteractive(1), kFailed);
  EXPECT_TRUE(boxes.take().empty());

  fs::remove(folder() / "refused.json");
  fillProfile();
  EXPECT_EQ(restoreInteractive(0), 0u);
  expectBox(message(text::kRestoreDone), Icon::Information);
  // Nothing left to restore is a success too.
  EXPECT_EQ(restoreInteractive(0), 0u);
  expectBox(message(text::kRestoreDone), Icon::Information);
}

TEST_F(ProfileRestoreTest, EveryEntryPointStopsWhileOBSRuns) {
  fillProfile();
  const FolderState before = folderState(folder());
  // Lives to the end of the test, so the process runs during each call below. OBS itself is
  // obs64.exe; the upper-case name must be recognised too.
  const tvtest::NamedProcess obs(L"OBS64.EXE");
  ASSERT_TRUE(obs.running());
  ASSERT_TRUE(session_.setProperty(L"CustomActionData", ownSid_));
  for (const char* name : tvtest::installerActions()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(library_.action(name)(session_.handle()), kFailed);
    const std::vector<std::wstring> sent = session_.takeErrors();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(utf8(sent[0]), utf8(message(text::kCloseObs)));
  }
  // Quiet, so the refusal shows in the return value without a box that would block the test.
  EXPECT_EQ(library_.interactive()(1), kFailed);
  EXPECT_EQ(folderState(folder()), before);
}

// The replace path of the restore on Windows, below the held folder chain, with a collection
// that someone else holds open at the moment it is to be replaced (the hook runs where the
// shell checks for OBS).
class HeldCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder());
    for (const char* name : {"a.json", "b.json", "c.json"})
      fs::copy_file(collectionFixtures() / "connected.json", folder() / name);
    before_ = folderState(folder());
    // Fills plans_ with one entry per collection to rewrite and held_ with the open folders that
    // commitPlans relies on. The tests index plans_ up to 2, hence the fatal count check.
    scanCollections(roaming_.path(), false, plans_, held_);
    ASSERT_EQ(plans_.size(), 3u);
  }
  fs::path folder() const { return collectionFolder(roaming_.path()); }
  // The share mode decides what others may still do while the handle is open: FILE_SHARE_READ lets
  // them read but not write, rename or delete, and 0 refuses every further open.
  static Handle open(const fs::path& path, DWORD access, DWORD share) {
    return Handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr));
  }

  tvtest::TempDir roaming_;
  FolderState before_;
  // Declared after roaming_ and so destroyed before it: the folders are let go before the
  // temporary folder is removed.
  HeldFolders held_;
  std::vector<CollectionPlan> plans_;
};

TEST_F(HeldCollection, TheChainIsHeldDownToTheCollectionFolderWhileItsFilesAreReplaced) {
  const fs::path below = folder().relative_path();  // Users\...\obs-studio\basic\scenes
  // One handle for the root and one for each part below it:
  // C:\\Users\\x\\obs-studio\\basic\\scenes has five parts after the root, so six are held.
  EXPECT_EQ(held_.size(), 1u + static_cast<std::size_t>(std::distance(below.begin(), below.end())));
  EXPECT_EQ(plans_[0].path, folder() / "a.json");
  commitPlans(plans_, {});
  EXPECT_EQ(runFiles(folder()).size(), 3u);
  EXPECT_EQ(readFile(plans_[2].path), plans_[2].newText);
}

TEST_F(HeldCollection, AReaderWithoutDeleteSharingStopsTheReplaceAndEverythingIsPutBack) {
  Handle reader;
  // The hook gets each plan just before its file is replaced. Acting on the second one means that
  // a.json is already replaced, so the undo has real work to do.
  const auto hook = [&](const CollectionPlan& plan) {
    if (plan.path == plans_[1].path)
      reader = open(plan.path, GENERIC_READ, FILE_SHARE_READ);
  };
  // The reader still lets the file be read again, so the failure comes from the replace itself and
  // names the folder.
  tvtest::expectWideFailure([&] { commitPlans(plans_, hook); }, text::kSaveFailed, folder());
  // Shows that the open succeeded; otherwise the failure above would have some other cause.
  EXPECT_TRUE(reader);
  reader.reset();
  EXPECT_EQ(folderState(folder()), before_);
}

TEST_F(HeldCollection, AnExclusiveHolderStopsTheSecondReadingAndEverythingIsPutBack) {
  Handle holder;
  const auto hook = [&](const CollectionPlan& plan) {
    if (plan.path == plans_[1].path)
      holder = open(plan.path, GENERIC_READ | GENERIC_WRITE, 0);
  };
  // With a share mode of 0 even reading the file again fails, so the message differs from the
  // previous test and names the file instead of the folder.
  tvtest::expectWideFailure([&] { commitPlans(plans_, hook); }, text::kFileBusy, plans_[1].path);
  EXPECT_TRUE(holder);
  // Must come before folderState, which could not read the file while it is held exclusively.
  holder.reset();
  EXPECT_EQ(folderState(folder()), before_);
}

// A replaced file that cannot be put back: the failure names the folder where its backup lies,
// and every collection's previous bytes are still there, as the file or as its backup.
TEST_F(HeldCollection, AnUndoThatMeetsAHeldFileNamesTheFolderOfItsBackup) {
  Handle holder;
  const auto hook = [&](const CollectionPlan& plan) {
    if (plan.path == plans_[2].path) {
      // By now a.json and b.json are replaced. Holding a.json and then throwing starts an undo
      // that can put back b.json but not a.json.
      holder = open(plans_[0].path, GENERIC_READ, 0);
      throw Failure(text::kCloseObs);
    }
  };
  // The failed undo takes precedence: kSaveFailed is reported, not the kCloseObs that the hook
  // threw.
  tvtest::expectWideFailure([&] { commitPlans(plans_, hook); }, text::kSaveFailed, folder());
  EXPECT_TRUE(holder);
  holder.reset();
  EXPECT_EQ(readFile(plans_[0].path), plans_[0].newText);
  EXPECT_EQ(readFile(plans_[0].backup), plans_[0].oldText);
  EXPECT_EQ(readFile(plans_[1].path), plans_[1].oldText);
  EXPECT_EQ(readFile(plans_[2].path), plans_[2].oldText);
  // The backup of b.json is gone after its return and c.json was never replaced, so the one backup
  // left is that of a.json, the sole copy of its old bytes.
  EXPECT_EQ(runFiles(folder()), std::vector<std::string>{tvtest::nameOf(plans_[0].backup)});
}

}  // namespace
}  // namespace actions
