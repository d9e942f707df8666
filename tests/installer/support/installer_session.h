// A real Windows Installer session for calling the custom actions as Windows Installer does:
// a small package made with the installer's own database calls, opened with MsiOpenPackageExW,
// its error messages caught by an external interface handler; and actions.dll loaded with its
// exports.

#pragma once

#include <windows.h>
// clang-format off
#include <msi.h>
#include <msiquery.h>
#include <wtypes.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tvtest {

#ifndef TALLYVANE_ACTIONS_DLL
#error "TALLYVANE_ACTIONS_DLL names actions.dll"
#endif

using CustomAction = UINT(__stdcall*)(MSIHANDLE);
using InteractiveRestore = UINT(__stdcall*)(int);

// actions.dll, loaded as the installer program loads it: dependencies from its own folder and
// the system folder only.
class ActionsLibrary {
 public:
  ActionsLibrary() {
    const std::filesystem::path dll(std::string("Z:") + TALLYVANE_ACTIONS_DLL);
    module_ = ::LoadLibraryExW(dll.c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  ~ActionsLibrary() {
    if (module_)
      ::FreeLibrary(module_);
  }
  ActionsLibrary(const ActionsLibrary&) = delete;
  ActionsLibrary& operator=(const ActionsLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }
  CustomAction action(const char* name) const {
    return reinterpret_cast<CustomAction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module_, name)));
  }
  InteractiveRestore interactive() const {
    return reinterpret_cast<InteractiveRestore>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module_, "RestoreInteractive")));
  }

 private:
  HMODULE module_ = nullptr;
};

// The names of the installer entry points that stop while OBS runs (the folder-locking ones,
// plugin_locks.h, leave that to these).
inline const std::vector<const char*>& installerActions() {
  static const std::vector<const char*> names = {"CheckInstall", "CheckStopped", "CheckProfiles",
                                                 "RestoreScenes"};
  return names;
}

class InstallerSession {
 public:
  InstallerSession() {
    const std::wstring package = (folder_ / "test.msi").native();
    MSIHANDLE database = 0;
    ok_ = ::MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_CREATE, &database) == ERROR_SUCCESS;
    ok_ = ok_ && run(database,
                     L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR "
                     L"NOT NULL LOCALIZABLE PRIMARY KEY `Property`)");
    for (const wchar_t* row : {
             L"('ProductCode', '{6B1E5C0D-2F47-4C3A-9B8E-3D5A7C1F2E40}')",
             L"('ProductName', 'Tallyvane')",
             L"('ProductVersion', '0.4.0')",
             L"('ProductLanguage', '1049')",
             L"('Manufacturer', 'Orvellan')",
         })
      ok_ = ok_ && run(database,
                       std::wstring(L"INSERT INTO `Property` (`Property`, `Value`) VALUES ") + row);
    MSIHANDLE summary = 0;
    ok_ = ok_ && ::MsiGetSummaryInformationW(database, nullptr, 8, &summary) == ERROR_SUCCESS;
    ok_ = ok_ && ::MsiSummaryInfoSetPropertyW(summary, 7, VT_LPSTR, 0, nullptr, L"x64;1049") == 0 &&
          ::MsiSummaryInfoSetPropertyW(summary, 9, VT_LPSTR, 0, nullptr,
                                       L"{0C4F1E9A-7D2B-4E61-8A35-9F0B6D2C4E17}") == 0 &&
          ::MsiSummaryInfoSetPropertyW(summary, 14, VT_I4, 500, nullptr, nullptr) == 0 &&
          ::MsiSummaryInfoSetPropertyW(summary, 15, VT_I4, 2, nullptr, nullptr) == 0 &&
          ::MsiSummaryInfoPersist(summary) == ERROR_SUCCESS;
    ::MsiCloseHandle(summary);
    ok_ = ok_ && ::MsiDatabaseCommit(database) == ERROR_SUCCESS;
    ::MsiCloseHandle(database);

    ::MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    ::MsiSetExternalUIW(&InstallerSession::handler, INSTALLLOGMODE_ERROR, this);
    ok_ = ok_ && ::MsiOpenPackageExW(package.c_str(), MSIOPENPACKAGEFLAGS_IGNOREMACHINESTATE,
                                     &session_) == ERROR_SUCCESS;
  }
  ~InstallerSession() {
    if (session_)
      ::MsiCloseHandle(session_);
    ::MsiSetExternalUIW(nullptr, 0, nullptr);
  }
  InstallerSession(const InstallerSession&) = delete;
  InstallerSession& operator=(const InstallerSession&) = delete;

  bool ok() const { return ok_; }
  MSIHANDLE handle() const { return session_; }
  bool setProperty(const wchar_t* name, const std::wstring& value) {
    return ::MsiSetPropertyW(session_, name, value.c_str()) == ERROR_SUCCESS;
  }

  // The error messages Windows Installer passed on since the last call, as it formatted them.
  std::vector<std::wstring> takeErrors() { return std::exchange(errors_, {}); }

 private:
  static bool run(MSIHANDLE database, const std::wstring& query) {
    MSIHANDLE view = 0;
    if (::MsiDatabaseOpenViewW(database, query.c_str(), &view) != ERROR_SUCCESS)
      return false;
    const bool done = ::MsiViewExecute(view, 0) == ERROR_SUCCESS;
    ::MsiViewClose(view);
    ::MsiCloseHandle(view);
    return done;
  }
  static int WINAPI handler(LPVOID context, UINT type, LPCWSTR message) {
    if ((type & 0xff000000u) == INSTALLMESSAGE_ERROR)
      static_cast<InstallerSession*>(context)->errors_.push_back(message ? message : L"");
    return IDOK;
  }

  TempDir folder_;
  MSIHANDLE session_ = 0;
  bool ok_ = false;
  std::vector<std::wstring> errors_;
};

}  // namespace tvtest
