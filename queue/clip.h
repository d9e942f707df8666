// One clip file of the queue folder and its in-memory index.
//
// Folder names: a clip file is "<id>.tvq" (id in decimal without leading zeros); its marker is
// "<id>.playing", holding the single byte "1". Only a marker's existence carries meaning: a
// complete clip with a marker comes back interrupted after a restart.

#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "queue/clip_format.h"

namespace vane {

// One record of a clip: its header as written and the file offset of its payload. Like its
// header, it has no initializers: see ClipIndex.
struct IndexEntry {
  RecordHeader header;
  std::uint64_t offset;
};

// An allocator whose elements made without a value are default-initialized rather than
// value-initialized, which for IndexEntry means left as they are: resizing an index then only
// allocates, and the loader writes each entry once, where it stays.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// One kind's records of a clip, in file order.
using ClipIndex = std::vector<IndexEntry, DefaultInitAllocator<IndexEntry>>;

// Stands for one clip file; held by shared references (the waiting list or the clip being
// shown, and the recorder while it records). Destroying a Clip closes its streams and
// writes nothing.
struct Clip {
  std::uint64_t id = 0;
  std::string source;
  std::filesystem::path path;
  std::int64_t origin = 0;        // runtime-clock time that record times count from
  std::int64_t lastActivity = 0;  // latest audible or visible time (recording only)
  std::int64_t length = 0;        // largest record end time, from the origin
  bool complete = false;          // takes no further records
  bool interrupted = false;       // held back until repeated
  bool removed = false;           // deleted; takes no further records
  std::uint64_t written = 0;      // bytes in the file so far, while the writer is good
  ClipIndex videoIndex;
  ClipIndex audioIndex;
  std::ofstream writer;  // open from creation until finished, failed, deleted or destroyed
  std::ifstream reader;  // opened on the first payload read

  std::size_t entries() const { return videoIndex.size() + audioIndex.size(); }
  // The index that records of this kind go to; none for the end record.
  ClipIndex* indexFor(std::uint32_t kind) {
    if (kind == kAudioRecord)
      return &audioIndex;
    return kind == kVideoRecord ? &videoIndex : nullptr;
  }
};

inline constexpr std::size_t kMaxClipEntries = 360000;

std::filesystem::path clipFileName(std::uint64_t id);
std::filesystem::path markerPath(const std::filesystem::path& clipPath);

// Reads the payload of one record; throws std::runtime_error("read") when the file cannot
// give all of it.
std::vector<std::uint8_t> readPayload(Clip& clip, const IndexEntry& entry);

// Creates or truncates the clip's marker and writes "1"; true when that succeeded.
bool writeMarker(const Clip& clip);

}  // namespace vane
