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
  // a file added beside the module is loaded by it as a dependency.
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

// Judges `descriptor` (owner and DACL) for a folder at `place`. Trusted are SYSTEM,
// Administrators, TrustedInstaller and `self`, the account that runs the check (a string SID;
// empty: nobody more): the deferred check runs as SYSTEM, the immediate one as the installing
// user, who is trusted by installing anyway. Only entries that allow access count (plain,
// callback and object ones); deny and audit entries are ignored, as are inherit-only entries,
// which do not apply to the folder itself. CREATOR OWNER and OWNER RIGHTS in an entry that
// applies stand for the owner; CREATOR GROUP for a group that is never trusted.
FolderVerdict judgeFolder(PSECURITY_DESCRIPTOR descriptor, FolderPlace place,
                          const std::wstring& self);

}  // namespace actions
