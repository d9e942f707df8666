#include "installer/setup/msi_library.h"

#include "platform/win_owners.h"

namespace setup {
namespace {

template <typename Function>
bool find(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  return function != nullptr;
}

}  // namespace

MsiLibrary loadMsiLibrary() {
  MsiLibrary msi;
  platform::Library library(::LoadLibraryExW(L"msi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!library)
    return {};
  const HMODULE module = library.get();
  const bool found = find(module, "MsiSetInternalUI", msi.setInternalUI) &&
                     find(module, "MsiSetExternalUIW", msi.setExternalUI) &&
                     find(module, "MsiQueryProductStateW", msi.queryProductState) &&
                     find(module, "MsiInstallProductW", msi.installProduct) &&
                     find(module, "MsiOpenDatabaseW", msi.openDatabase) &&
                     find(module, "MsiDatabaseOpenViewW", msi.databaseOpenView) &&
                     find(module, "MsiViewExecute", msi.viewExecute) &&
                     find(module, "MsiViewFetch", msi.viewFetch) &&
                     find(module, "MsiRecordReadStream", msi.recordReadStream) &&
                     find(module, "MsiCloseHandle", msi.closeHandle);
  if (!found)
    return {};
  msi.module = library.release();
  return msi;
}

}  // namespace setup
