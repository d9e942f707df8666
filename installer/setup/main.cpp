// Tallyvane-Setup-x64.exe: the one file a streamer downloads. It carries the installer package
// as resource 101, writes it to a private temporary folder and hands it to Windows Installer
// (a fresh install or a reinstall of the same product), then says in one box how it went. With
// /restore-scenes it installs nothing: it runs the package's own collection restore for the
// current Windows profile. No window of its own, only message boxes.
//
// The program sits in the user's Downloads folder among whatever else was downloaded there, so
// it loads no DLL from its own folder: it imports only KnownDLLs (which Windows always maps from
// the system folder), restricts every later load to the system folder before anything else
// runs, and takes Windows Installer's functions from msi.dll in the system folder
// (msi_library.h).

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <vector>

#include "installer/setup/msi_library.h"
#include "installer/setup/product_code.h"
#include "installer/setup/setup_logic.h"
#include "platform/utf16.h"
#include "platform/win_owners.h"

namespace {

int box(const std::string& text, UINT type) {
  return MessageBoxW(nullptr, platform::toWide(text).c_str(),
                     platform::toWide(setup::kTitle).c_str(), type);
}

// The run's working files, removed on every way out once the folder exists: the library, the
// package, then the (then empty) folder.
struct WorkFiles {
  std::wstring folder, package, library;
  bool folderMade = false;

  ~WorkFiles() {
    if (!library.empty())
      DeleteFileW(library.c_str());
    if (!package.empty())
      DeleteFileW(package.c_str());
    if (folderMade)
      RemoveDirectoryW(folder.c_str());
  }
};

// Creates `path` new, for this process alone.
HANDLE createNew(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Writes resource 101 to <temp>\Tallyvane-{GUID}\Tallyvane.msi, flushed to disk.
bool writePackage(WorkFiles& files) {
  wchar_t temp[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length > MAX_PATH - 1)
    return false;
  GUID guid{};
  wchar_t guidText[40] = {};
  if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, guidText, 40) == 0)
    return false;
  files.folder = std::wstring(temp) + L"Tallyvane-" + guidText;
  if (!CreateDirectoryW(files.folder.c_str(), nullptr))
    return false;
  files.folderMade = true;

  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(10));
  const DWORD size = resource ? SizeofResource(nullptr, resource) : 0;
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (size == 0 || !data)
    return false;

  const std::wstring path = files.folder + L"\\Tallyvane.msi";
  const platform::Handle file(createNew(path));
  if (!file)
    return false;
  files.package = path;
  DWORD written = 0;
  bool ok = WriteFile(file.get(), data, size, &written, nullptr) && written == size;
  ok = FlushFileBuffers(file.get()) && ok;
  return ok;
}

// The last error message Windows Installer reported during the install.
std::wstring capturedError;

INT CALLBACK onInstallerMessage(LPVOID, UINT type, LPCWSTR message) {
  if ((type & 0xFF000000U) == INSTALLMESSAGE_ERROR && message && *message)
    capturedError = message;
  return 0;  // Windows Installer goes on handling it itself
}

// Copies the package's Binary row "Actions" into restore.dll and runs its interactive restore.
int runRestore(const setup::MsiLibrary& msi, MSIHANDLE record, WorkFiles& files, bool quiet) {
  const std::wstring path = files.folder + L"\\restore.dll";
  platform::Handle file(createNew(path));
  if (!file)
    return setup::kLibraryNotWritten;
  files.library = path;
  std::vector<char> buffer(32768);
  bool ok = true;
  for (;;) {
    DWORD got = static_cast<DWORD>(buffer.size());
    if (msi.recordReadStream(record, 1, buffer.data(), &got) != ERROR_SUCCESS) {
      ok = false;
      break;
    }
    if (got == 0)
      break;
    DWORD written = 0;
    if (!WriteFile(file.get(), buffer.data(), got, &written, nullptr) || written != got) {
      ok = false;
      break;
    }
  }
  file.reset();  // closed before it is loaded: it was opened for this process alone
  if (!ok)
    return setup::kLibraryNotWritten;

  const platform::Library library(LoadLibraryExW(
      path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!library)
    return setup::kLibraryNotLoaded;
  using RestoreInteractive = UINT(WINAPI*)(int);
  auto restore = reinterpret_cast<RestoreInteractive>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "RestoreInteractive")));
  if (!restore)
    return setup::kNoEntryPoint;
  return static_cast<int>(restore(quiet ? 1 : 0));
}

int restoreMode(const setup::MsiLibrary& msi, WorkFiles& files, bool quiet) {
  // Closed in the reverse order: the record, the view, the database.
  platform::InstallerHandle database(msi.closeHandle), view(msi.closeHandle),
      record(msi.closeHandle);
  if (msi.openDatabase(files.package.c_str(), MSIDBOPEN_READONLY, database.out()) ==
          ERROR_SUCCESS &&
      msi.databaseOpenView(database.get(), L"SELECT `Data` FROM `Binary` WHERE `Name` = 'Actions'",
                           view.out()) == ERROR_SUCCESS &&
      msi.viewExecute(view.get(), 0) == ERROR_SUCCESS &&
      msi.viewFetch(view.get(), record.out()) == ERROR_SUCCESS)
    return runRestore(msi, record.get(), files, quiet);
  return setup::kPackageNotOpened;
}

int installMode(const setup::MsiLibrary& msi, const WorkFiles& files, bool quiet) {
  msi.setInternalUI(
      quiet ? INSTALLUILEVEL_NONE
            : static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_BASIC | INSTALLUILEVEL_PROGRESSONLY),
      nullptr);
  msi.setExternalUI(onInstallerMessage, INSTALLLOGMODE_ERROR, nullptr);
  const int state = msi.queryProductState(TALLYVANE_PRODUCT_CODE);
  const std::u16string properties = setup::installProperties(state);
  const int result = static_cast<int>(msi.installProduct(
      files.package.c_str(), reinterpret_cast<const wchar_t*>(properties.c_str())));
  if (!quiet) {
    const setup::Report report = setup::report(result, platform::fromWide(capturedError));
    if (report.kind == setup::Report::Kind::Information)
      box(report.text, MB_ICONINFORMATION);
    else if (report.kind == setup::Report::Kind::Error)
      box(report.text, MB_ICONERROR);
  }
  return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  // Before anything can load a DLL: from now on only the system folder is searched. (Windows 10
  // always has the call; should it fail, loadMsiLibrary still names the system folder itself.)
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  const setup::MsiLibrary msi = setup::loadMsiLibrary();

  int count = 0;
  std::vector<std::u16string> given;
  {
    const platform::LocalMemory<LPWSTR> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!arguments)
      return setup::kBadCommandLine;
    for (int i = 1; i < count; ++i)
      given.emplace_back(reinterpret_cast<const char16_t*>(arguments.get()[i]));
  }

  const setup::Mode mode = setup::classify(given);
  // Without Windows Installer nothing works, not even the usage: a usage shown says that
  // msi.dll was found in the system folder.
  if (!msi) {
    if (!mode.quiet)
      box(setup::report(setup::kInstallerUnavailable, "").text, MB_ICONERROR);
    return setup::kInstallerUnavailable;
  }
  if (mode.unrecognised) {
    if (!mode.quiet)
      box(setup::usage(), MB_ICONINFORMATION);
    return setup::kBadCommandLine;
  }
  if (!mode.quiet && box(setup::confirmation(mode), MB_YESNO | MB_ICONINFORMATION) != IDYES)
    return setup::kUserCancelled;

  WorkFiles files;
  if (!writePackage(files)) {
    if (!mode.quiet)
      box(setup::packageNotWritten(), MB_ICONERROR);
    return setup::kPackageNotWritten;
  }
  if (mode.restore)
    return restoreMode(msi, files, mode.quiet);
  return installMode(msi, files, mode.quiet);
}
