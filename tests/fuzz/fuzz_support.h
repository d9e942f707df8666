// What the fuzz targets share: a broken property stops the run with a trap, and a target that
// reads files works in a scratch folder of its process, removed at exit.

#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

inline void check(bool ok) {
  if (!ok)
    __builtin_trap();
}

// Where scratch folders go: $TV_FUZZ_SCRATCH when set, else /dev/shm (memory) when it exists,
// else the temp dir.
inline std::filesystem::path scratchParent() {
  const char* parent = std::getenv("TV_FUZZ_SCRATCH");
  if (parent != nullptr && *parent != 0)
    return parent;
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error))
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

namespace detail {
// The process's scratch folder once made; never destroyed, so that the exit handler can still
// remove it.
inline const std::filesystem::path* scratchFolder = nullptr;

inline void removeScratch() {
  std::error_code ignored;
  if (scratchFolder)
    std::filesystem::remove_all(*scratchFolder, ignored);
}
}  // namespace detail

// The scratch folder of this process, "<name>-<pid>", made empty at the first call (the name of
// later calls is not looked at) and removed when the process exits.
inline const std::filesystem::path& scratch(std::string_view name) {
  static const std::filesystem::path* const folder = [name] {
    auto* path = new std::filesystem::path(scratchParent() /
                                           (std::string(name) + "-" + std::to_string(getpid())));
    std::error_code ignored;
    std::filesystem::remove_all(*path, ignored);
    std::filesystem::create_directories(*path);
    detail::scratchFolder = path;
    std::atexit(detail::removeScratch);
    return path;
  }();
  return *folder;
}

// Writes `size` bytes as the whole of `file`; a failed write stops the run.
inline void writeBytes(const std::filesystem::path& file, const void* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  check(!out.fail());
}

}  // namespace fuzz
