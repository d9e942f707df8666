// Registry strings from the asked view, and known folders as a token sees them.

#include "installer/actions/system_lookup.h"

#include <gtest/gtest.h>

#include "installer/actions/profile_restore.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/private_profile.h"
#include "tests/installer/support/wide_failure.h"

namespace actions {
namespace {

// A key of the test's own in the real HKEY_LOCAL_MACHINE, in both views, removed at the end.
class MachineKey {
 public:
  // The process id in the name keeps two runs at the same time from sharing a key. Nothing is
  // created here: the key first exists in a view when `set` writes a value there, and the
  // missing-key test relies on that.
  MachineKey()
      : subkey_(L"SOFTWARE\\Tallyvane-tests-" + std::to_wstring(::GetCurrentProcessId())) {}
  // RegDeleteKeyExW removes the key from one view per call, hence the two calls. Their results are
  // ignored because a test may have written to one view alone, or to none.
  ~MachineKey() {
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), KEY_WOW64_64KEY, 0);
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), KEY_WOW64_32KEY, 0);
  }
  // `view` is KEY_WOW64_64KEY or KEY_WOW64_32KEY and is joined to the access rights, which selects
  // the view the key is made in. RegCreateKeyExW opens a key that already exists, so further calls
  // add values to the same key. `size` counts bytes, not characters.
  bool set(REGSAM view, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    const bool done =
        ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return done;
  }
  // The stored size includes the terminating NUL: L"x" takes (1 + 1) * 2 = 4 bytes.
  bool setString(REGSAM view, const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
    return set(view, name, type, value.c_str(),
               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  const wchar_t* subkey() const { return subkey_.c_str(); }

 private:
  std::wstring subkey_;
};

TEST(ReadRegistryString, ReadsTheAskedViewOfTheMachine) {
  MachineKey key;
  // Both views get the same value name with different texts, so a read that ignored the view flag
  // would return the wrong text in one of the two checks.
  ASSERT_TRUE(key.setString(KEY_WOW64_64KEY, L"PayloadSHA256", L"sixty-four"));
  ASSERT_TRUE(key.setString(KEY_WOW64_32KEY, L"PayloadSHA256", L"thirty-two"));
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), L"PayloadSHA256",
                               RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY),
            L"sixty-four");
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), L"PayloadSHA256",
                               RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY),
            L"thirty-two");
}

TEST(ReadRegistryString, AMissingKeyOrValueIsEmpty) {
  MachineKey key;
  // No value has been set yet, so this read meets a missing key. The read after `Other` is written
  // finds the key but not the value, and both must give the empty string.
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), L"PayloadSHA256",
                               RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY),
            L"");
  ASSERT_TRUE(key.setString(KEY_WOW64_64KEY, L"Other", L"x"));
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), L"PayloadSHA256",
                               RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY),
            L"");
}

TEST(ReadRegistryString, ExpandsAnExpandableStringAndStopsAtTheFirstNul) {
  MachineKey key;
  ::SetEnvironmentVariableW(L"TV_TEST_FOLDER", L"C:\\Профили");
  // The stored type is REG_EXPAND_SZ while the read asks for RRF_RT_REG_SZ, so the expected text
  // is the value with the variable above already replaced.
  ASSERT_TRUE(key.setString(KEY_WOW64_64KEY, L"Expand", L"%TV_TEST_FOLDER%\\u1", REG_EXPAND_SZ));
  // The array is passed with its full size: 5 + 1 + 6 + 1 = 13 characters, 26 bytes. `setString`
  // would not do, as a std::wstring made from this literal ends at the first NUL.
  const wchar_t twoStrings[] = L"first\0second";
  ASSERT_TRUE(key.set(KEY_WOW64_64KEY, L"Nul", REG_SZ, twoStrings, sizeof twoStrings));
  EXPECT_EQ(tvtest::utf8(readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), L"Expand",
                                            RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY)),
            tvtest::utf8(L"C:\\Профили\\u1"));
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), L"Nul",
                               RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY),
            L"first");
}

TEST(ReadRegistryString, RefusesAnotherTypeOrMoreThan64KiB) {
  MachineKey key;
  const DWORD number = 7;
  ASSERT_TRUE(key.set(KEY_WOW64_64KEY, L"Number", REG_DWORD, &number, sizeof number));
  // The limit counts the terminating NUL: 32767 characters and the NUL take 65536 bytes, exactly
  // 64 KiB, and are read. One character more makes 65538 bytes and is refused.
  ASSERT_TRUE(key.setString(KEY_WOW64_64KEY, L"Exactly", std::wstring(32767, L'a')));
  ASSERT_TRUE(key.setString(KEY_WOW64_64KEY, L"Large", std::wstring(32768, L'a')));
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), L"Exactly",
                               RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY),
            std::wstring(32767, L'a'));
  for (const wchar_t* name : {L"Number", L"Large"}) {
    SCOPED_TRACE(tvtest::utf8(name));
    tvtest::expectWideFailure(
        [&] {
          readRegistryString(HKEY_LOCAL_MACHINE, key.subkey(), name,
                             RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY);
        },
        text::kRegistryUnreadable);
  }
}

// Asks with a null token, which means the user running the test. The checks are EXPECT because
// ASSERT needs a function returning void; on failure the result is an empty string.
std::wstring ownRoaming() {
  PWSTR path = nullptr;
  EXPECT_EQ(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path), S_OK);
  std::wstring roaming = path ? path : L"";
  ::CoTaskMemFree(path);
  return roaming;
}

// `type` starts at zero, which is neither TokenPrimary nor TokenImpersonation, so a failed query
// cannot pass for either.
TOKEN_TYPE typeOf(HANDLE token) {
  TOKEN_TYPE type{};
  DWORD size = 0;
  EXPECT_TRUE(::GetTokenInformation(token, TokenType, &type, sizeof type, &size));
  return type;
}

// The token of the thread when it impersonates, else the process's; the roaming folder as that
// token's user has it recorded (here: the test's folder), not the caller's own.
class UserToken : public tvtest::PrivateProfile {};

TEST_F(UserToken, GivesTheRoamingFolderRecordedForTheTokensUser) {
  // If both folders were the same, the checks below could not tell the token's folder from the
  // caller's.
  ASSERT_NE(roaming().native(), ownRoaming());
  {
    const Handle token = openUserToken();
    EXPECT_EQ(typeOf(token.get()), TokenPrimary);
    EXPECT_EQ(tokenUserSid(token.get()), sid());
    EXPECT_EQ(knownFolderPath(FOLDERID_RoamingAppData, token.get()), roaming());
  }
  // The thread now carries a copy of the process's token. User and folder stay the same, so the
  // token type is what shows that the thread's token was taken.
  ASSERT_TRUE(::ImpersonateSelf(SecurityImpersonation));
  {
    const Handle token = openUserToken();
    EXPECT_EQ(typeOf(token.get()), TokenImpersonation);
    EXPECT_EQ(tokenUserSid(token.get()), sid());
    EXPECT_EQ(knownFolderPath(FOLDERID_RoamingAppData, token.get()), roaming());
  }
  // Without this the thread would go on impersonating in the tests that follow.
  ASSERT_TRUE(::RevertToSelf());
  EXPECT_EQ(knownFolderPath(FOLDERID_RoamingAppData, nullptr).native(), ownRoaming());
}

}  // namespace
}  // namespace actions
