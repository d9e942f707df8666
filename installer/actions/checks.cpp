/*
 * Stops an installer run by throwing Failure and returns normally when nothing stands in the way.
 * checkInstall compares the module files on disk with the checksum in the registry, after it has
 * made sure that OBS is closed and has checked the folders. checkProfiles walks the registry's
 * profile list and hands each other person's roaming folder to the collection scan; it leaves the
 * OBS check to its caller.
 */
#include "installer/actions/checks.h"

#include <windows.h>
// clang-format off
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <vector>

#include "installer/actions/checksum.h"
#include "installer/actions/obs_processes.h"
#include "installer/actions/plugin_folders.h"
#include "installer/actions/plugin_locks.h"
#include "installer/actions/profile_restore.h"
#include "installer/actions/system_lookup.h"
#include "installer/actions/win_files.h"
#include "installer/actions/win_handle.h"
#include "installer/restore/collection_restore.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChecksumDigits = 64;
constexpr DWORD kMaxKeyName = 256;  // 255 characters and the NUL

bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
  // The lengths are passed because a string_view need not end in a NUL. The comparison is ordinal,
  // so the user's language has no influence on it.
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Accounts of people: local and domain ("S-1-5-21-") and cloud ("S-1-12-1-") ones.
bool isPersonalAccount(std::wstring_view sid) {
  // Both prefixes are 9 characters long. "S-1-5-18", the system account, has only 8 and fails on
  // its size.
  constexpr std::size_t kPrefix = 9;
  return sid.size() >= kPrefix && (equalIgnoringCase(sid.substr(0, kPrefix), L"S-1-5-21-") ||
                                   equalIgnoringCase(sid.substr(0, kPrefix), L"S-1-12-1-"));
}

bool isValidSid(const wchar_t* text) {
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(text, &sid))
    return false;
  // Windows allocates the converted SID with LocalAlloc, so it needs an owner that frees it.
  const LocalMemory<void> owned(sid);
  return ::IsValidSid(owned.get());
}

// Keeps the profile list open for one walk. A failed open throws, so an existing object has a
// usable key. The 64-bit view is named explicitly so that a 32-bit process reads the same list.
class ProfileList {
 public:
  ProfileList() {
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileListKey, 0, KEY_READ | KEY_WOW64_64KEY,
                        key_.out()) != ERROR_SUCCESS)
      throw Failure(text::kProfilesUnavailable);
  }
  HKEY get() const { return key_.get(); }

 private:
  RegistryKey key_;
};

}  // namespace

std::array<fs::path, 2> moduleLocations(const fs::path& programData) {
  const fs::path plugin = programData / L"obs-studio" / L"plugins" / L"tallyvane";
  return {plugin / L"tallyvane.dll", plugin / L"bin" / L"64bit" / L"tallyvane.dll"};
}

void checkInstall() {
  ensureObsStopped();
  const fs::path programData = knownFolderPath(FOLDERID_ProgramData, nullptr);
  checkPluginFolders(programData, currentLockPlatform());
  const std::wstring expected = readRegistryString(HKEY_LOCAL_MACHINE, kProductKey, kChecksumValue,
                                                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY);
  for (const fs::path& module : moduleLocations(programData)) {
    // Lives until the end of the round, so whatever openDirectoryChain puts in it is kept while
    // the file is opened and hashed.
    HeldFolders held;
    if (!openDirectoryChain(module.parent_path(), held))
      continue;
    const Handle file = openExistingFile(module, true);
    if (!file)
      continue;
    // An empty or shortened checksum matches nothing, so any module file that opens is then
    // refused.
    if (expected.size() == kChecksumDigits && equalIgnoringCase(sha256Hex(file.get()), expected))
      continue;
    throw Failure(text::kForeignModule, module);
  }
}

void checkProfiles(const std::wstring& ownSid) {
  const ProfileList profiles;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kMaxKeyName] = {};
    // Goes in as the buffer size and comes back as the length of the name, so it has to be set
    // anew for each key.
    DWORD length = kMaxKeyName;
    const LSTATUS status =
        ::RegEnumKeyExW(profiles.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS)
      break;
    // Going on after an error could leave a profile unchecked, so the whole check fails.
    if (status != ERROR_SUCCESS)
      throw Failure(text::kProfilesIncomplete);
    if (!isPersonalAccount(name) || equalIgnoringCase(name, ownSid) || !isValidSid(name))
      continue;
    // A string or an expandable string, which arrives expanded.
    const std::wstring image = readRegistryString(profiles.get(), name, L"ProfileImagePath",
                                                  RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY);
    if (image.empty())
      continue;
    HeldFolders held;
    // Required by the scan but not read afterwards: in check-only mode the scan matters for the
    // Failure it may throw.
    std::vector<CollectionPlan> plans;
    scanCollections(fs::path(image) / L"AppData" / L"Roaming", true, plans, held);
  }
}

}  // namespace actions
