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

std::uint32_t processId() {
  return ::GetCurrentProcessId();
}

std::filesystem::path dataFolder() {
  PWSTR folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  if (FAILED(result) || !folder) {
    ::CoTaskMemFree(folder);
    throw std::runtime_error("LocalAppData");
  }
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path / L"Tallyvane";
}

namespace {
HANDLE asHandle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}
const std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}  // namespace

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
  if (status_ == Status::Held)
    status_ = Status::Unlocked;
}

}  // namespace platform
