// Inputs and readings for engine scenarios: audio chunks, frames, and the records of a clip
// file as stored.

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "queue/clip_format.h"
#include "queue/frame.h"
#include "queue/queue.h"
#include "tests/support/clip_files.h"

namespace tvtest {

// `frames` frames at 48 kHz stereo holding `value` (10 ms is 480 frames).
inline vane::Audio chunk(std::uint32_t frames, float value, std::uint32_t channels = 2,
                         std::uint32_t rate = 48000) {
  vane::Audio a;
  a.rate = rate;
  a.channels = channels;
  a.speakers = channels;
  a.samples.assign(std::size_t{frames} * channels, value);
  return a;
}
inline vane::Audio loud(std::uint32_t frames = 480) {
  return chunk(frames, 0.5f);
}
inline vane::Audio quiet(std::uint32_t frames = 480) {
  return chunk(frames, 0.0f);
}

// A 64 x 32 picture with a small opaque square at (x, y), packed as capture packs it.
inline vane::Frame visibleFrame(std::uint32_t x = 4, std::uint32_t y = 4, std::uint8_t shade = 9) {
  std::vector<std::uint8_t> pixels(64 * 32 * 4, 0);
  for (std::uint32_t row = y; row < y + 3; ++row)
    for (std::uint32_t col = x; col < x + 3; ++col) {
      std::uint8_t* p = &pixels[(row * 64 + col) * 4];
      p[0] = shade, p[1] = 2, p[2] = 3, p[3] = 255;
    }
  return vane::packFrame(pixels.data(), 64 * 4, 64, 32);
}
inline vane::Frame emptyFrame() {
  vane::Frame f;
  f.width = 64;
  f.height = 32;
  return f;
}

// One record of a clip file: kind letter, time and payload size.
struct StoredRecord {
  char kind;
  std::int64_t time;
  std::uint32_t size;
  bool operator==(const StoredRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const StoredRecord& r) {
  return os << r.kind << '@' << r.time << '/' << r.size;
}

// Walks the records of a clip file as stored (no validation beyond staying inside the file).
inline std::vector<StoredRecord> storedRecords(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = readBytes(path);
  std::vector<StoredRecord> records;
  std::size_t pos = vane::kClipHeaderSize;
  while (pos + vane::kRecordHeaderSize <= bytes.size()) {
    const vane::RecordHeader h = vane::decodeRecordHeader(bytes.data() + pos);
    records.push_back({static_cast<char>(h.kind), h.time, h.size});
    pos += vane::kRecordHeaderSize + h.size;
  }
  return records;
}

}  // namespace tvtest
