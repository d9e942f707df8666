#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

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

std::uint32_t processId() {
  return static_cast<std::uint32_t>(::getpid());
}

std::filesystem::path dataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/')
    return std::filesystem::path(xdg) / "Tallyvane";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "share" / "Tallyvane";
  throw std::runtime_error("LocalAppData");
}

FileLock::FileLock(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = lastError();
    status_ = Status::Failed;
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error_ = lastError();
    status_ = errno == EWOULDBLOCK ? Status::InUse : Status::Failed;
    ::close(fd);
    return;
  }
  handle_ = fd;
  status_ = Status::Held;
}

FileLock::~FileLock() {
  release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      status_(std::exchange(other.status_, Status::Unlocked)),
      error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
    status_ = std::exchange(other.status_, Status::Unlocked);
    error_ = other.error_;
  }
  return *this;
}

void FileLock::release() {
  if (handle_ >= 0)
    ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (status_ == Status::Held)
    status_ = Status::Unlocked;
}

}  // namespace platform
