// Owners of what Windows hands out, each released exactly once by its last owner's end: an open
// kernel handle (both INVALID_HANDLE_VALUE and null mean "no handle", since Windows calls return
// either), an open registry key, a Windows Installer handle, a loaded library, memory that
// Windows allocated for the caller to free with LocalFree, and memory that COM or the shell
// allocated for the caller to free with CoTaskMemFree. Header only, Windows tree only.

#pragma once

#include <windows.h>
// clang-format off
#include <objbase.h>
#include <msi.h>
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

// A Windows Installer handle (a database, a view, a record) opened through out() or given at
// construction, closed with `close`: ::MsiCloseHandle where msi.dll is imported, or the same
// function taken from msi.dll at run time where it is not.
class InstallerHandle {
 public:
  using Close = decltype(&::MsiCloseHandle);

  explicit InstallerHandle(Close close, MSIHANDLE handle = 0) : close_(close), handle_(handle) {}
  ~InstallerHandle() { reset(); }
  InstallerHandle(const InstallerHandle&) = delete;
  InstallerHandle& operator=(const InstallerHandle&) = delete;

  // Where an opening call writes the handle; the owner must be empty.
  MSIHANDLE* out() { return &handle_; }
  MSIHANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  void reset() {
    if (handle_)
      close_(handle_);
    handle_ = 0;
  }

 private:
  Close close_;
  MSIHANDLE handle_ = 0;
};

// A library loaded with LoadLibraryExW, freed with FreeLibrary unless released.
class Library {
 public:
  Library() = default;
  explicit Library(HMODULE module) : module_(module) {}
  ~Library() { reset(); }
  Library(Library&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  Library& operator=(Library&& other) noexcept {
    if (this != &other) {
      reset();
      module_ = std::exchange(other.module_, nullptr);
    }
    return *this;
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  // Hands the library over still loaded: it stays loaded for the rest of the process.
  HMODULE release() { return std::exchange(module_, nullptr); }
  void reset() {
    if (module_)
      ::FreeLibrary(module_);
    module_ = nullptr;
  }

 private:
  HMODULE module_ = nullptr;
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
