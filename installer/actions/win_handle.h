// Owners of what Windows hands out: an open kernel handle, closed exactly once by its last
// owner's end (both INVALID_HANDLE_VALUE and null mean "no handle", since Windows calls return
// either), and memory that Windows allocated for the caller to free with LocalFree.

#pragma once

#include <windows.h>

#include <memory>
#include <utility>

namespace actions {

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

struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
// Memory that Windows allocated with LocalAlloc (a SID's text, a security descriptor, a SID).
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalFreeDeleter>;

}  // namespace actions
