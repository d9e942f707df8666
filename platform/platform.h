// The operating-system seam: the few calls that the standard library cannot make portably.
// Each has a Windows and a POSIX implementation; nothing else in the engine or the host calls
// the operating system for these: free space, written-through replace, the per-user data
// folder and the exclusive lock file.

#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace platform {

// Bytes available to the current user on the volume that holds `folder`. Throws
// std::system_error when the query fails.
std::uint64_t availableSpace(const std::filesystem::path& folder);

// Replaces `target` by `source` in one step, overwriting it, and returns only once the move is
// on disk. Returns the error, empty on success; on failure `source` is left where it was.
std::error_code replaceFile(const std::filesystem::path& source,
                            const std::filesystem::path& target);

// The id of the running process.
std::uint32_t processId();

// The per-user folder that holds everything the plugin keeps on disk; not created here.
// Windows: the LocalAppData known folder + "Tallyvane". POSIX: $XDG_DATA_HOME/Tallyvane when
// XDG_DATA_HOME is an absolute path, else $HOME/.local/share/Tallyvane. Throws
// std::runtime_error("LocalAppData") when the system cannot name the folder.
std::filesystem::path dataFolder();

// An exclusive lock held by keeping a file open: the file is created when missing, its content
// is never read or written, and the lock ends with the handle, so a file left behind by a
// killed process does not block. Windows: CreateFileW with share mode 0, a sharing violation
// meaning "in use". POSIX: flock(LOCK_EX | LOCK_NB) on the open file, EWOULDBLOCK meaning
// "in use" (the lock is advisory there: it holds against other holders of this lock).
class FileLock {
 public:
  enum class Status { Unlocked, Held, InUse, Failed };

  FileLock() = default;
  // Tries once to take the lock on `path`; status() tells the outcome.
  explicit FileLock(const std::filesystem::path& path);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  Status status() const { return status_; }
  bool held() const { return status_ == Status::Held; }
  // The system's error when status() is Failed or InUse.
  std::error_code error() const { return error_; }
  // Closes the file; the lock is free for others afterwards.
  void release();

 private:
  std::intptr_t handle_ = -1;
  Status status_ = Status::Unlocked;
  std::error_code error_;
};

}  // namespace platform
