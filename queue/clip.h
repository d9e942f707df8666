// One clip file of the queue folder and its in-memory index.
//
// Folder names: a clip file is "<id>.tvq" (id in decimal without leading zeros); its marker is
// "<id>.playing", holding the single byte "1". Only a marker's existence carries meaning: a
// complete clip with a marker comes back interrupted after a restart.

#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "queue/clip_format.h"

namespace vane {

// One record of a clip: its header as written and the file offset of its payload.
struct IndexEntry {
  RecordHeader header;
  std::uint64_t offset = 0;
};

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
  std::vector<IndexEntry> videoIndex;
  std::vector<IndexEntry> audioIndex;
  std::ofstream writer;  // open from creation until finished, failed, deleted or destroyed
  std::ifstream reader;  // opened on the first payload read

  std::size_t entries() const { return videoIndex.size() + audioIndex.size(); }
  // The index that records of this kind go to; none for the end record.
  std::vector<IndexEntry>* indexFor(std::uint32_t kind) {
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
