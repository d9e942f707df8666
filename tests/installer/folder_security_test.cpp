// Who can change the folders on the way to the module: the decisions on descriptors written in
// SDDL (who may change a folder, which existing plugin folder is locked again, what counts as
// exactly locked), the locks the built package and actions.dll carry, and the folder chain read
// and judged. Wine keeps no owner or DACL that a program sets on a file (every folder reads as
// owned by the Wine user, with SYSTEM and that user in full control and Everyone reading), so a
// foreign descriptor reaches the chain's check through its reader.

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>
#include <sddl.h>
// clang-format on

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "installer/actions/folder_security.h"
#include "installer/actions/plugin_folders.h"
#include "installer/actions/profile_restore.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/wide_failure.h"
#include "tests/support/temp_dir.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using Reason = FolderVerdict::Reason;
using tvtest::TempDir;
using tvtest::utf8;

// Feeds security descriptors built from SDDL text to the functions that judge and compare them,
// and checks the verdicts case by case. fromSddl turns the text into a descriptor, and describe
// turns a verdict into one line, so expected and actual verdicts are compared as text. Later tests
// move on to the locks stored in the built package, then to real folders in a temporary directory.
// There checkPluginFolders gets its descriptors through a reader callback, which can return a
// made-up descriptor for a chosen folder.
constexpr wchar_t kUser[] = L"S-1-5-21-1-2-3-1001";
// The SDDL texts below write this account and the next two as BU, AU and WD, but a verdict names
// an account by its SID string, so the expectations need the long form.
constexpr wchar_t kUsers[] = L"S-1-5-32-545";
constexpr wchar_t kAuthenticatedUsers[] = L"S-1-5-11";
constexpr wchar_t kEveryone[] = L"S-1-1-0";

// What the package locks its folders and its module with.
constexpr wchar_t kLockedFolder[] =
    L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The same accounts and rights as the folder lock, without OICI, because a file has nothing below
// it to pass entries on to.
constexpr wchar_t kLockedFile[] = L"O:BAG:SYD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";
// A folder an administrator made under a stock ProgramData without rights of its own: everything
// inherited, Users' "create files / create folders" (CI 0x116) included, CREATOR OWNER
// inherit-only.
const std::wstring kStockDacl =
    L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;FA;;;CO)(A;OICIID;0x1200a9;;;BU)"
    L"(A;CIID;0x116;;;BU)";
const std::wstring kStockChild = L"O:BA" + kStockDacl;

// Declared ahead because fromSddl and withNullDacl call each other. The recursion ends after one
// round: withNullDacl is handed the text with its NO_ACCESS_CONTROL ending cut off.
SecurityDescriptor fromSddl(const std::wstring& sddl);

// Windows reads "D:NO_ACCESS_CONTROL" as a NULL DACL, Wine as an empty one: the NULL DACL is made
// here, with the owner of the rest of the text.
SecurityDescriptor withNullDacl(const std::wstring& ownerSddl) {
  // Has to stay alive until the self-relative copy is made, because owner points into this
  // descriptor's memory and the absolute descriptor stores only that pointer.
  const SecurityDescriptor owned = fromSddl(ownerSddl);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!owned || !::GetSecurityDescriptorOwner(owned.get(), &owner, &defaulted))
    return {};
  SECURITY_DESCRIPTOR absolute{};
  DWORD size = 0;
  // A DACL marked present with a null pointer is a NULL DACL, which grants everyone full access.
  // Passing FALSE as the first flag would give a descriptor without a DACL instead, a different
  // case that HasExactLock covers with "O:BA".
  if (!::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&absolute, owner, FALSE) ||
      !::SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE))
    return {};
  ::MakeSelfRelativeSD(&absolute, nullptr, &size);  // asks for the size
  // The call above is meant to fail, as it has no buffer, and to leave the needed size behind. A
  // size still at 0 means it failed for some other reason.
  if (size == 0)
    return {};
  // Taken from LocalAlloc like the descriptor that the SDDL conversion in fromSddl allocates, so
  // that one SecurityDescriptor type can own either of them.
  SecurityDescriptor relative(::LocalAlloc(LPTR, size));
  if (!relative || !::MakeSelfRelativeSD(&absolute, relative.get(), &size))
    return {};
  return relative;
}

// Returns an empty SecurityDescriptor when the text does not parse, so the table loops assert on
// the result before they judge it. Text ending in D:NO_ACCESS_CONTROL takes the other route:
// "O:BAD:NO_ACCESS_CONTROL" is cut to "O:BA", and withNullDacl builds the rest.
SecurityDescriptor fromSddl(const std::wstring& sddl) {
  const std::wstring noAccessControl = L"D:NO_ACCESS_CONTROL";
  if (sddl.ends_with(noAccessControl))
    return withNullDacl(sddl.substr(0, sddl.size() - noAccessControl.size()));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    return {};
  return SecurityDescriptor(descriptor);
}

// Writes a verdict as reason, account and rights, for example "ForeignRights S-1-5-32-545 0x2", so
// a failed comparison shows all three at once. The names are picked by the numeric value of the
// reason, so the array has to keep the order of the enumerators in FolderVerdict::Reason.
std::string describe(const FolderVerdict& verdict) {
  static const char* const names[] = {"Safe", "Unreadable", "NoDacl", "ForeignOwner",
                                      "ForeignRights"};
  // Enough for the longest text: 0x, eight hex digits of a 32-bit mask and the closing zero take
  // 11 characters.
  char rights[16];
  snprintf(rights, sizeof rights, "0x%lx", static_cast<unsigned long>(verdict.rights));
  return std::string(names[static_cast<int>(verdict.reason)]) + " " + utf8(verdict.account) + " " +
         rights;
}

// Account and rights have defaults, so a case that expects Safe or NoDacl names the reason alone,
// and the comparison then also requires an empty account and no rights in the verdict.
struct Expected {
  Reason reason;
  std::wstring account = {};
  ACCESS_MASK rights = 0;
};
// Turns an expectation into a real FolderVerdict, so that both sides of a comparison go through
// the same describe.
FolderVerdict verdict(const Expected& expected) {
  FolderVerdict v;
  v.reason = expected.reason;
  v.account = expected.account;
  v.rights = expected.rights;
  return v;
}
const Expected kSafe{Reason::Safe};

TEST(JudgeFolder, TheOwnerAndTheEntriesThatApplyDecide) {
  const std::wstring user = kUser;
  // Each descriptor carries two expectations because the place decides which rights count. The
  // right to add files matters in the plugin's own folder but not in obs-studio or plugins, while
  // rights to delete the folder, remove what it holds, change its rights or take its ownership
  // matter in both.
  struct Case {
    const char* name;
    std::wstring sddl;
    std::wstring self;  // the account running the check
    Expected own;       // as the plugin's own folder
    Expected above;     // as obs-studio or plugins
  };
  // The expected rights are the part of the entry's mask that counts for the place, not the whole
  // mask. Authenticated Users hold 0x1301bf in one case: as the plugin's own folder 0x10116 of it
  // is reported, and above it only DELETE, 0x10000. Entries that are inherit-only or deny access
  // do not count against a folder. A NULL DACL is refused because it grants everything to
  // everyone, whereas an empty one grants nothing and passes.
  const Case cases[] = {
      {"the package's own lock", kLockedFolder, L"", kSafe, kSafe},
      {"the package's lock of the module file", kLockedFile, L"", kSafe, kSafe},
      {"owned by a user",
       L"O:" + user + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       L"",
       {Reason::ForeignOwner, kUser},
       {Reason::ForeignOwner, kUser}},
      {"Users may create files in it",
       L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x2;;;BU)",
       L"",
       {Reason::ForeignRights, kUsers, FILE_ADD_FILE},
       kSafe},
      {"Users may remove what it holds",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;;0x40;;;BU)",
       L"",
       {Reason::ForeignRights, kUsers, FILE_DELETE_CHILD},
       {Reason::ForeignRights, kUsers, FILE_DELETE_CHILD}},
      {"Users hold GENERIC_WRITE",
       L"O:SYD:P(A;;FA;;;SY)(A;;GW;;;BU)",
       L"",
       {Reason::ForeignRights, kUsers, GENERIC_WRITE},
       kSafe},
      {"Authenticated Users may modify it",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)",
       L"",
       {Reason::ForeignRights, kAuthenticatedUsers, 0x10116},
       {Reason::ForeignRights, kAuthenticatedUsers, DELETE}},
      {"Everyone holds GENERIC_ALL",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;;GA;;;WD)",
       L"",
       {Reason::ForeignRights, kEveryone, GENERIC_ALL},
       {Reason::ForeignRights, kEveryone, GENERIC_ALL}},
      {"a user may delete it",
       L"O:BAD:P(A;;FA;;;BA)(A;;SD;;;" + user + L")",
       L"",
       {Reason::ForeignRights, kUser, DELETE},
       {Reason::ForeignRights, kUser, DELETE}},
      {"a user may change its rights",
       L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;" + user + L")",
       L"",
       {Reason::ForeignRights, kUser, WRITE_DAC},
       {Reason::ForeignRights, kUser, WRITE_DAC}},
      {"a user may take it over",
       L"O:BAD:P(A;;FA;;;BA)(A;;WO;;;" + user + L")",
       L"",
       {Reason::ForeignRights, kUser, WRITE_OWNER},
       {Reason::ForeignRights, kUser, WRITE_OWNER}},
      {"a user holds full control",
       L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;" + user + L")",
       L"",
       {Reason::ForeignRights, kUser, FILE_ALL_ACCESS & kChangeRights},
       {Reason::ForeignRights, kUser, FILE_ALL_ACCESS & kTakeOverRights}},
      {"a NULL DACL", L"O:BAD:NO_ACCESS_CONTROL", L"", {Reason::NoDacl}, {Reason::NoDacl}},
      {"an empty DACL", L"O:BAD:P", L"", kSafe, kSafe},
      {"write entries for what is created below only",
       L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)(A;OICIIO;FA;;;CO)", L"", kSafe,
       kSafe},
      {"a deny entry", L"O:BAD:P(D;OICI;FA;;;BU)(A;OICI;FA;;;BA)", L"", kSafe, kSafe},
      {"made by an administrator under a stock ProgramData",
       kStockChild,
       L"",
       {Reason::ForeignRights, kUsers, 0x116},
       kSafe},
      {"the same made by a user, who owns it",
       L"O:" + user + kStockDacl,
       L"",
       {Reason::ForeignOwner, kUser},
       {Reason::ForeignOwner, kUser}},
      {"CREATOR OWNER applying to an administrators' folder", L"O:BAD:P(A;;FA;;;CO)", L"", kSafe,
       kSafe},
      {"OWNER RIGHTS of a folder owned by SYSTEM", L"O:SYD:P(A;;FA;;;S-1-3-4)", L"", kSafe, kSafe},
      {"CREATOR GROUP applying",
       L"O:BAD:P(A;;FA;;;S-1-3-1)",
       L"",
       {Reason::ForeignRights, L"S-1-3-1", FILE_ALL_ACCESS & kChangeRights},
       {Reason::ForeignRights, L"S-1-3-1", FILE_ALL_ACCESS & kTakeOverRights}},
      {"owned by TrustedInstaller",
       std::wstring(L"O:") + kTrustedInstallerSid + L"D:P(A;OICI;FA;;;" + kTrustedInstallerSid +
           L")(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
       L"", kSafe, kSafe},
      {"owned by the account running the check",
       L"O:" + user + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")(A;OICI;0x1200a9;;;WD)", user,
       kSafe, kSafe},
      {"the account running the check is another one",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")",
       L"S-1-5-21-1-2-3-1002",
       {Reason::ForeignRights, kUser, FILE_ALL_ACCESS & kChangeRights},
       {Reason::ForeignRights, kUser, FILE_ALL_ACCESS & kTakeOverRights}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SecurityDescriptor descriptor = fromSddl(c.sddl);
    ASSERT_TRUE(descriptor) << utf8(c.sddl);
    // The account in c.self is accepted as owner and as holder of rights. With an empty self, or
    // with another account's SID, a user's full control is reported as foreign.
    EXPECT_EQ(describe(judgeFolder(descriptor.get(), FolderPlace::Own, c.self)),
              describe(verdict(c.own)));
    EXPECT_EQ(describe(judgeFolder(descriptor.get(), FolderPlace::Above, c.self)),
              describe(verdict(c.above)));
  }
}

// An existing folder of the plugin's own, met where the package makes it: locked again, or
// refused. Windows' accounts (SYSTEM stands for itself), and Wine's (the running account stands
// for SYSTEM).
TEST(JudgeExistingOwnFolder, OnlyAFolderOfTheAdministratorsOrSystemThatNobodyElseCanTakeOver) {
  const std::wstring user = kUser;
  const std::wstring trustedInstaller = kTrustedInstallerSid;
  struct Case {
    const char* name;
    std::wstring sddl;
    // Decides whether a folder owned by a user passes. With kSystemSid such a folder is a
    // ForeignOwner, and with the user's own SID here the same owner is accepted.
    std::wstring system;  // the account standing for SYSTEM
    Expected verdict;
  };
  // This rule differs from judgeFolder in two ways. The Users entry 0x116 of kStockChild is
  // tolerated, since it holds none of DELETE, WRITE_DAC and WRITE_OWNER and the folder is about to
  // be locked again. TrustedInstaller, on the other hand, is accepted as owner by judgeFolder but
  // refused here.
  const Case cases[] = {
      {"already locked", kLockedFolder, kSystemSid, kSafe},
      {"made unlocked by an earlier build, as Administrators, under a stock ProgramData",
       kStockChild, kSystemSid, kSafe},
      {"owned by SYSTEM, Users may add files", L"O:SYD:P(A;OICI;FA;;;SY)(A;CI;0x116;;;BU)",
       kSystemSid, kSafe},
      {"owned by Administrators, Users may modify what it holds only",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)", kSystemSid, kSafe},
      {"owned by a user", L"O:" + user + kStockDacl, kSystemSid, {Reason::ForeignOwner, kUser}},
      {"owned by a user who granted Administrators everything",
       L"O:" + user + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       kSystemSid,
       {Reason::ForeignOwner, kUser}},
      {"owned by TrustedInstaller",
       L"O:" + trustedInstaller + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       kSystemSid,
       {Reason::ForeignOwner, kTrustedInstallerSid}},
      {"owned by Administrators, Everyone in full control",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)",
       kSystemSid,
       {Reason::ForeignRights, kEveryone, FILE_ALL_ACCESS & kTakeOverRights}},
      {"owned by Administrators, a user may delete it",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;;SD;;;" + user + L")",
       kSystemSid,
       {Reason::ForeignRights, kUser, DELETE}},
      {"owned by Administrators, a user may change its rights",
       L"O:BAD:P(A;OICI;FA;;;BA)(A;;WD;;;" + user + L")",
       kSystemSid,
       {Reason::ForeignRights, kUser, WRITE_DAC}},
      {"owned by SYSTEM with a NULL DACL", L"O:SYD:NO_ACCESS_CONTROL", kSystemSid,
       {Reason::NoDacl}},
      {"owned by the installing user on Windows",
       L"O:" + user + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")",
       kSystemSid,
       {Reason::ForeignOwner, kUser}},
      {"owned by the account that stands for SYSTEM under Wine",
       L"O:" + user + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")(A;OICI;0x1200a9;;;WD)", user,
       kSafe},
      {"a folder of another Unix account under Wine",
       L"O:AND:(A;OICI;FA;;;SY)(A;OICI;FA;;;AN)(A;OICI;0x1200a9;;;WD)",
       user,
       {Reason::ForeignOwner, L"S-1-5-7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SecurityDescriptor descriptor = fromSddl(c.sddl);
    ASSERT_TRUE(descriptor) << utf8(c.sddl);
    EXPECT_EQ(describe(judgeExistingOwnFolder(descriptor.get(), c.system)),
              describe(verdict(c.verdict)));
  }
  // Kept out of the table because the loop asserts that each descriptor exists. A null descriptor
  // has to give a verdict that is not Safe.
  EXPECT_EQ(judgeExistingOwnFolder(nullptr, kSystemSid).reason, Reason::Unreadable);
}

// Compares against one lock text and varies one property at a time, so a failing case points to
// the property that hasExactLock wrongly ignores or wrongly compares.
TEST(HasExactLock, TheSameOwnerProtectionAndEntriesInTheSameOrder) {
  const std::wstring locked = kLockedFolder;
  struct Case {
    const char* name;
    std::wstring sddl;
    bool exact;
  };
  // The group and the auto-inherited mark may differ, but owner, protection, number and order of
  // entries, their type, inheritance flags and mask may not. A mask has to match bit for bit:
  // 0x1200ab is 0x1200a9 plus 0x2, the right to add files, and is already a mismatch. An extra
  // entry fails even when it grants only the 0x1200a9 that Users have.
  const Case cases[] = {
      {"the lock itself", locked, true},
      {"without the group, which is not compared",
       L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true},
      {"protected without auto-inheritance",
       L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true},
      {"owned by SYSTEM", L"O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
       false},
      {"owned by a user",
       std::wstring(L"O:") + kUser + L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
       false},
      {"inheriting from above", L"O:BAD:AI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
       false},
      {"the entries inherited",
       L"O:BAD:PAI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)", false},
      {"passed on to folders only", L"O:BAD:PAI(A;CI;FA;;;SY)(A;CI;FA;;;BA)(A;CI;0x1200a9;;;BU)",
       false},
      {"in another order", L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
       false},
      {"Users may also add files",
       L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200ab;;;BU)", false},
      {"an entry more",
       L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;WD)",
       false},
      {"an entry less", L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
      {"the entry of Users denying", L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(D;OICI;0x1200a9;;;BU)",
       false},
      {"the module file's lock", kLockedFile, false},
      {"a NULL DACL", L"O:BAD:NO_ACCESS_CONTROL", false},
      {"no DACL", L"O:BA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SecurityDescriptor descriptor = fromSddl(c.sddl);
    ASSERT_TRUE(descriptor) << utf8(c.sddl);
    EXPECT_EQ(hasExactLock(descriptor.get(), locked), c.exact);
  }
  // Both sides come from the same text and lack an owner, yet the answer has to be false: two
  // missing owners do not count as equal.
  const SecurityDescriptor noOwner = fromSddl(L"D:PAI(A;OICI;FA;;;SY)");
  EXPECT_FALSE(hasExactLock(noOwner.get(), L"D:PAI(A;OICI;FA;;;SY)"));
  EXPECT_FALSE(hasExactLock(nullptr, locked));
  // A lock text that does not parse gives false, not an exception. The temporary descriptor lives
  // until the call has returned, so the pointer taken from it stays valid.
  EXPECT_FALSE(hasExactLock(fromSddl(locked).get(), L"not SDDL"));
}

// How a lock reads back: as set on Windows; under Wine, which draws a file's owner and DACL from
// its Unix mode, as the running account and SYSTEM alone.
TEST(LockPlatforms, WindowsKeepsTheLockWineShowsItsOwnForm) {
  // The user passed in becomes self only. The account standing for SYSTEM stays S-1-5-18, and the
  // locks do not depend on the user at all.
  const LockPlatform windows = windowsLocks(kUser);
  EXPECT_EQ(windows.self, kUser);
  EXPECT_EQ(windows.system, L"S-1-5-18");
  EXPECT_EQ(windows.lockedFolder, kLockedFolder);
  EXPECT_EQ(windows.lockedFile, kLockedFile);
  // The test spells out the locks itself and holds the constants of the code against them, so
  // changing a lock means changing both places on purpose.
  EXPECT_EQ(std::wstring(kLockedFolderSddl), kLockedFolder);
  EXPECT_EQ(std::wstring(kLockedFileSddl), kLockedFile);

  const LockPlatform wine = wineLocks(kUser);
  EXPECT_EQ(wine.self, kUser);
  EXPECT_EQ(wine.system, kUser);
  EXPECT_EQ(wine.lockedFolder,
            std::wstring(L"O:") + kUser + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + kUser + L")");
  EXPECT_EQ(wine.lockedFile,
            std::wstring(L"O:") + kUser + L"D:(A;;FA;;;SY)(A;;FA;;;" + kUser + L")");
}

TEST(JudgeFolder, ADescriptorWithoutOwnerIsNotJudgedSafe) {
  // The only entry gives SYSTEM full control, which on its own would be no reason to refuse. The
  // missing owner alone has to make the verdict Unreadable.
  const SecurityDescriptor descriptor = fromSddl(L"D:P(A;;FA;;;SY)");
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(judgeFolder(descriptor.get(), FolderPlace::Own, L"").reason, Reason::Unreadable);
  EXPECT_EQ(judgeFolder(nullptr, FolderPlace::Above, L"").reason, Reason::Unreadable);
}

// Every lock of the built package parses, is owned by Administrators, inherits nothing, and
// gives exactly SYSTEM and Administrators full control and Users read and execute, passed on
// to what a folder holds.
TEST(PackageLocks, EveryLockOfThePackageIsSafe) {
  MSIHANDLE database = 0, view = 0;
  // Opened read-only, so the test cannot alter the package it examines.
  ASSERT_EQ(::MsiOpenDatabaseW(TALLYVANE_PACKAGE, MSIDBOPEN_READONLY, &database), 0u);
  ASSERT_EQ(
      ::MsiDatabaseOpenViewW(
          database, L"SELECT `LockObject`, `Table`, `SDDLText` FROM `MsiLockPermissionsEx`", &view),
      0u);
  ASSERT_EQ(::MsiViewExecute(view, 0), 0u);
  std::map<std::wstring, std::wstring> locked;  // object -> table
  // A fetch that fails ends the loop just as the end of the rows does. The comparison of the
  // collected map after the loop is what notices rows that were not reached.
  for (MSIHANDLE record = 0; ::MsiViewFetch(view, &record) == ERROR_SUCCESS;) {
    std::wstring cells[3];
    // Record fields count from 1 and the array from 0, hence the shift by one when a cell is
    // stored.
    for (UINT field = 1; field <= 3; ++field) {
      wchar_t text[512] = {};
      // The call overwrites this with the length of the text, so it is set anew for each field.
      // Text that does not fit into 512 characters returns an error and fails the expectation.
      DWORD length = 512;
      EXPECT_EQ(::MsiRecordGetStringW(record, field, text, &length), 0u);
      cells[field - 1] = text;
    }
    ::MsiCloseHandle(record);
    SCOPED_TRACE(utf8(cells[0]));
    locked[cells[0]] = cells[1];
    // actions.dll makes and checks the same locks.
    EXPECT_EQ(cells[2], cells[1] == L"CreateFolder" ? kLockedFolderSddl : kLockedFileSddl);
    const SecurityDescriptor descriptor = fromSddl(cells[2]);
    ASSERT_TRUE(descriptor) << utf8(cells[2]);
    // Judged as the plugin's own folder, the place where the right to create files counts as well,
    // and with no extra account accepted.
    EXPECT_TRUE(judgeFolder(descriptor.get(), FolderPlace::Own, L"").safe());

    PSID owner = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted));
    ASSERT_TRUE(::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    // Without this flag, entries inherited from the parent would be added to the lock, such as the
    // Users entry 0x116 of a stock ProgramData.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted));
    // Both are needed before AceCount is read: the call also succeeds for a descriptor without a
    // DACL, and for a NULL DACL it reports present with a null pointer.
    ASSERT_TRUE(present && dacl);
    ASSERT_EQ(dacl->AceCount, 3u);
    // The flags are compared as a whole below, so an entry marked as inherited or inherit-only
    // fails too, not just one that lacks a flag.
    const BYTE flags = cells[1] == L"CreateFolder" ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    // Listed in the order the entries must have, because the loop pairs them by index. The mask
    // for Users is the 0x1200a9 of the SDDL text: FILE_GENERIC_READ is 0x120089,
    // FILE_GENERIC_EXECUTE is 0x1200a0, and together they give 0x1200a9.
    const struct {
      WELL_KNOWN_SID_TYPE sid;
      ACCESS_MASK mask;
    } entries[] = {{WinLocalSystemSid, FILE_ALL_ACCESS},
                   {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                   {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
    for (DWORD i = 0; i < 3; ++i) {
      void* entry = nullptr;
      ASSERT_TRUE(::GetAce(dacl, i, &entry));
      const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
      EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
      EXPECT_EQ(ace->Header.AceFlags, flags);
      EXPECT_EQ(ace->Mask, entries[i].mask);
      // The SID is stored inside the entry and begins at SidStart, so the address of that field is
      // the SID. The cast is needed because the function takes a pointer to non-const.
      EXPECT_TRUE(::IsWellKnownSid(const_cast<DWORD*>(&ace->SidStart), entries[i].sid));
    }
  }
  ::MsiCloseHandle(view);
  ::MsiCloseHandle(database);
  // Compares the complete set, so a lock dropped from the package fails here, and so does a new
  // one until it is added to this list.
  EXPECT_EQ(locked, (std::map<std::wstring, std::wstring>{{L"PluginFolder", L"CreateFolder"},
                                                          {L"BinFolder", L"CreateFolder"},
                                                          {L"LegacyFolder", L"CreateFolder"},
                                                          {L"PluginBinary", L"File"}}));
}

TEST(PluginFolders, TheHeldFolderIsReadAsWindowsReportsIt) {
  TempDir dir;
  const fs::path folder = dir / "obs-studio";
  fs::create_directories(folder);
  // A directory can be opened only with FILE_FLAG_BACKUP_SEMANTICS, and READ_CONTROL is the right
  // needed to read owner and DACL. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not its
  // target.
  const HANDLE handle = ::CreateFileW(
      folder.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // Read through the handle here and by path below. For the same folder the two must agree.
  const SecurityDescriptor read = readFolderSecurity(handle, folder);
  ::CloseHandle(handle);
  PSECURITY_DESCRIPTOR named = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, nullptr, nullptr, &named),
            0u);
  // Takes over the memory that GetNamedSecurityInfoW allocated, so it is released when the test
  // ends.
  const SecurityDescriptor expected(named);
  // Writes only owner and DACL as text, the two parts requested above, so a different memory
  // layout of the two descriptors does not matter.
  const auto sddl = [](PSECURITY_DESCRIPTOR descriptor) {
    LPWSTR text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
        nullptr);
    const std::string result = text ? utf8(text) : "";
    ::LocalFree(text);
    return result;
  };
  // A failed conversion gives an empty string, and two empty strings would satisfy the comparison
  // that follows.
  EXPECT_NE(sddl(read.get()), "");
  EXPECT_EQ(sddl(read.get()), sddl(expected.get()));
  // A handle without READ_CONTROL cannot be read.
  const HANDLE bare =
      ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // The handle is valid but lacks the right to read the descriptor. That must end in a failure
  // naming the folder, not in an empty descriptor handed on to the judging.
  tvtest::expectWideFailure([&] { readFolderSecurity(bare, folder); }, text::kFolderRights, folder);
  ::CloseHandle(bare);
}

// The chain judged folder by folder: `foreign` replaces the descriptor of the folders it names.
// The folders the test makes read as owned by the Wine user, who runs the check and, as under
// Wine, stands for SYSTEM.
TEST(PluginFolders, TheFirstFolderSomeoneElseCanChangeStopsTheCheck) {
  // Taken from the token of the running process, because the folders made by the test are owned by
  // this account and their real descriptors have to pass.
  const std::wstring self = tokenUserSid(openUserToken().get());
  const LockPlatform platform = wineLocks(self);
  const std::wstring userOwned = std::wstring(L"O:") + kUser + L"D:P(A;OICI;FA;;;SY)";
  struct Case {
    const char* name;
    std::vector<fs::path> existing;            // made below ProgramData
    std::map<fs::path, std::wstring> foreign;  // descriptors in SDDL, by relative path
    fs::path refused;                          // empty: passes
  };
  const fs::path obs = "obs-studio";
  const fs::path plugins = obs / "plugins";
  const fs::path own = plugins / "tallyvane";
  const fs::path legacy = own / "bin" / "64bit";
  // create_directories makes the parents too, so naming legacy creates the whole chain. A foreign
  // descriptor for a folder that does not exist has no effect, since the reader is not called for
  // it. obs-studio and plugins are judged as folders above the plugin, while the three from
  // tallyvane down follow the rule for existing own folders. That is why kStockChild passes for
  // both groups, but TrustedInstaller as owner of tallyvane does not.
  const Case cases[] = {
      {"nothing there yet", {}, {}, {}},
      {"the whole chain as this account made it", {legacy}, {}, {}},
      {"obs-studio owned by a user", {plugins}, {{obs, userOwned}}, obs},
      {"plugins owned by a user", {plugins}, {{plugins, userOwned}}, plugins},
      {"tallyvane owned by a user", {own}, {{own, userOwned}}, own},
      {"bin\\64bit owned by a user", {legacy}, {{legacy, userOwned}}, legacy},
      {"the first of two", {legacy}, {{plugins, userOwned}, {own / "bin", userOwned}}, plugins},
      {"a foreign folder not made yet", {plugins}, {{own, userOwned}}, {}},
      {"obs-studio and plugins as a stock ProgramData makes them, the plugin locked",
       {legacy},
       {{obs, kStockChild},
        {plugins, kStockChild},
        {own, kLockedFolder},
        {own / "bin", kLockedFolder},
        {legacy, kLockedFolder}},
       {}},
      // Made by an earlier build as Administrators: the package locks it again.
      {"tallyvane as a stock ProgramData makes it", {legacy}, {{own, kStockChild}}, {}},
      {"the plugin's folders as an earlier build left them",
       {legacy},
       {{own, kStockChild}, {own / "bin", kStockChild}, {legacy, kStockChild}},
       {}},
      {"tallyvane owned by SYSTEM", {own}, {{own, L"O:SYD:P(A;OICI;FA;;;SY)"}}, {}},
      {"tallyvane owned by TrustedInstaller",
       {own},
       {{own, std::wstring(L"O:") + kTrustedInstallerSid + L"D:P(A;OICI;FA;;;SY)"}},
       own},
      {"64bit of Administrators, Everyone may delete it",
       {legacy},
       {{legacy, L"O:BAD:P(A;OICI;FA;;;BA)(A;;SD;;;WD)"}},
       legacy},
      {"bin with a NULL DACL", {legacy}, {{own / "bin", L"O:BAD:NO_ACCESS_CONTROL"}}, own / "bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so folders made for one case do not lengthen the chain of
    // the next.
    TempDir programData;
    for (const fs::path& folder : c.existing)
      fs::create_directories(programData / folder);
    std::vector<fs::path> read;
    const FolderSecurityReader reader = [&](HANDLE folder, const fs::path& path) {
      // Notes the call before any descriptor is chosen, so folders with a made-up descriptor are
      // recorded as well as those read for real.
      read.push_back(path);
      for (const auto& [relative, sddl] : c.foreign) {
        if (path == programData / relative)
          return fromSddl(sddl);
      }
      // Folders without a made-up descriptor get their real one, so the opening of the folder and
      // readFolderSecurity are exercised along with the verdicts.
      return readFolderSecurity(folder, path);
    };
    if (c.refused.empty()) {
      EXPECT_NO_THROW(checkPluginFolders(programData.path(), platform, reader));
    } else {
      tvtest::expectWideFailure([&] { checkPluginFolders(programData.path(), platform, reader); },
                                text::kFolderOpenToUsers, programData / c.refused);
    }
    // Read from obs-studio down, each existing folder once, nothing above ProgramData's children.
    std::vector<fs::path> expected;
    // Rebuilds the list of reads the check should have made: it ends before the first missing
    // folder and right after the refused one. In "the first of two" it holds obs-studio and
    // plugins, and the foreign bin further down must not be read at all. With nothing there yet,
    // it stays empty.
    for (const fs::path& folder : {obs, plugins, own, own / "bin", legacy}) {
      if (!fs::exists(programData / folder))
        break;
      expected.push_back(programData / folder);
      if (!c.refused.empty() && folder == c.refused)
        break;
    }
    // Order and repetition count in this comparison, so reading a folder twice or from the bottom
    // up fails too.
    EXPECT_EQ(read, expected);
  }
}

// On Windows only SYSTEM and Administrators may own the plugin's own folders: the installing
// user's, which the immediate check used to trust, is refused before anything is installed.
TEST(PluginFolders, OnWindowsTheInstallingUsersOwnFolderIsRefused) {
  const std::wstring self = tokenUserSid(openUserToken().get());
  TempDir programData;
  const fs::path own = programData / "obs-studio" / "plugins" / "tallyvane";
  fs::create_directories(own);
  // As Windows would show the folders the test made: the user owns them.
  const FolderSecurityReader asOnWindows = [&](HANDLE, const fs::path& path) {
    // The user owns all three folders, but only obs-studio and plugins also let Users create
    // files. The own folder has no such entry, so its owner is the one thing left to refuse it
    // for. The two above must pass under windowsLocks(self), because there the running account is
    // accepted as owner and 0x116 does not count.
    return fromSddl(L"O:" + self + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + self + L")" +
                    (path == own ? L"" : L"(A;CI;0x116;;;BU)"));
  };
  tvtest::expectWideFailure(
      [&] { checkPluginFolders(programData.path(), windowsLocks(self), asOnWindows); },
      text::kFolderOpenToUsers, own);
  // Under Wine the same account stands for SYSTEM.
  EXPECT_NO_THROW(checkPluginFolders(programData.path(), wineLocks(self), asOnWindows));
}

}  // namespace
}  // namespace actions
