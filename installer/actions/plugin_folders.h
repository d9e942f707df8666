// The folders on the way to the module, held open and judged by who can change them: OBS's
// obs-studio and plugins under ProgramData, then the plugin's own tallyvane, bin and 64bit as
// far as they exist. ProgramData itself and what lies above it belong to Windows.

#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "installer/actions/folder_security.h"
#include "installer/actions/win_handle.h"

namespace actions {

// A security descriptor that Windows allocated.
using SecurityDescriptor = LocalMemory<void>;

// Reads the owner and the DACL of a folder held open with READ_CONTROL; `path` names it in the
// failure kFolderRights.
using FolderSecurityReader =
    std::function<SecurityDescriptor(HANDLE folder, const std::filesystem::path& path)>;
SecurityDescriptor readFolderSecurity(HANDLE folder, const std::filesystem::path& path);

// The folders judged, in order from ProgramData down: obs-studio, plugins, tallyvane, bin, 64bit.
std::filesystem::path pluginFolderChainEnd(const std::filesystem::path& programData);

// Holds the folder chain down to tallyvane\bin\64bit as far as it exists and judges each folder
// from obs-studio on: obs-studio and plugins with judgeFolder as FolderPlace::Above, trusting
// `platform.self` (the account running the check), the plugin's own with judgeExistingOwnFolder
// (`platform.system`), as the package will find them when it makes them (plugin_locks.h). The
// first one refused fails with kFolderOpenToUsers and its path; a folder that does not exist yet
// is fine, the package makes its own.
void checkPluginFolders(const std::filesystem::path& programData, const LockPlatform& platform,
                        const FolderSecurityReader& read = readFolderSecurity);

}  // namespace actions
