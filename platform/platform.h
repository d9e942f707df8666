// The operating-system seam: the few calls that the standard library cannot make portably.
// Each has a Windows and a POSIX implementation; nothing else in the engine, the host or the
// installer's collection restore calls the operating system for these: free space,
// written-through replace, the per-user data folder, the exclusive lock file, and the guarded
// file operations of the collection restore (reading without writers, creating a new file,
// replacing with a backup, new GUIDs).

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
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

// A file opened for sequential reading that nobody may write while it is open: Windows shares
// it for reading only (a file that OBS holds open for writing fails to open) and opens a
// reparse point itself instead of following it; POSIX opens it with O_NOFOLLOW and without
// blocking, so a symbolic link or a FIFO never stands in for the file.
class ReadOnlyFile {
 public:
  enum class Status { Open, Missing, Link, Failed };

  explicit ReadOnlyFile(const std::filesystem::path& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Missing: nothing at the path (Windows errors 2 and 3, POSIX ENOENT and ENOTDIR). Link:
  // POSIX only, the path is a symbolic link. Failed: any other error, in error().
  Status status() const { return status_; }
  std::error_code error() const { return error_; }

  // The number of hard links, and whether the file is plain: neither a folder nor a reparse
  // point (POSIX: a regular file). Returns the error when the handle's information is unreadable.
  std::error_code facts(std::uint64_t& links, bool& plain) const;
  std::error_code size(std::uint64_t& bytes) const;
  // Reads at most `capacity` bytes once; returns how many, 0 at the end or with `error` set.
  std::size_t read(void* buffer, std::size_t capacity, std::error_code& error);

 private:
  std::intptr_t handle_ = -1;
  Status status_ = Status::Failed;
  std::error_code error_;
};

// A file created new (failing when anything exists at its path) that only this process uses
// while it is open (Windows: no sharing).
class NewFile {
 public:
  explicit NewFile(const std::filesystem::path& path);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool created() const { return created_; }
  std::error_code error() const { return error_; }
  // Writes at most `size` bytes once; returns how many, 0 with `error` set on failure.
  std::size_t write(const void* data, std::size_t size, std::error_code& error);
  // Data and metadata through to the disk.
  std::error_code flush();
  void close();

 private:
  std::intptr_t handle_ = -1;
  bool created_ = false;
  std::error_code error_;
};

// What replaceKeepingBackup did.
struct BackupReplace {
  std::error_code error;  // empty when the whole replace succeeded
  // The previous target now lies under the backup name: replaceFile(backup, target) undoes it.
  // Can be true together with an error (POSIX: the folder could not be flushed afterwards).
  bool replaced = false;
};

// Replaces `target` by `source` in one step and keeps the previous target under `backup`,
// where nothing may exist yet. Windows: ReplaceFileW with a backup name; when it moved the
// target away but could not move the source in, the target is moved back. POSIX: the source
// takes the target's permission bits, the backup becomes a second hard link of the target,
// the source is renamed over the target and the folder is flushed; a failed rename removes
// the backup link again.
BackupReplace replaceKeepingBackup(const std::filesystem::path& source,
                                   const std::filesystem::path& target,
                                   const std::filesystem::path& backup);

// Whether anything (file, folder, link) exists at `path`, without following a link. Returns the
// error for any failure other than "not found" (Windows errors 2 and 3, POSIX ENOENT and
// ENOTDIR).
std::error_code probePath(const std::filesystem::path& path, bool& exists);

// A new random GUID in registry form: 38 characters, upper-case hexadecimal in braces, as
// "{8F0C2C1A-3B5D-4E6F-9A7B-0C1D2E3F4A5B}". Throws std::runtime_error when the system cannot
// make one.
std::string newGuid();

}  // namespace platform
