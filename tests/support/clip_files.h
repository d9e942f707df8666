// Clip files made byte by byte for tests, and small file helpers.

#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "queue/clip_format.h"

namespace tvtest {

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Builds the bytes of a clip file record by record.
class ClipBytes {
 public:
  ClipBytes(std::uint64_t id, const std::string& source) {
    const auto header = vane::encodeClipHeader(id, source);
    bytes_.assign(header.begin(), header.end());
  }

  // An audio record of `frames` frames whose samples all hold `value`.
  ClipBytes& audio(std::int64_t time, std::uint32_t frames, std::uint32_t channels = 2,
                   std::uint32_t rate = 48000, float value = 0.25f) {
    std::vector<std::uint8_t> payload(std::size_t{frames} * channels * 4);
    for (std::size_t i = 0; i < payload.size(); i += 4)
      std::memcpy(&payload[i], &value, 4);
    return record(vane::RecordHeader::audio(time, static_cast<std::uint32_t>(payload.size()), rate,
                                            channels, channels),
                  payload);
  }

  // A video record with a payload of `size` bytes of `fill` (not a real LZ4 block).
  ClipBytes& video(std::int64_t time, std::uint32_t size = 16, std::uint8_t fill = 0x5A) {
    const std::uint32_t side = size ? 4 : 0;
    return record(vane::RecordHeader::video(time, size, 64, 32, 1, 2, side, side),
                  std::vector<std::uint8_t>(size, fill));
  }

  ClipBytes& end(std::int64_t time) { return record(vane::RecordHeader::end(time), {}); }

  ClipBytes& record(const vane::RecordHeader& header, const std::vector<std::uint8_t>& payload) {
    const auto encoded = vane::encodeRecordHeader(header);
    bytes_.insert(bytes_.end(), encoded.begin(), encoded.end());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }

  ClipBytes& raw(const std::vector<std::uint8_t>& extra) {
    bytes_.insert(bytes_.end(), extra.begin(), extra.end());
    return *this;
  }

  std::vector<std::uint8_t>& bytes() { return bytes_; }
  void writeTo(const std::filesystem::path& path) const { writeBytes(path, bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tvtest

namespace tvtest {

// Makes deleting the file at `path` fail while it lives, the way each platform refuses it:
// on Windows another handle holds the file open without delete sharing; elsewhere a non-empty
// folder takes the file's name (the file moves aside, still readable through open handles).
class Undeletable {
 public:
  explicit Undeletable(const std::filesystem::path& path) : path_(path) {
#ifdef _WIN32
    holder_.open(path, std::ios::binary);
#else
    std::filesystem::rename(path, path.string() + ".aside");
    std::filesystem::create_directory(path);
    writeBytes(path / "keep", {1});
#endif
  }
  bool stillThere() const {
#ifdef _WIN32
    return std::filesystem::is_regular_file(path_);
#else
    return std::filesystem::exists(path_ / "keep");
#endif
  }

 private:
  std::filesystem::path path_;
  std::ifstream holder_;
};

}  // namespace tvtest
