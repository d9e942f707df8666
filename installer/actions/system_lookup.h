// What Windows records for the custom actions: registry values and known folders.

#pragma once

#include <windows.h>
// clang-format off
#include <shlobj.h>
// clang-format on

#include <filesystem>
#include <string>

namespace actions {

// A string value of `root`\`subkey`. `flags` are RegGetValueW's: the accepted types (with
// RRF_RT_REG_SZ an expandable string is accepted too and arrives expanded) and the registry
// view (RRF_SUBKEY_WOW6464KEY or RRF_SUBKEY_WOW6432KEY). A missing key or value (errors 2 and 3)
// gives the empty string; any other failure, or a value above 64 KiB, kRegistryUnreadable. The
// text ends at its first NUL.
std::wstring readRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* value,
                                DWORD flags);

// The path of a known folder as the access token `token` sees it (null: the caller's own),
// without verifying that it exists. Failure: kKnownFolderUnknown.
std::filesystem::path knownFolderPath(REFKNOWNFOLDERID folder, HANDLE token);

}  // namespace actions
