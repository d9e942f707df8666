// The plugin's own folders made locked, checked locked after the files, and undone on rollback
// (plugin_locks.h).
//
// Windows' side runs on a stand-in for NTFS: Wine keeps no owner or DACL that a program sets, so
// the tests hand the operations a SecurityAccess that keeps, for the folders and files it is told
// of, the descriptors the test sets and the operations write or make folders with, as NTFS does;
// everything else reads as Wine shows it. The operations run with Windows' accounts there
// (windowsLocks: SYSTEM stands for itself). The exports are then called through a real Windows
// Installer session on this Wine prefix as Wine runs them: the running account stands for
// SYSTEM, a lock reads back as that account and SYSTEM alone, and a folder of another Unix
// account reads as owned by ANONYMOUS LOGON.

#include "installer/actions/plugin_locks.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "installer/actions/checks.h"
#include "installer/actions/profile_restore.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/action_calls.h"
#include "tests/installer/support/collections.h"
#include "tests/installer/support/file_security.h"
#include "tests/installer/support/installer_session.h"
#include "tests/installer/support/private_machine.h"
#include "tests/installer/support/wide_failure.h"
#include "tests/support/temp_dir.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using tvtest::message;
using tvtest::PrivateMachine;
using tvtest::TempDir;
using tvtest::utf8;

constexpr UINT kFailed = tvtest::kActionFailed;
constexpr wchar_t kUser[] = L"S-1-5-21-1-2-3-1001";
// What Windows leaves on folders and files that Windows Installer makes without a lock under a
// stock ProgramData (the earlier builds): owned by Administrators, everything inherited, Users
// may add files and folders.
constexpr wchar_t kStockFolder[] =
    L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;FA;;;CO)(A;OICIID;0x1200a9;;;BU)"
    L"(A;CIID;0x116;;;BU)";
constexpr wchar_t kStockFile[] = L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";
// The copy DuplicateFiles makes in a locked bin\64bit: what the folder passes on.
constexpr wchar_t kInheritedLock[] = L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";

SecurityDescriptor fromSddl(const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    return {};
  return SecurityDescriptor(descriptor);
}

// `sddl` (owned by Administrators) owned by `sid` instead.
std::wstring ownedBy(const std::wstring& sid, const std::wstring& sddl) {
  EXPECT_EQ(sddl.rfind(L"O:BA", 0), 0u);
  return L"O:" + sid + sddl.substr(4);
}

bool exactly(const std::optional<std::wstring>& sddl, const std::wstring& lock) {
  return sddl && hasExactLock(fromSddl(*sddl).get(), lock);
}

// The stand-in for NTFS.
class KeptSecurity {
 public:
  void set(const fs::path& path, const std::wstring& sddl) { kept_[key(path)] = sddl; }
  std::optional<std::wstring> get(const fs::path& path) const {
    const auto found = kept_.find(key(path));
    return found == kept_.end() ? std::nullopt : std::optional<std::wstring>(found->second);
  }
  std::vector<fs::path> writes;  // in order

  SecurityAccess access() {
    return {
        [this](HANDLE object, const fs::path& path) {
          const auto kept = get(path);
          return kept ? fromSddl(*kept) : readFolderSecurity(object, path);
        },
        [this](HANDLE, const fs::path& path, PSECURITY_DESCRIPTOR descriptor) {
          set(path, tvtest::sddlOf(descriptor));
          writes.push_back(path);
        },
        [this](const fs::path& path, PSECURITY_DESCRIPTOR descriptor) {
          if (!::CreateDirectoryW(path.c_str(), nullptr)) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS)
              return false;
            throw Failure(text::kFolderRights, path);
          }
          if (descriptor)
            set(path, tvtest::sddlOf(descriptor));
          return true;
        },
    };
  }

 private:
  static std::wstring key(fs::path path) { return path.make_preferred().native(); }
  std::map<std::wstring, std::wstring> kept_;
};

class OnWindows : public ::testing::Test {
 public:  // the cases' functions take the fixture
  OnWindows() : platform(windowsLocks(tokenUserSid(openUserToken().get()))) {}

  // A fresh machine for the next case.
  void fresh() {
    dir_ = std::make_unique<TempDir>();
    kept = KeptSecurity();
  }
  fs::path root() const { return dir_->path(); }
  fs::path obs() const { return root() / "obs-studio"; }
  fs::path plugins() const { return obs() / "plugins"; }
  fs::path plugin() const { return plugins() / "tallyvane"; }
  fs::path bin() const { return plugin() / "bin"; }
  fs::path legacy() const { return bin() / "64bit"; }
  fs::path module() const { return plugin() / "tallyvane.dll"; }
  fs::path legacyModule() const { return legacy() / "tallyvane.dll"; }

  void make() { makePluginFolders(root(), platform, access); }
  void check() { checkPluginLocks(root(), platform, access); }
  void undo() { undoPluginFolders(root(), platform, access); }

  // The module copies as Windows Installer leaves them after a fresh install into locked
  // folders: the File-table copy locked by MsiLockPermissionsEx, the duplicate inheriting.
  void installFiles() {
    tvtest::writeFile(module(), "module");
    tvtest::writeFile(legacyModule(), "module");
    kept.set(module(), kLockedFileSddl);
    kept.set(legacyModule(), kInheritedLock);
  }

  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>();
  LockPlatform platform;
  KeptSecurity kept;
  SecurityAccess access = kept.access();  // keeps working on `kept` when a case renews it
};

TEST_F(OnWindows, AFreshMachineGetsTheFoldersLockedFromTheirCreation) {
  make();
  for (const fs::path& folder : {obs(), plugins(), plugin(), bin(), legacy()})
    EXPECT_TRUE(fs::is_directory(folder)) << utf8(folder.native());
  // OBS's folders as anyone makes them; the plugin's own made with the lock, none written later.
  EXPECT_FALSE(kept.get(obs()));
  EXPECT_FALSE(kept.get(plugins()));
  for (const fs::path& folder : {plugin(), bin(), legacy()})
    EXPECT_TRUE(exactly(kept.get(folder), kLockedFolderSddl)) << utf8(folder.native());
  EXPECT_TRUE(kept.writes.empty());

  installFiles();
  check();
  EXPECT_TRUE(exactly(kept.get(module()), kLockedFileSddl));
  EXPECT_TRUE(exactly(kept.get(legacyModule()), kLockedFileSddl));
  EXPECT_EQ(kept.writes, (std::vector<fs::path>{module(), legacyModule()}));
  EXPECT_EQ(tvtest::readFile(module()), "module");
}

// What the package finds where it makes the plugin's folders.
TEST_F(OnWindows, AnExistingFolderIsLockedAgainOnlyWhenTheAdministratorsOrSystemOwnIt) {
  struct Case {
    const char* name;
    std::map<std::string, std::wstring> found;  // relative to plugins: descriptor in SDDL
    std::string refused;                        // empty: made and locked
  };
  const std::wstring user = kUser;
  const Case cases[] = {
      {"the folders of an earlier build, unlocked",
       {{"tallyvane", kStockFolder},
        {"tallyvane/bin", kStockFolder},
        {"tallyvane/bin/64bit", kStockFolder}},
       ""},
      {"only tallyvane, of SYSTEM",
       {{"tallyvane", L"O:SYD:P(A;OICI;FA;;;SY)(A;CI;0x116;;;BU)"}},
       ""},
      {"already locked",
       {{"tallyvane", kLockedFolderSddl}, {"tallyvane/bin", kLockedFolderSddl}},
       ""},
      {"tallyvane made by a user", {{"tallyvane", ownedBy(user, kStockFolder)}}, "tallyvane"},
      {"bin made by a user in an earlier build's folder",
       {{"tallyvane", kStockFolder}, {"tallyvane/bin", L"O:" + user + L"D:P(A;OICI;FA;;;SY)"}},
       "tallyvane/bin"},
      {"64bit of TrustedInstaller",
       {{"tallyvane", kStockFolder},
        {"tallyvane/bin", kStockFolder},
        {"tallyvane/bin/64bit",
         std::wstring(L"O:") + kTrustedInstallerSid + L"D:P(A;OICI;FA;;;SY)"}},
       "tallyvane/bin/64bit"},
      {"tallyvane of the installing user",
       {{"tallyvane", L"O:" + platform.self + L"D:P(A;;FA;;;SY)"}},
       "tallyvane"},
      {"tallyvane of Administrators, Everyone in full control",
       {{"tallyvane", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)"}},
       "tallyvane"},
      {"tallyvane of Administrators, a user may change its rights",
       {{"tallyvane", L"O:BAD:P(A;OICI;FA;;;BA)(A;;WD;;;" + user + L")"}},
       "tallyvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    for (const auto& [relative, sddl] : c.found) {
      fs::create_directories(plugins() / relative);
      kept.set(plugins() / relative, sddl);
    }
    if (c.refused.empty()) {
      ASSERT_NO_THROW(make());
      for (const fs::path& folder : {plugin(), bin(), legacy()})
        EXPECT_TRUE(exactly(kept.get(folder), kLockedFolderSddl)) << utf8(folder.native());
      installFiles();
      EXPECT_NO_THROW(check());
      continue;
    }
    const fs::path refused = (plugins() / c.refused).make_preferred();
    const auto before = kept.get(refused);
    tvtest::expectWideFailure([&] { make(); }, text::kFolderOpenToUsers, refused);
    // Left as it was, and nothing made in it.
    EXPECT_EQ(kept.get(refused), before);
    EXPECT_TRUE(fs::is_empty(refused));
    // What lies above it was locked again, the refused one not written.
    for (const fs::path& written : kept.writes)
      EXPECT_NE(written, refused);
  }
}

TEST_F(OnWindows, OBSsFoldersOfSomeoneElseStopEverything) {
  fs::create_directories(plugins());
  kept.set(plugins(), L"O:" + std::wstring(kUser) + L"D:P(A;OICI;FA;;;SY)");
  tvtest::expectWideFailure([&] { make(); }, text::kFolderOpenToUsers, plugins());
  EXPECT_FALSE(fs::exists(plugin()));
  // Users may delete what the plugins folder holds: they could move a locked folder away.
  fresh();
  fs::create_directories(plugins());
  kept.set(plugins(), L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1301ff;;;BU)");
  tvtest::expectWideFailure([&] { make(); }, text::kFolderOpenToUsers, plugins());
  EXPECT_FALSE(fs::exists(plugin()));
}

TEST_F(OnWindows, SomethingElseThanAFolderStopsTheMaking) {
  fs::create_directories(plugins());
  tvtest::writeFile(plugin(), "a file");
  tvtest::expectWideFailure([&] { make(); }, text::kNotPlainFolder, plugin());
  EXPECT_EQ(tvtest::readFile(plugin()), "a file");
}

// After the files: each folder exactly locked with only the package's entries, each module copy
// there, plain, of SYSTEM or the Administrators, and then locked.
TEST_F(OnWindows, TheLockCheckFindsEverythingThatIsNotExactlyThePackagesOwn) {
  struct Case {
    const char* name;
    std::function<void(OnWindows&)> change;
    const char* text;
    std::function<fs::path(const OnWindows&)> named;
  };
  const Case cases[] = {
      {"a folder no longer locked", [](OnWindows& t) { t.kept.set(t.bin(), kStockFolder); },
       text::kNotLocked, [](const OnWindows& t) { return t.bin(); }},
      {"a folder locked, but owned by SYSTEM",
       [](OnWindows& t) {
         t.kept.set(t.legacy(), L"O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
       },
       text::kNotLocked, [](const OnWindows& t) { return t.legacy(); }},
      {"a file beside the module",
       [](OnWindows& t) { tvtest::writeFile(t.plugin() / "version.dll", "planted"); },
       text::kForeignEntry, [](const OnWindows& t) { return t.plugin() / "version.dll"; }},
      {"a folder beside bin", [](OnWindows& t) { fs::create_directories(t.plugin() / "data"); },
       text::kForeignEntry, [](const OnWindows& t) { return t.plugin() / "data"; }},
      {"a file beside 64bit", [](OnWindows& t) { tvtest::writeFile(t.bin() / "x.dll", "planted"); },
       text::kForeignEntry, [](const OnWindows& t) { return t.bin() / "x.dll"; }},
      {"a file beside the legacy copy",
       [](OnWindows& t) { tvtest::writeFile(t.legacy() / "obs.dll", "planted"); },
       text::kForeignEntry, [](const OnWindows& t) { return t.legacy() / "obs.dll"; }},
      {"the legacy copy missing", [](OnWindows& t) { fs::remove(t.legacyModule()); },
       text::kNotLocked, [](const OnWindows& t) { return t.legacyModule(); }},
      {"the legacy folder missing", [](OnWindows& t) { fs::remove_all(t.legacy()); },
       text::kNotLocked, [](const OnWindows& t) { return t.legacy(); }},
      {"the module of a user",
       [](OnWindows& t) { t.kept.set(t.module(), ownedBy(kUser, kStockFile)); }, text::kNotLocked,
       [](const OnWindows& t) { return t.module(); }},
      {"the module with a second link",
       [](OnWindows& t) {
         ::CreateHardLinkW((t.root() / "elsewhere.dll").c_str(), t.module().c_str(), nullptr);
       },
       text::kNotPlainFile, [](const OnWindows& t) { return t.module(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    make();
    installFiles();
    c.change(*this);
    tvtest::expectWideFailure([&] { check(); }, c.text, c.named(*this));
  }
}

TEST_F(OnWindows, TheLockCheckStopsAtAModuleSomeoneWrites) {
  make();
  installFiles();
  const HANDLE writer = ::CreateFileW(legacyModule().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  tvtest::expectWideFailure([&] { check(); }, text::kFileBusy, legacyModule());
  ::CloseHandle(writer);
  EXPECT_NO_THROW(check());
}

// A reinstall or an upgrade over an earlier build's unlocked folders and module.
TEST_F(OnWindows, AnEarlierBuildsFoldersAndModuleEndLocked) {
  fs::create_directories(legacy());
  for (const fs::path& folder : {plugin(), bin(), legacy()})
    kept.set(folder, kStockFolder);
  tvtest::writeFile(module(), "module");
  tvtest::writeFile(legacyModule(), "module");
  kept.set(module(), kStockFile);
  kept.set(legacyModule(), kStockFile);
  make();
  check();
  for (const fs::path& folder : {plugin(), bin(), legacy()})
    EXPECT_TRUE(exactly(kept.get(folder), kLockedFolderSddl)) << utf8(folder.native());
  EXPECT_TRUE(exactly(kept.get(module()), kLockedFileSddl));
  EXPECT_TRUE(exactly(kept.get(legacyModule()), kLockedFileSddl));
}

TEST_F(OnWindows, TheUndoRemovesTheLockedFoldersLeftEmpty) {
  make();
  undo();
  EXPECT_FALSE(fs::exists(plugin()));
  EXPECT_TRUE(fs::is_directory(plugins()));  // OBS's folders stay

  // A module left in the plugin folder keeps it.
  make();
  tvtest::writeFile(module(), "module");
  undo();
  EXPECT_FALSE(fs::exists(bin()));
  EXPECT_TRUE(fs::exists(module()));

  // A folder that is not locked is not the package's to remove: it and what holds it stay.
  fs::remove(module());
  fs::create_directories(legacy());
  kept.set(legacy(), kStockFolder);
  undo();
  EXPECT_TRUE(fs::is_directory(legacy()));
  EXPECT_TRUE(fs::is_directory(plugin()));
  // Nothing there at all is fine too.
  fs::remove_all(plugin());
  EXPECT_NO_THROW(undo());
}

// The exports through a real session, as Wine runs them: the running account stands for SYSTEM
// and a lock reads back as that account and SYSTEM alone.
class PluginLockActions : public tvtest::ActionCallTest {
 protected:
  void SetUp() override {
    tvtest::ActionCallTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(machine_.ok());
    if (!tvtest::underWine())
      GTEST_SKIP() << "these cases read back Wine's form of the lock";
    ASSERT_TRUE(session_.setProperty(L"CustomActionData", (plugin().native() + L"\\")));
  }
  fs::path plugin() const { return programData_ / "obs-studio" / "plugins" / "tallyvane"; }
  std::vector<fs::path> own() const {
    return {plugin(), plugin() / "bin", plugin() / "bin" / "64bit"};
  }
  std::vector<fs::path> modules() const {
    return {plugin() / "tallyvane.dll", plugin() / "bin" / "64bit" / "tallyvane.dll"};
  }

  const LockPlatform wine = wineLocks(tvtest::processUserSid());
  TempDir programData_;
  PrivateMachine machine_{programData_.path()};
};

TEST_F(PluginLockActions, TheFoldersAreMadeLockedAndTheModulesLockedAfter) {
  EXPECT_EQ(call("MakePluginFolders"), 0u);
  EXPECT_TRUE(errors.empty());
  for (const fs::path& folder : own())
    EXPECT_EQ(utf8(tvtest::sddlOf(folder)), utf8(wine.lockedFolder)) << utf8(folder.native());
  for (const fs::path& module : modules())
    tvtest::writeFile(module, "module");
  EXPECT_EQ(call("CheckPluginLocks"), 0u);
  EXPECT_TRUE(errors.empty());
  for (const fs::path& module : modules())
    EXPECT_EQ(utf8(tvtest::sddlOf(module)), utf8(wine.lockedFile)) << utf8(module.native());
  // Again over what is there: nothing changes.
  EXPECT_EQ(call("MakePluginFolders"), 0u);
  EXPECT_TRUE(errors.empty()) << utf8(errors.empty() ? L"" : errors[0]);
  EXPECT_EQ(call("CheckPluginLocks"), 0u);
  EXPECT_TRUE(errors.empty()) << utf8(errors.empty() ? L"" : errors[0]);
}

TEST_F(PluginLockActions, FoldersThatThePackageMadeUnlockedAreLockedAgain) {
  for (const fs::path& folder : own())
    fs::create_directories(folder);
  ASSERT_NE(utf8(tvtest::sddlOf(plugin())), utf8(wine.lockedFolder));  // Everyone reads it
  EXPECT_EQ(call("MakePluginFolders"), 0u);
  for (const fs::path& folder : own())
    EXPECT_EQ(utf8(tvtest::sddlOf(folder)), utf8(wine.lockedFolder)) << utf8(folder.native());
}

TEST_F(PluginLockActions, AFolderOfAnotherAccountIsRefusedAndNothingIsMadeInIt) {
  fs::create_directories(plugin());
  ASSERT_TRUE(tvtest::giveToAnotherAccount(plugin()));
  ASSERT_EQ(tvtest::sddlOf(plugin()).rfind(L"O:AN", 0), 0u) << utf8(tvtest::sddlOf(plugin()));
  expectRefused("MakePluginFolders", text::kFolderOpenToUsers, plugin());
  EXPECT_TRUE(fs::is_empty(plugin()));
  EXPECT_EQ(tvtest::sddlOf(plugin()).rfind(L"O:AN", 0), 0u);
  // Its rollback leaves it as it is.
  EXPECT_EQ(call("UndoPluginFolders"), 0u);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(fs::is_directory(plugin()));
}

TEST_F(PluginLockActions, TheLockCheckRefusesWhatThePackageDidNotPutThere) {
  ASSERT_EQ(call("MakePluginFolders"), 0u);
  for (const fs::path& module : modules())
    tvtest::writeFile(module, "module");
  tvtest::writeFile(plugin() / "bin" / "64bit" / "obs.dll", "planted");
  expectRefused("CheckPluginLocks", text::kForeignEntry, plugin() / "bin" / "64bit" / "obs.dll");
  fs::remove(plugin() / "bin" / "64bit" / "obs.dll");
  // A module copy of another account.
  ASSERT_TRUE(tvtest::giveToAnotherAccount(modules()[1]));
  expectRefused("CheckPluginLocks", text::kNotLocked, modules()[1]);
}

TEST_F(PluginLockActions, TheUndoRemovesOnlyTheLockedFoldersLeftEmpty) {
  ASSERT_EQ(call("MakePluginFolders"), 0u);
  tvtest::writeFile(plugin() / "tallyvane.dll", "module");
  EXPECT_EQ(call("UndoPluginFolders"), 0u);
  EXPECT_FALSE(fs::exists(plugin() / "bin"));
  EXPECT_TRUE(fs::exists(plugin() / "tallyvane.dll"));
  fs::remove(plugin() / "tallyvane.dll");
  EXPECT_EQ(call("UndoPluginFolders"), 0u);
  EXPECT_FALSE(fs::exists(plugin()));
  EXPECT_TRUE(errors.empty());
}

// The folder comes from the package, and must be the one the checks judge.
TEST_F(PluginLockActions, EachActionNeedsThePluginFolderOfThisMachine) {
  const std::wstring elsewhere = (programData_ / "elsewhere" / "tallyvane").native();
  for (const std::wstring& data : {std::wstring(), elsewhere, plugin().parent_path().native()}) {
    SCOPED_TRACE(utf8(data));
    ASSERT_TRUE(session_.setProperty(L"CustomActionData", data));
    expectRefused("MakePluginFolders", text::kNoPluginFolder);
    expectRefused("CheckPluginLocks", text::kNoPluginFolder);
    EXPECT_EQ(call("UndoPluginFolders"), 0u);  // a rollback never fails
    EXPECT_TRUE(errors.empty());
  }
  EXPECT_FALSE(fs::exists(programData_ / "obs-studio"));
  // Without the final separator, in other letter case: the same folder.
  std::wstring upper = plugin().native();
  for (wchar_t& c : upper)
    c = static_cast<wchar_t>(::towupper(c));
  ASSERT_TRUE(session_.setProperty(L"CustomActionData", upper));
  EXPECT_EQ(call("MakePluginFolders"), 0u);
  EXPECT_TRUE(fs::is_directory(plugin() / "bin" / "64bit"));
}

}  // namespace
}  // namespace actions
