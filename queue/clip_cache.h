// The clip cache: the clip files of one queue folder and the bytes they take.
//
// Invariants: `diskBytes` is the size of every clip file found when the folder was opened
// (readable or not) plus every byte written since, less the sizes of files deleted; a write is
// admitted only while that total stays within the quota, and the volume's free space is probed
// at most once per 8 MiB admitted. Clip ids only grow: `lastId` is the largest id read from a
// clip header or handed out, and a new clip takes an id above it.

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "queue/clip.h"

namespace vane {

// Cache limits.
inline constexpr std::uint64_t kQuotaBytes = 4294967296ull;       // 4096 MiB
inline constexpr std::uint64_t kMinFreeBytes = 134217727ull;      // free space must exceed
inline constexpr std::uint64_t kSpaceProbeInterval = 8388607ull;  // bytes between probes

// A finished clip lasts at least this long past its last audible or visible moment.
inline constexpr std::int64_t kEndTailUs = 30000;

// Loading reads a clip file front to back in reads of kLoadMinRead bytes, each next read twice
// as long up to kLoadMaxRead; a payload that ends beyond the next read is sought over instead,
// and the read after a seek is kLoadMinRead again. Each read is a system call, which costs
// more than copying tens of KiB, so even the shortest read is large: a file of up to 256 KiB
// comes in one read.
inline constexpr std::size_t kLoadMinRead = 262144;
inline constexpr std::size_t kLoadMaxRead = 1048576;

struct ClipCache {
  explicit ClipCache(const std::filesystem::path& queueFolder) : folder(queueFolder) {}

  std::filesystem::path folder;
  std::uint64_t diskBytes = 0;
  std::uint64_t spaceCounter = 8388608;  // past the interval: the first write probes
  std::uint64_t lastId = 0;

  // What opening the folder found: its clips in folder order, and whether any clip file could
  // not be read (such a file stays on disk and its bytes are counted).
  struct Loaded {
    std::vector<std::shared_ptr<Clip>> clips;
    bool failed = false;
  };

  // Creates the folder if needed and loads every clip file in it. Throws the file-system error
  // when the folder cannot be created or listed.
  Loaded loadFolder();

  // A new clip of `source` with a fresh id (the wall clock in µs, kept above lastId) and its
  // path in the folder; its file is not created yet.
  std::shared_ptr<Clip> newClip(const std::string& source);

  // Writing clip files. Failures throw std::runtime_error with a short English text.
  void admit(std::uint64_t bytes);
  void createClipFile(Clip& clip);
  void appendRecord(Clip& clip, RecordHeader header, const std::uint8_t* payload);
  void finishClip(Clip& clip);

  // Deletes the clip's file and marker and releases the file's bytes. When the file cannot be
  // deleted it stays, with a marker so that it comes back interrupted, and this returns false.
  // The clip takes no further records either way.
  bool removeClipFiles(Clip& clip);

 private:
  // What loading reuses from one file of the folder to the next.
  struct FolderWalk;

  // The clip in one file, or null when the file cannot be read as a clip.
  std::shared_ptr<Clip> load(const std::filesystem::path& path, FolderWalk& walk);
};

}  // namespace vane
