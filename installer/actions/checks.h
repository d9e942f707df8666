// The checks that stop an install, update or uninstall without changing anything: OBS Studio
// running, a module file that the package did not put there, another Windows profile still
// holding collections connected to the plugin.

#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace actions {

// Where the package records the module's SHA-256 (64 hexadecimal digits), in the 64-bit view
// of HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kProductKey[] = L"SOFTWARE\\Orvellan\\Tallyvane";
inline constexpr wchar_t kChecksumValue[] = L"PayloadSHA256";

// The windows profiles, in the 64-bit view of HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kProfileListKey[] =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The two places of the module under ProgramData, in the order they are tested:
// obs-studio\plugins\tallyvane\tallyvane.dll and ...\tallyvane\bin\64bit\tallyvane.dll.
std::array<std::filesystem::path, 2> moduleLocations(const std::filesystem::path& programData);

// OBS closed; no folder on the way to the module that someone else can change, nor one of the
// plugin's own that the package would refuse to lock again (checkPluginFolders on
// currentLockPlatform); then each module file that
// exists must be the package's own: its SHA-256 equals the recorded one (without regard to
// case), which must be exactly 64 characters long; else kForeignModule naming the file.
void checkInstall();

// No profile but the uninstalling user's (`ownSid`) may hold a collection that a restore would
// change: local, domain and cloud accounts ("S-1-5-21-", "S-1-12-1-") with a valid SID and a
// ProfileImagePath are scanned in check-only mode, and the first such collection fails with
// kOtherProfile naming its folder. The caller has made sure that OBS is closed.
void checkProfiles(const std::wstring& ownSid);

}  // namespace actions
