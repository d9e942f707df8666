#include "installer/actions/win_files.h"

#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {
namespace {

namespace fs = std::filesystem;

bool notFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool linkOrFolder(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

}  // namespace

bool openFolder(const fs::path& path, HeldFolders& held, DWORD moreAccess) {
  Handle folder(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | moreAccess,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) {
    if (notFound(::GetLastError()))
      return false;
    throw Failure(text::kFolderRights, path);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    throw Failure(text::kNotPlainFolder, path);
  held.push_back(std::move(folder));
  return true;
}

bool openDirectoryChain(const fs::path& path, HeldFolders& held, DWORD moreAccess) {
  if (!path.has_root_name() || !path.has_root_directory())
    throw Failure(text::kNotAbsolute);
  fs::path prefix = path.root_path();
  if (!openFolder(prefix, held, moreAccess))
    return false;
  for (const fs::path& component : path.relative_path()) {
    if (component.empty())  // after a final separator
      continue;
    if (component == L"." || component == L"..")
      throw Failure(text::kInvalidPath);
    prefix /= component;
    if (!openFolder(prefix, held, moreAccess))
      return false;
  }
  return true;
}

Handle openExistingFile(const fs::path& path, bool allowMissing) {
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    if (allowMissing && notFound(::GetLastError()))
      return {};
    throw Failure(text::kFileBusy, path);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1 ||
      linkOrFolder(info.dwFileAttributes))
    throw Failure(text::kNotPlainFile, path);
  return file;
}

}  // namespace actions
