/*
 * Implements the platform calls with POSIX files, locks and renames. The file classes open their
 * descriptor in the constructor and record the outcome there, so a caller checks status() or
 * created() before using the other methods; a handle of -1 means nothing is open. Errors come back
 * as errno values in the generic category. The two replace functions make a rename durable by
 * flushing the folder that holds the target, through the same helper.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/platform.h"

namespace platform {
namespace {

// Call this straight after the failing call: a later close() or unlink() may overwrite errno.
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

// ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
bool notFound(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// A bare name such as "a.json" has an empty parent, which open() would reject; its folder is the
// current one.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::uint64_t availableSpace(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) {
    throw std::system_error(lastError(), "free space query");
  }
  // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000. Widening first keeps the product in 64 bits.
  return std::uint64_t{info.f_bavail} * info.f_frsize;
}

std::error_code replaceFile(const std::filesystem::path& source,
                            const std::filesystem::path& target) {
  // The data first, so that the name never points at a file whose content is not on disk.
  if (std::error_code error = syncPath(source, O_RDONLY))
    return error;
  if (::rename(source.c_str(), target.c_str()) != 0)
    return lastError();
  return syncPath(folderOf(target), O_RDONLY | O_DIRECTORY);
}

std::uint32_t processId() {
  return static_cast<std::uint32_t>(::getpid());
}

std::filesystem::path dataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative value falls through to HOME, which must be absolute as well.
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
  // flock belongs to the open file description, so a second FileLock on the same path gets InUse
  // even within one process.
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

// The source is left with -1 and Unlocked, so only the new owner closes the descriptor and thereby
// ends the lock.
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
  // Failed and InUse outlive a release, so the outcome of the attempt stays readable.
  if (status_ == Status::Held)
    status_ = Status::Unlocked;
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) {
  // Without O_NONBLOCK a FIFO would wait for a writer; the descriptor is made blocking again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = lastError();
    status_ = notFound(errno) ? Status::Missing : errno == ELOOP ? Status::Link : Status::Failed;
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // status_ keeps its initial Failed here, and handle_ stays -1, so the destructor does not
    // close the descriptor again.
    error_ = lastError();
    ::close(fd);
    return;
  }
  handle_ = fd;
  status_ = Status::Open;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0)
    ::close(static_cast<int>(handle_));
}

std::error_code ReadOnlyFile::facts(std::uint64_t& links, bool& plain) const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0)
    return lastError();
  links = info.st_nlink;
  plain = S_ISREG(info.st_mode);
  return {};
}

std::error_code ReadOnlyFile::size(std::uint64_t& bytes) const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0)
    return lastError();
  if (info.st_size < 0)
    return std::make_error_code(std::errc::value_too_large);
  bytes = static_cast<std::uint64_t>(info.st_size);
  return {};
}

std::size_t ReadOnlyFile::read(void* buffer, std::size_t capacity, std::error_code& error) {
  ssize_t n;
  // A signal before any data arrives is retried. A count below `capacity` is not the end of the
  // file; only 0 with `error` clear is.
  do {
    n = ::read(static_cast<int>(handle_), buffer, capacity);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error = lastError();
    return 0;
  }
  error.clear();
  return static_cast<std::size_t>(n);
}

NewFile::NewFile(const std::filesystem::path& path) {
  // O_EXCL makes the existence check and the creation one step. The process's umask narrows the
  // 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = lastError();
    return;
  }
  handle_ = fd;
  created_ = true;
}

NewFile::~NewFile() {
  close();
}

std::size_t NewFile::write(const void* data, std::size_t size, std::error_code& error) {
  ssize_t n;
  do {
    n = ::write(static_cast<int>(handle_), data, size);
  } while (n < 0 && errno == EINTR);
  // Zero bytes written counts as an I/O error, so a caller looping over partial writes cannot
  // spin; a call with `size` 0 therefore fails too.
  if (n <= 0) {
    error = n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
    return 0;
  }
  error.clear();
  return static_cast<std::size_t>(n);
}

std::error_code NewFile::flush() {
  if (::fsync(static_cast<int>(handle_)) != 0)
    return lastError();
  return {};
}

void NewFile::close() {
  if (handle_ >= 0)
    ::close(static_cast<int>(handle_));
  // Resetting the handle lets the destructor run after an explicit close() without closing a
  // reused descriptor number.
  handle_ = -1;
}

BackupReplace replaceKeepingBackup(const std::filesystem::path& source,
                                   const std::filesystem::path& target,
                                   const std::filesystem::path& backup) {
  BackupReplace result;
  struct stat info {};
  // The mask drops the file type bits, so a mode of 0100644 becomes 0644. This precedes every name
  // change: a failure leaves the target and backup names alone.
  if (::stat(target.c_str(), &info) != 0 || ::chmod(source.c_str(), info.st_mode & 07777) != 0) {
    result.error = lastError();
    return result;
  }
  // link() refuses an existing backup name, so nothing there is ever overwritten.
  if (::link(target.c_str(), backup.c_str()) != 0) {
    result.error = lastError();
    return result;
  }
  // Both names now refer to the old file; the rename moves only the target name to the new one, so
  // the target is never missing.
  if (::rename(source.c_str(), target.c_str()) != 0) {
    result.error = lastError();
    ::unlink(backup.c_str());
    return result;
  }
  // Set before the flush, so that a flush error still tells the caller the files were swapped.
  result.replaced = true;
  result.error = syncPath(folderOf(target), O_RDONLY | O_DIRECTORY);
  return result;
}

std::error_code probePath(const std::filesystem::path& path, bool& exists) {
  struct stat info {};
  exists = false;
  if (::lstat(path.c_str(), &info) == 0) {
    exists = true;
    return {};
  }
  if (notFound(errno))
    return {};
  return lastError();
}

std::string newGuid() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked, so the loop fills the rest.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw std::runtime_error("GUID");
    got += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 digits, 4 hyphens, 2 braces and the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace platform
