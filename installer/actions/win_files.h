// The custom actions' guarded file access: chains of folders held open so that none of them
// can be moved, removed or replaced by a link while the work goes on below it, and files opened
// so that nobody writes them while they are read. Every failure is a Failure with a text of
// messages.h naming the path concerned.

#pragma once

#include <filesystem>
#include <vector>

#include "installer/actions/win_handle.h"

namespace actions {

// Folder handles that stay open until the list is dropped.
using HeldFolders = std::vector<Handle>;

// Whether every folder of `path` exists, keeping each one open in `held`: the root, then one
// component at a time, each opened for its attributes only (and for `moreAccess`, such as
// READ_CONTROL to read its security), sharing reading and writing but not deleting, without
// following a reparse point. A missing folder (errors 2 and 3) gives false; what was opened
// before it stays in `held`, one handle per component from the root on.
//   no drive or no root directory          kNotAbsolute
//   a component "." or ".."                kInvalidPath
//   any other failure to open a prefix     kFolderRights + prefix
//   a prefix that is no folder, or a reparse point (junction, symbolic link), or whose
//   attributes cannot be read              kNotPlainFolder + prefix
bool openDirectoryChain(const std::filesystem::path& path, HeldFolders& held, DWORD moreAccess = 0);

// Opens one folder as openDirectoryChain opens each of its components (its attributes and
// `moreAccess`, sharing reading and writing but not deleting, no reparse point followed) and
// appends it to `held`; false when it does not exist (errors 2 and 3). Failures as there, for
// `path`.
bool openFolder(const std::filesystem::path& path, HeldFolders& held, DWORD moreAccess = 0);

// The file opened for sequential reading, sharing only reading, without following a reparse
// point. A missing file (errors 2 and 3) gives no handle when `allowMissing`, else kFileBusy.
//   any other failure to open (a writer holds it, no rights)   kFileBusy + path
//   unreadable information, more than one hard link, a folder or a reparse point
//                                                              kNotPlainFile + path
Handle openExistingFile(const std::filesystem::path& path, bool allowMissing);

}  // namespace actions
