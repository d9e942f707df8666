// Owners of what Windows hands out, each released exactly once by its last owner's end: an open
// kernel handle (both INVALID_HANDLE_VALUE and null mean "no handle", since Windows calls return
// either), an open registry key, memory that Windows allocated for the caller to free with
// LocalFree, and memory that COM or the shell allocated for the caller to free with
// CoTaskMemFree. Header only, Windows tree only.

#pragma once

#include <windows.h>
// clang-format off
#include <objbase.h>
// clang-format on

#include <memory>
#include <utility>

namespace platform {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset() {
    if (*this)
      ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A registry key opened through out() (RegOpenKeyExW, RegCreateKeyExW, ...).
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { reset(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Where an opening call writes the key; the owner must be empty.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }
  void reset() {
    if (key_)
      ::RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
// Memory that Windows allocated with LocalAlloc (a SID's text, a security descriptor, a SID,
// CommandLineToArgvW's arguments).
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

struct CoTaskMemFreeDeleter {
  void operator()(void* memory) const { ::CoTaskMemFree(memory); }
};
// Memory that COM or the shell allocated with CoTaskMemAlloc (a known folder's path, ...).
template <typename T>
using CoTaskMemory = std::unique_ptr<T, CoTaskMemFreeDeleter>;

}  // namespace platform
