// windows.h first: the other Windows headers need what it defines.
#include <windows.h>
// clang-format off
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <stdexcept>
#include <utility>

#include "platform/platform.h"
#include "platform/win_owners.h"

namespace platform {
namespace {

// Reads the thread's last-error code, so call it directly after the failed call, before another
// API call overwrites the code.
std::error_code lastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool notFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// Counts the bytes open to the calling user, which per-user quotas can make fewer than the volume
// has free.
std::uint64_t availableSpace(const std::filesystem::path& folder) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    throw std::system_error(lastError(), "free space query");
  }
  return available.QuadPart;
}

// Both paths must be on one volume: without MOVEFILE_COPY_ALLOWED the move fails rather than
// copying. MOVEFILE_WRITE_THROUGH holds the return back until the move has reached the disk.
std::error_code replaceFile(const std::filesystem::path& source,
                            const std::filesystem::path& target) {
  if (!::MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastError();
  }
  return {};
}

std::uint32_t processId() {
  return ::GetCurrentProcessId();
}

std::filesystem::path dataFolder() {
  PWSTR folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  // The shell's string must be freed even when the call fails, so the owner takes it before the
  // check that may throw.
  const CoTaskMemory<wchar_t> owned(folder);
  if (FAILED(result) || !folder)
    throw std::runtime_error("LocalAppData");
  return std::filesystem::path(owned.get()) / L"Tallyvane";
}

namespace {
HANDLE asHandle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}
const std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}  // namespace

// The open handle is the lock: share mode 0 makes a second open for reading or writing fail with a
// sharing violation until it is closed. OPEN_ALWAYS also accepts an existing file, so one left
// behind by an earlier holder does not block.
FileLock::FileLock(const std::filesystem::path& path) {
  handle_ = kNoHandle;
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = lastError();
    status_ = ::GetLastError() == ERROR_SHARING_VIOLATION ? Status::InUse : Status::Failed;
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  status_ = Status::Held;
}

FileLock::~FileLock() {
  release();
}

// The source is left with no handle, so its destructor cannot close the one that moved, and the
// lock passes over without a gap.
FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      status_(std::exchange(other.status_, Status::Unlocked)),
      error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, kNoHandle);
    status_ = std::exchange(other.status_, Status::Unlocked);
    error_ = other.error_;
  }
  return *this;
}

void FileLock::release() {
  if (handle_ != kNoHandle && handle_ != -1)
    ::CloseHandle(asHandle(handle_));
  handle_ = kNoHandle;
  // InUse and Failed outlive a release, so the constructor's outcome can still be read.
  if (status_ == Status::Held)
    status_ = Status::Unlocked;
}

// FILE_SHARE_READ keeps writers out while the handle is open, and makes the open fail if one is
// already there. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target, which lets
// facts() recognise it.
ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) {
  handle_ = kNoHandle;
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    error_ = {static_cast<int>(code), std::system_category()};
    status_ = notFound(code) ? Status::Missing : Status::Failed;
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  status_ = Status::Open;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != kNoHandle)
    ::CloseHandle(asHandle(handle_));
}

std::error_code ReadOnlyFile::facts(std::uint64_t& links, bool& plain) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(asHandle(handle_), &info))
    return lastError();
  links = info.nNumberOfLinks;
  plain = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  return {};
}

std::error_code ReadOnlyFile::size(std::uint64_t& bytes) const {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(asHandle(handle_), &value))
    return lastError();
  bytes = static_cast<std::uint64_t>(value.QuadPart);
  return {};
}

// One call asks for at most 0x40000000 bytes (1 GiB), because ReadFile takes a 32-bit count: a
// capacity of 4 GiB would otherwise turn into 0. A result of 0 with a cleared error is the end of
// the file; 0 with an error set is a failed read.
std::size_t ReadOnlyFile::read(void* buffer, std::size_t capacity, std::error_code& error) {
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(capacity > 0x40000000u ? 0x40000000u : capacity);
  if (!::ReadFile(asHandle(handle_), buffer, wanted, &got, nullptr)) {
    error = lastError();
    return 0;
  }
  error.clear();
  return got;
}

// CREATE_NEW fails when the name is taken, so an existing file is never truncated, and created_
// becomes true only if this object made the file.
NewFile::NewFile(const std::filesystem::path& path) {
  handle_ = kNoHandle;
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = lastError();
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  created_ = true;
}

NewFile::~NewFile() {
  close();
}

std::size_t NewFile::write(const void* data, std::size_t size, std::error_code& error) {
  DWORD written = 0;
  const DWORD wanted = static_cast<DWORD>(size > 0x40000000u ? 0x40000000u : size);
  if (!::WriteFile(asHandle(handle_), data, wanted, &written, nullptr)) {
    error = lastError();
    return 0;
  }
  // Success with nothing written becomes an error, so a caller looping over the remaining bytes
  // cannot spin forever.
  if (written == 0) {
    error = std::make_error_code(std::errc::io_error);
    return 0;
  }
  error.clear();
  return written;
}

std::error_code NewFile::flush() {
  if (!::FlushFileBuffers(asHandle(handle_)))
    return lastError();
  return {};
}

void NewFile::close() {
  if (handle_ != kNoHandle)
    ::CloseHandle(asHandle(handle_));
  handle_ = kNoHandle;
}

BackupReplace replaceKeepingBackup(const std::filesystem::path& source,
                                   const std::filesystem::path& target,
                                   const std::filesystem::path& backup) {
  BackupReplace result;
  if (::ReplaceFileW(target.c_str(), source.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
    result.replaced = true;
    return result;
  }
  const DWORD code = ::GetLastError();
  result.error = {static_cast<int>(code), std::system_category()};
  // These two leave the target under the backup name and the source where it was.
  if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    result.replaced = !::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  return result;
}

// An empty error with exists false means the path is known to be absent; a set error, such as
// denied access, leaves the answer unknown.
std::error_code probePath(const std::filesystem::path& path, bool& exists) {
  exists = false;
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    exists = true;
    return {};
  }
  const DWORD code = ::GetLastError();
  if (notFound(code))
    return {};
  return {static_cast<int>(code), std::system_category()};
}

std::string newGuid() {
  GUID guid{};
  // A GUID in text is 38 characters with its braces, 39 with the final zero, so 40 are enough.
  // They are all ASCII, so the narrowing below loses nothing.
  wchar_t text[40] = {};
  if (FAILED(::CoCreateGuid(&guid)) || ::StringFromGUID2(guid, text, 40) == 0)
    throw std::runtime_error("GUID");
  std::string ascii;
  for (const wchar_t* c = text; *c; ++c)
    ascii += static_cast<char>(*c);
  return ascii;
}

}  // namespace platform
