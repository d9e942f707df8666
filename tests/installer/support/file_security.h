// Owners and DACLs of files and folders as the tests see and stage them: a descriptor as SDDL
// text, and, under Wine, a folder of another account. Wine keeps no descriptor a program sets;
// it shows a file of its own Unix account as owned by the Wine user and a file of any other Unix
// account as owned by ANONYMOUS LOGON (S-1-5-7), so "made by someone else" is a folder given to
// another Unix account through Wine's start of a Unix program.

#pragma once

#include <windows.h>
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <filesystem>
#include <string>

namespace tvtest {

// Whether this runs under Wine (ntdll exports wine_get_version).
inline bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The owner and DACL of `descriptor` as SDDL; empty when it cannot be converted.
inline std::wstring sddlOf(PSECURITY_DESCRIPTOR descriptor) {
  LPWSTR text = nullptr;
  if (!descriptor ||
      !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &text, nullptr))
    return {};
  std::wstring result = text;
  ::LocalFree(text);
  return result;
}

// The owner and DACL of the file or folder at `path` as SDDL; empty when they cannot be read.
inline std::wstring sddlOf(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  std::wstring result = sddlOf(descriptor);
  ::LocalFree(descriptor);
  return result;
}

// The account this process runs as, a string SID.
inline std::wstring processUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return {};
  unsigned char buffer[256];
  DWORD size = 0;
  std::wstring result;
  LPWSTR text = nullptr;
  if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    result = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return result;
}

// Runs a program to its end; its exit code, or -1 when it could not be started.
inline long runToEnd(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
    return -1;
  ::WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

// Under Wine: gives `path` (and what it holds) to the Unix account nobody (65534), through
// Wine's Unix path of it and /bin/chown started as a Unix program (the tests run as root), and
// waits until Wine shows it as owned by ANONYMOUS LOGON (the handle of a Unix program does not
// wait for its end). False when that cannot be done (not under Wine) or does not happen.
inline bool giveToAnotherAccount(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto unixName = kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
                                     ::GetProcAddress(kernel, "wine_get_unix_file_name")))
                               : nullptr;
  if (!underWine() || !unixName)
    return false;
  char* name = unixName(path.c_str());
  if (!name)
    return false;
  std::wstring unixPath;
  for (const char* c = name; *c; ++c)
    unixPath += static_cast<wchar_t>(static_cast<unsigned char>(*c));  // ASCII paths only
  ::HeapFree(::GetProcessHeap(), 0, name);
  if (runToEnd(L"Z:\\bin\\chown -R 65534:65534 \"" + unixPath + L"\"") != 0)
    return false;
  for (int tries = 0; tries < 100; ++tries) {
    if (sddlOf(path).rfind(L"O:AN", 0) == 0)
      return true;
    ::Sleep(50);
  }
  return false;
}

}  // namespace tvtest
