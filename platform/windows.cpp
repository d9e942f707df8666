#include <windows.h>

#include "platform/platform.h"

namespace platform {
namespace {

std::error_code lastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

}  // namespace

std::uint64_t availableSpace(const std::filesystem::path& folder) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    throw std::system_error(lastError(), "free space query");
  }
  return available.QuadPart;
}

std::error_code replaceFile(const std::filesystem::path& source,
                            const std::filesystem::path& target) {
  if (!::MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastError();
  }
  return {};
}

}  // namespace platform
