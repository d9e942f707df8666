#include "installer/actions/plugin_locks.h"

// clang-format off
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <vector>

#include "installer/actions/checks.h"
#include "installer/actions/profile_restore.h"
#include "installer/actions/system_lookup.h"
#include "installer/actions/win_files.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {
namespace {

namespace fs = std::filesystem;

bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

SecurityDescriptor fromSddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    throw Failure(text::kCheckFailed);
  return SecurityDescriptor(descriptor);
}

// Straight onto the object (NtSetSecurityObject): nothing is passed on to what a folder holds,
// each of which the package locks or refuses itself. (Wine 8's SetSecurityInfo, besides, gives
// Everyone read access back.)
void writeSecurity(HANDLE object, const fs::path& path, PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision))
    throw Failure(text::kNotLocked, path);
  const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED)
                                               ? PROTECTED_DACL_SECURITY_INFORMATION
                                               : UNPROTECTED_DACL_SECURITY_INFORMATION;
  if (!::SetKernelObjectSecurity(
          object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | inheritance,
          descriptor))
    throw Failure(text::kNotLocked, path);
}

bool makeFolder(const fs::path& path, PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  if (::CreateDirectoryW(path.c_str(), descriptor ? &attributes : nullptr))
    return true;
  if (::GetLastError() == ERROR_ALREADY_EXISTS)
    return false;
  throw Failure(text::kFolderRights, path);
}

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE)
      ::FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The names of what `folder` holds, without "." and "..". Failure: kFolderRights + folder.
std::vector<std::wstring> entriesOf(const fs::path& folder) {
  WIN32_FIND_DATAW data{};
  const FindHandle find(::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE)
    throw Failure(text::kFolderRights, folder);
  std::vector<std::wstring> names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..")
      names.push_back(name);
  } while (::FindNextFileW(find.get(), &data));
  if (::GetLastError() != ERROR_NO_MORE_FILES)
    throw Failure(text::kFolderRights, folder);
  return names;
}

// The module file opened to be locked: read sharing only, no reparse point followed, one plain
// file. Missing: kNotLocked; other failures to open: kFileBusy; else kNotPlainFile.
Handle openModule(const fs::path& path) {
  // Reading its data too, so that the sharing check meets anyone who may write it.
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ | WRITE_DAC | WRITE_OWNER, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      throw Failure(text::kNotLocked, path);
    throw Failure(text::kFileBusy, path);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    throw Failure(text::kNotPlainFile, path);
  return file;
}

bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

const SecurityAccess& systemSecurity() {
  static const SecurityAccess access{readFolderSecurity, writeSecurity, makeFolder};
  return access;
}

LockPlatform currentLockPlatform() {
  const std::wstring self = tokenUserSid(openUserToken().get());
  return underWine() ? wineLocks(self) : windowsLocks(self);
}

std::array<fs::path, 3> ownFolders(const fs::path& programData) {
  const fs::path plugin = programData / L"obs-studio" / L"plugins" / L"tallyvane";
  return {plugin, plugin / L"bin", plugin / L"bin" / L"64bit"};
}

fs::path programDataOfPluginFolder(const std::wstring& pluginFolder) {
  std::wstring_view given = pluginFolder;
  if (!given.empty() && given.back() == L'\\')
    given.remove_suffix(1);
  const fs::path programData = knownFolderPath(FOLDERID_ProgramData, nullptr);
  if (given.empty() || !equalIgnoringCase(given, ownFolders(programData)[0].native()))
    throw Failure(text::kNoPluginFolder);
  return programData;
}

void makePluginFolders(const fs::path& programData, const LockPlatform& platform,
                       const SecurityAccess& access) {
  HeldFolders held;
  if (!openDirectoryChain(programData, held))
    throw Failure(text::kFolderRights, programData);

  // OBS's folders, shared with other plugins: made as anyone would make them, then judged.
  fs::path folder = programData;
  for (const wchar_t* name : {L"obs-studio", L"plugins"}) {
    folder /= name;
    access.makeFolder(folder, nullptr);
    if (!openFolder(folder, held, READ_CONTROL))
      throw Failure(text::kFolderRights, folder);
    const SecurityDescriptor descriptor = access.read(held.back().get(), folder);
    if (!judgeFolder(descriptor.get(), FolderPlace::Above, platform.self).safe())
      throw Failure(text::kFolderOpenToUsers, folder);
  }

  // The plugin's own: locked from the moment they exist.
  const SecurityDescriptor lock = fromSddl(kLockedFolderSddl);
  for (const fs::path& own : ownFolders(programData)) {
    const bool made = access.makeFolder(own, lock.get());
    if (!openFolder(own, held, READ_CONTROL | WRITE_DAC | WRITE_OWNER))
      throw Failure(text::kFolderRights, own);
    const HANDLE handle = held.back().get();
    if (!made) {
      const SecurityDescriptor found = access.read(handle, own);
      if (!judgeExistingOwnFolder(found.get(), platform.system).safe())
        throw Failure(text::kFolderOpenToUsers, own);
      access.write(handle, own, lock.get());
    }
    if (!hasExactLock(access.read(handle, own).get(), platform.lockedFolder))
      throw Failure(text::kNotLocked, own);
  }
}

void checkPluginLocks(const fs::path& programData, const LockPlatform& platform,
                      const SecurityAccess& access) {
  const auto own = ownFolders(programData);
  HeldFolders held;
  if (!openDirectoryChain(own[0].parent_path(), held))
    throw Failure(text::kNotLocked, own[0]);
  const std::vector<std::wstring> expected[] = {{L"tallyvane.dll", L"bin"}, {L"64bit"},
                                                {L"tallyvane.dll"}};
  for (std::size_t index = 0; index < own.size(); ++index) {
    if (!openFolder(own[index], held, READ_CONTROL))
      throw Failure(text::kNotLocked, own[index]);
    if (!hasExactLock(access.read(held.back().get(), own[index]).get(), platform.lockedFolder))
      throw Failure(text::kNotLocked, own[index]);
    for (const std::wstring& name : entriesOf(own[index])) {
      bool ours = false;
      for (const std::wstring& known : expected[index])
        ours = ours || equalIgnoringCase(name, known);
      if (!ours)
        throw Failure(text::kForeignEntry, own[index] / name);
    }
  }

  const SecurityDescriptor lock = fromSddl(kLockedFileSddl);
  for (const fs::path& module : moduleLocations(programData)) {
    const Handle file = openModule(module);
    if (!ownedBySystem(access.read(file.get(), module).get(), platform.system))
      throw Failure(text::kNotLocked, module);
    access.write(file.get(), module, lock.get());
    if (!hasExactLock(access.read(file.get(), module).get(), platform.lockedFile))
      throw Failure(text::kNotLocked, module);
  }
}

void undoPluginFolders(const fs::path& programData, const LockPlatform& platform,
                       const SecurityAccess& access) {
  const auto own = ownFolders(programData);
  for (auto folder = own.rbegin(); folder != own.rend(); ++folder) {
    HeldFolders held;
    if (!openDirectoryChain(folder->parent_path(), held))
      continue;
    {
      HeldFolders self;
      if (!openFolder(*folder, self, READ_CONTROL))
        continue;
      if (!hasExactLock(access.read(self.back().get(), *folder).get(), platform.lockedFolder))
        return;
    }
    // Locked: nobody but the administrators can have put anything in it since it was judged.
    if (!::RemoveDirectoryW(folder->c_str()))
      return;
  }
}

}  // namespace actions
