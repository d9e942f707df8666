// The test user's own profile with a roaming folder of the test's: a fresh key under
// HKEY_CURRENT_USER stands in for HKEY_USERS in this process only (RegOverridePredefKey), and
// under the user's SID it names a temporary folder as the roaming application-data folder.
// Windows (and Wine) look that folder up there when asked for it with the user's access token,
// as the restore asks; asked without a token they still give the real one. So no other program
// of the Wine prefix meets the test's collections, and the test meets none of theirs.

#pragma once

#include <windows.h>
// clang-format off
#include <sddl.h>
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace tvtest {

// The process user's SID in string form.
inline std::wstring ownSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return {};
  unsigned char buffer[256] = {};
  DWORD size = 0;
  std::wstring sid;
  LPWSTR text = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    sid = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return sid;
}

class PrivateProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    sid_ = ownSid();
    ASSERT_FALSE(sid_.empty());
    static std::atomic<unsigned> counter{0};
    path_ = L"Software\\Tallyvane-tests\\users-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter.fetch_add(1));
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &users_, nullptr),
              ERROR_SUCCESS);
    HKEY folders = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(users_,
                                (sid_ + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"
                                        L"\\User Shell Folders")
                                    .c_str(),
                                0, nullptr, 0, KEY_SET_VALUE, nullptr, &folders, nullptr),
              ERROR_SUCCESS);
    const std::wstring& roaming = roaming_.path().native();
    const LSTATUS status = ::RegSetValueExW(
        folders, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(roaming.c_str()),
        static_cast<DWORD>((roaming.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(folders);
    ASSERT_EQ(status, ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_USERS, users_), ERROR_SUCCESS);
    std::filesystem::create_directories(folder());
  }
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_USERS, nullptr);
    if (users_)
      ::RegCloseKey(users_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }

  const std::wstring& sid() const { return sid_; }
  const std::filesystem::path& roaming() const { return roaming_.path(); }
  std::filesystem::path folder() const { return roaming() / "obs-studio" / "basic" / "scenes"; }

 private:
  TempDir roaming_;
  std::wstring sid_;
  std::wstring path_;
  HKEY users_ = nullptr;
};

}  // namespace tvtest
