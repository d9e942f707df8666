// The folders on the way to the module, held open and judged by who can change them: OBS's
// obs-studio and plugins under ProgramData, then the plugin's own tallyvane, bin and 64bit as
// far as they exist. ProgramData itself and what lies above it belong to Windows.

#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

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
// from obs-studio on (judgeFolder; obs-studio and plugins as FolderPlace::Above, the plugin's own
// as FolderPlace::Own, `self` the account running the check). The first one that someone else
// can change fails with kFolderOpenToUsers and its path; a folder that does not exist yet is
// fine, the package makes its own.
void checkPluginFolders(const std::filesystem::path& programData, const std::wstring& self,
                        const FolderSecurityReader& read = readFolderSecurity);

}  // namespace actions
