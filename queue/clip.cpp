/*
 * Names a clip's files, reads single payloads through a stream that stays open between calls, and
 * writes the marker.
 */
#include "queue/clip.h"

#include <stdexcept>

namespace vane {

std::filesystem::path clipFileName(std::uint64_t id) {
  return std::to_string(id) + ".tvq";
}

std::filesystem::path markerPath(const std::filesystem::path& clipPath) {
  std::filesystem::path marker = clipPath;
  marker.replace_extension(".playing");
  return marker;
}

std::vector<std::uint8_t> readPayload(Clip& clip, const IndexEntry& entry) {
  if (!clip.reader.is_open())
    clip.reader.open(clip.path, std::ios::binary);
  // An earlier failed read leaves the stream's error bits set, and the seek and read would then
  // fail too.
  clip.reader.clear();
  clip.reader.seekg(static_cast<std::streamoff>(entry.offset));
  std::vector<std::uint8_t> payload(entry.header.size);
  if (payload.empty())
    return payload;
  clip.reader.read(reinterpret_cast<char*>(payload.data()),
                   static_cast<std::streamsize>(payload.size()));
  if (!clip.reader)
    throw std::runtime_error("read");
  return payload;
}

bool writeMarker(const Clip& clip) {
  std::ofstream marker(markerPath(clip.path), std::ios::binary | std::ios::trunc);
  marker.put('1');
  // Closing writes out the buffered byte, so a full disk shows up in fail() below.
  marker.close();
  return !marker.fail();
}

}  // namespace vane
