// Windows Installer's functions as the installer program calls them, taken from msi.dll in the
// Windows system folder only. msi.dll is no KnownDLL: imported plainly, Windows would look for it
// first beside the program, which is the folder the user downloaded it into.

#pragma once

// clang-format off
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
// clang-format on

namespace setup {

struct MsiLibrary {
  HMODULE module = nullptr;
  decltype(&::MsiSetInternalUI) setInternalUI = nullptr;
  decltype(&::MsiSetExternalUIW) setExternalUI = nullptr;
  decltype(&::MsiQueryProductStateW) queryProductState = nullptr;
  decltype(&::MsiInstallProductW) installProduct = nullptr;
  decltype(&::MsiOpenDatabaseW) openDatabase = nullptr;
  decltype(&::MsiDatabaseOpenViewW) databaseOpenView = nullptr;
  decltype(&::MsiViewExecute) viewExecute = nullptr;
  decltype(&::MsiViewFetch) viewFetch = nullptr;
  decltype(&::MsiRecordReadStream) recordReadStream = nullptr;
  decltype(&::MsiCloseHandle) closeHandle = nullptr;

  // Whether the library and every function were found.
  explicit operator bool() const { return module != nullptr; }
};

// Loads msi.dll from the system folder (LOAD_LIBRARY_SEARCH_SYSTEM32) and looks up every
// function; any of them missing unloads it again and gives an empty library. The library stays
// loaded for the rest of the program.
MsiLibrary loadMsiLibrary();

}  // namespace setup
