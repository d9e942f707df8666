// The test program's own HKEY_LOCAL_MACHINE: a fresh key under HKEY_CURRENT_USER stands in for
// it in this process only (RegOverridePredefKey), so that the machine-wide records the custom
// actions read (the module's checksum, the profile list, the ProgramData folder) are the test's
// and no other program of the Wine prefix sees them. Removed when the object goes.

#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace tvtest {

class PrivateMachine {
 public:
  // ProgramData becomes `programData`.
  explicit PrivateMachine(const std::filesystem::path& programData) {
    static std::atomic<unsigned> counter{0};
    path_ = L"Software\\Tallyvane-tests\\machine-" + std::to_wstring(::GetCurrentProcessId()) +
            L"-" + std::to_wstring(counter.fetch_add(1));
    ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &root_, nullptr);
    ok_ = root_ && ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, root_) == ERROR_SUCCESS;
    ok_ = ok_ && setString(
                     L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell "
                     L"Folders",
                     L"Common AppData", programData.native());
  }
  ~PrivateMachine() {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (root_)
      ::RegCloseKey(root_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  PrivateMachine(const PrivateMachine&) = delete;
  PrivateMachine& operator=(const PrivateMachine&) = delete;

  bool ok() const { return ok_; }

  // Writes a string value in the 64-bit view of (this process's) HKEY_LOCAL_MACHINE.
  static bool setString(const std::wstring& subkey, const std::wstring& name,
                        const std::wstring& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    const LSTATUS status =
        ::RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }

  // Creates a key without values in the 64-bit view.
  static bool createKey(const std::wstring& subkey) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    ::RegCloseKey(key);
    return true;
  }

 private:
  std::wstring path_;
  HKEY root_ = nullptr;
  bool ok_ = false;
};

}  // namespace tvtest
