// Who besides the system's own accounts can change a folder, judged from its security
// descriptor alone (no file system access): its owner, and the entries of its DACL that apply to
// the folder itself. Windows grants an owner the right to rewrite the DACL, so a foreign owner
// is as bad as foreign write rights.

#pragma once

#include <windows.h>

#include <string>

namespace actions {

// Where a folder stands on the way to the module.
enum class FolderPlace {
  // obs-studio and plugins under ProgramData: OBS's folders, shared with other plugins. Others may
  // add entries there (stock ProgramData grants Users "create files / create folders" for itself
  // and every folder below it), which cannot touch the plugin's existing folder; but nobody else
  // may own them, delete or rename them or what they hold, or change their rights.
  Above,
  // tallyvane, bin, 64bit: the plugin's own. Nobody else may own them or change anything in them:
  // a file added beside the module is loaded by it as a dependency. (The package holds them to
  // more: made with its lock, judgeExistingOwnFolder where it finds one, hasExactLock after the
  // files; plugin_locks.h.)
  Own,
};

// What makes a folder changeable by someone else, per place.
inline constexpr ACCESS_MASK kTakeOverRights =
    DELETE | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_ALL;
inline constexpr ACCESS_MASK kChangeRights = kTakeOverRights | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                             FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | GENERIC_WRITE;

// The accounts that may own and change the folders: SYSTEM, Administrators, TrustedInstaller.
inline constexpr wchar_t kSystemSid[] = L"S-1-5-18";
inline constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";
inline constexpr wchar_t kTrustedInstallerSid[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct FolderVerdict {
  enum class Reason {
    Safe,
    Unreadable,     // not a valid descriptor, or without an owner
    NoDacl,         // a NULL DACL: everyone has full access
    ForeignOwner,   // `account` owns it
    ForeignRights,  // an entry grants `account` the `rights`
  };
  Reason reason = Reason::Safe;
  std::wstring account;    // a string SID; empty when none applies
  ACCESS_MASK rights = 0;  // with ForeignRights: the granted rights of the place's mask

  bool safe() const { return reason == Reason::Safe; }
};

// What the package locks the plugin's own folders and the module with (the same text as the
// package's MsiLockPermissionsEx rows): owned by Administrators, nothing inherited from above,
// SYSTEM and Administrators with full control, Users with read and execute (0x1200a9), passed on
// by the folders to what they hold.
inline constexpr wchar_t kLockedFolderSddl[] =
    L"O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
inline constexpr wchar_t kLockedFileSddl[] =
    L"O:BAG:SYD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";

// Who the checks and the deferred actions trust, and how a lock reads back, on the system they
// run on.
//
// On Windows the deferred no-impersonate actions run as LocalSystem (S-1-5-18) and NTFS keeps
// the owner and DACL the package sets. Wine runs those actions as the installing user and keeps
// no descriptor: it shows every file of its Unix account as owned by that user (a file of
// another Unix account as owned by ANONYMOUS LOGON) with a DACL drawn from the Unix mode (SYSTEM
// and the owner with full control, Everyone reading while others may read). There the running
// account stands for LocalSystem, and a lock reads back as the owner and SYSTEM alone.
struct LockPlatform {
  std::wstring self;          // the account running the check or action (a string SID)
  std::wstring system;        // the account standing for LocalSystem
  std::wstring lockedFolder;  // SDDL (owner and DACL) of a locked folder as it reads back
  std::wstring lockedFile;    // the same for a locked module file
};
LockPlatform windowsLocks(const std::wstring& self);
LockPlatform wineLocks(const std::wstring& self);

// Judges `descriptor` (owner and DACL) for a folder at `place`. Trusted are SYSTEM,
// Administrators, TrustedInstaller and `self`, the account that runs the check (a string SID;
// empty: nobody more): the deferred check runs as SYSTEM, the immediate one as the installing
// user, who is trusted by installing anyway. Only entries that allow access count (plain,
// callback and object ones); deny and audit entries are ignored, as are inherit-only entries,
// which do not apply to the folder itself. CREATOR OWNER and OWNER RIGHTS in an entry that
// applies stand for the owner; CREATOR GROUP for a group that is never trusted.
FolderVerdict judgeFolder(PSECURITY_DESCRIPTOR descriptor, FolderPlace place,
                          const std::wstring& self);

// Whether Administrators, SYSTEM or `system` (LockPlatform::system; empty: nobody more) own
// what `descriptor` describes.
bool ownedBySystem(PSECURITY_DESCRIPTOR descriptor, const std::wstring& system);

// One of the plugin's own folders that exists before the package makes it: kept and locked again
// (Safe) only when Administrators, SYSTEM or `system` (LockPlatform::system) own it and nobody
// besides them and TrustedInstaller may take it over (judgeFolder as FolderPlace::Above: Users
// may have added entries, as under a stock ProgramData, which the package's own check of the
// folders' contents then finds). Anyone else as owner, TrustedInstaller and the installing user
// included, is ForeignOwner: whoever owns a folder may have opened it for any access before it
// is locked and keeps that handle.
FolderVerdict judgeExistingOwnFolder(PSECURITY_DESCRIPTOR descriptor, const std::wstring& system);

// Whether `descriptor` carries exactly the owner and DACL of `sddl`: the same owner, the DACL
// protected from inheritance exactly when `sddl`'s is, and the same entries in the same order
// (type, flags, rights and account alike). A missing or NULL DACL never matches.
bool hasExactLock(PSECURITY_DESCRIPTOR descriptor, const std::wstring& sddl);

}  // namespace actions
