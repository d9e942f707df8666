#include "installer/actions/plugin_folders.h"

#include <aclapi.h>

#include "installer/actions/folder_security.h"
#include "installer/actions/win_files.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {
namespace {

namespace fs = std::filesystem;

// How many handles openDirectoryChain holds for `path`: the root and each component.
std::size_t chainLength(const fs::path& path) {
  std::size_t count = 1;
  for (const fs::path& component : path.relative_path())
    count += component.empty() ? 0 : 1;
  return count;
}

}  // namespace

SecurityDescriptor readFolderSecurity(HANDLE folder, const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetSecurityInfo(folder, SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, nullptr, nullptr, &descriptor);
  SecurityDescriptor owned(descriptor);
  if (status != ERROR_SUCCESS || !owned)
    throw Failure(text::kFolderRights, path);
  return owned;
}

fs::path pluginFolderChainEnd(const fs::path& programData) {
  return programData / L"obs-studio" / L"plugins" / L"tallyvane" / L"bin" / L"64bit";
}

void checkPluginFolders(const fs::path& programData, const LockPlatform& platform,
                        const FolderSecurityReader& read) {
  const fs::path end = pluginFolderChainEnd(programData);
  HeldFolders held;
  openDirectoryChain(end, held, READ_CONTROL);

  // held[i] is the folder of the chain's first i + 1 components.
  const std::size_t obsStudio = chainLength(programData);
  const std::size_t plugin = obsStudio + 2;  // obs-studio, plugins, then tallyvane
  fs::path folder = programData;
  std::size_t index = obsStudio;
  for (const wchar_t* name : {L"obs-studio", L"plugins", L"tallyvane", L"bin", L"64bit"}) {
    folder /= name;
    if (index >= held.size())
      return;
    const SecurityDescriptor descriptor = read(held[index].get(), folder);
    const FolderVerdict verdict =
        index < plugin ? judgeFolder(descriptor.get(), FolderPlace::Above, platform.self)
                       : judgeExistingOwnFolder(descriptor.get(), platform.system);
    if (!verdict.safe())
      throw Failure(text::kFolderOpenToUsers, folder);
    ++index;
  }
}

}  // namespace actions
