#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {
namespace {

std::error_code lastError() {
  return {errno, std::generic_category()};
}

// Writes a file's or a folder's data and metadata through to the disk.
std::error_code syncPath(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0)
    return lastError();
  std::error_code error;
  if (::fsync(fd) != 0)
    error = lastError();
  ::close(fd);
  return error;
}

}  // namespace

std::uint64_t availableSpace(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) {
    throw std::system_error(lastError(), "free space query");
  }
  return std::uint64_t{info.f_bavail} * info.f_frsize;
}

std::error_code replaceFile(const std::filesystem::path& source,
                            const std::filesystem::path& target) {
  // The data first, so that the name never points at a file whose content is not on disk.
  if (std::error_code error = syncPath(source, O_RDONLY))
    return error;
  if (::rename(source.c_str(), target.c_str()) != 0)
    return lastError();
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
    folder = ".";
  return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace platform
