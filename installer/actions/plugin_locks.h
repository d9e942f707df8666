// The plugin's own folders (tallyvane, tallyvane\bin, tallyvane\bin\64bit under OBS's plugins
// folder) locked from the moment they exist, and found locked once the files are in them. The
// package's deferred actions, running as LocalSystem inside the installation transaction:
//
//   MakePluginFolders  before Windows Installer creates folders or installs files: each folder
//                      is made with the lock, or, when it exists already, kept and locked again
//                      only if judgeExistingOwnFolder allows it; else the installation stops.
//   CheckPluginLocks   after the files are in place: each folder carries exactly the lock and
//                      holds nothing but the package's own entries, and both module copies are
//                      locked (Windows Installer locks neither a copy made by DuplicateFile nor
//                      a module that a reinstall leaves in place) and read back exactly so.
//   UndoPluginFolders  their rollback: the folders that are locked and empty are removed.
//
// Every folder is held open without delete sharing, no reparse point followed, from the root
// down while it is made, judged or changed, so none of them can be moved, replaced or linked
// elsewhere meanwhile.

#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "installer/actions/folder_security.h"
#include "installer/actions/plugin_folders.h"

namespace actions {

// How owners and DACLs are read, written and given to a new folder: the system's own
// (systemSecurity), or a test's stand-in for a file system that keeps them.
struct SecurityAccess {
  // The owner and DACL of an object held open with READ_CONTROL. Failure: kFolderRights + path.
  FolderSecurityReader read;
  // Gives an object held open with WRITE_OWNER and WRITE_DAC the owner and DACL of
  // `descriptor`, protected from inheritance as `descriptor`'s is. Failure: kNotLocked + path.
  std::function<void(HANDLE object, const std::filesystem::path& path,
                     PSECURITY_DESCRIPTOR descriptor)>
      write;
  // Makes the folder with the owner and DACL of `descriptor` (null: what it inherits); false
  // when something of that name exists already. Other failures: kFolderRights + path.
  std::function<bool(const std::filesystem::path& path, PSECURITY_DESCRIPTOR descriptor)>
      makeFolder;
};
const SecurityAccess& systemSecurity();

// The system this runs on, with the account running the action (openUserToken): Wine when
// ntdll exports wine_get_version, which Windows' own ntdll, loaded from the system folder into
// every process before anything else, never does.
LockPlatform currentLockPlatform();

// The plugin's own folders under `programData`: tallyvane, tallyvane\bin, tallyvane\bin\64bit.
std::array<std::filesystem::path, 3> ownFolders(const std::filesystem::path& programData);

// The ProgramData folder of `pluginFolder`, the folder Windows Installer installs the module
// into ([PluginFolder], passed as CustomActionData): it must be the machine's
// ProgramData\obs-studio\plugins\tallyvane, the place the checks judge (a final separator
// allowed, letter case ignored). Anything else, the empty text included: kNoPluginFolder.
std::filesystem::path programDataOfPluginFolder(const std::wstring& pluginFolder);

// Holds ProgramData's chain, then makes obs-studio and plugins where they are missing (with
// what they inherit) and holds and judges them as checkPluginFolders does (kFolderOpenToUsers).
// Then, from the outside in, each of the plugin's own folders: made with kLockedFolderSddl; or,
// when something exists there already, a plain folder (else kNotPlainFolder) that
// judgeExistingOwnFolder accepts (else kFolderOpenToUsers, and nothing is made in it), given
// kLockedFolderSddl again. Each must then read back exactly as `platform.lockedFolder`, else
// kNotLocked + the folder.
void makePluginFolders(const std::filesystem::path& programData, const LockPlatform& platform,
                       const SecurityAccess& access = systemSecurity());

// Holds the chain down to tallyvane\bin\64bit, then, from the outside in: each of the plugin's
// own folders must exist and read back exactly as `platform.lockedFolder` (else kNotLocked +
// the folder) and hold nothing but the package's entries (tallyvane: tallyvane.dll and bin;
// bin: 64bit; 64bit: tallyvane.dll; letter case ignored; else kForeignEntry + the first other
// entry). Then each module copy (moduleLocations): opened with read sharing only, no reparse
// point followed (missing: kNotLocked; busy: kFileBusy; not one plain file: kNotPlainFile),
// owned by Administrators, SYSTEM or `platform.system` (else kNotLocked), given
// kLockedFileSddl, and read back exactly as `platform.lockedFile` (else kNotLocked).
void checkPluginLocks(const std::filesystem::path& programData, const LockPlatform& platform,
                      const SecurityAccess& access = systemSecurity());

// From the inside out, removes each of the plugin's own folders that reads back exactly as
// `platform.lockedFolder` and is empty, and stops at the first that is still there: what a
// failed installation leaves of the folders MakePluginFolders made (a folder that was there
// before, locked again, goes too when it is empty). Failures are thrown as anywhere else.
void undoPluginFolders(const std::filesystem::path& programData, const LockPlatform& platform,
                       const SecurityAccess& access = systemSecurity());

}  // namespace actions
