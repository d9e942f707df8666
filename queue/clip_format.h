// The clip file format.
//
// A clip file is a ClipHeader (80 bytes) followed by zero or more records, each a RecordHeader
// (40 bytes) immediately followed by `size` payload bytes, without gaps and without trailer.
// Every integer is little-endian on any host; headers are encoded and decoded field by field.
//
// ClipHeader: 0 magic "TVQUEUE1" | 8 u64 id | 16 source id, 1..63 UTF-8 bytes, zero-padded to
// 64 bytes (the first byte is non-zero and at least one zero byte is present).
//
// RecordHeader: 0 u32 kind ('A', 'V' or 'E' in the low byte) | 4 u32 size | 8 i64 time (µs from
// the clip's origin) | 16 six u32 kind-specific words:
//   audio 'A': rate, channels, speakers, then three zero words ignored on reading;
//              payload: interleaved 32-bit float samples;
//   video 'V': width, height, x, y, contentWidth, contentHeight;
//              payload: the LZ4 block of the content rectangle, or nothing for an empty picture;
//   end   'E': six zero words ignored on reading; no payload; time is the clip's length.

#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace vane {

inline constexpr std::size_t kClipHeaderSize = 80;
inline constexpr std::size_t kRecordHeaderSize = 40;
inline constexpr std::size_t kSourceFieldSize = 64;
inline constexpr char kClipMagic[8] = {'T', 'V', 'Q', 'U', 'E', 'U', 'E', '1'};

inline constexpr std::uint64_t kMaxClipId = 253402300799999999ull;  // last µs of the year 9999
inline constexpr std::size_t kMaxSourceIdBytes = 63;
inline constexpr std::uint32_t kMaxPayloadBytes = 68000000;
inline constexpr std::int64_t kMaxRecordTime = 86400000000;  // 24 hours
inline constexpr std::uint32_t kMinAudioRate = 8000;
inline constexpr std::uint32_t kMaxAudioRate = 384000;
inline constexpr std::uint32_t kMaxAudioFrames = 131072;

enum RecordKind : std::uint32_t { kAudioRecord = 0x41, kVideoRecord = 0x56, kEndRecord = 0x45 };

// One record header as stored. The six kind-specific words are kept as they are, so an index
// entry holds exactly the 40 bytes that were written. Its members have no initializers, so
// that a clip's index can be sized before it is filled without zeroing it first: a header is
// made by audio(), video(), end() or decodeRecordHeader, or with every member given.
struct RecordHeader {
  std::uint32_t kind;
  std::uint32_t size;
  std::int64_t time;
  std::array<std::uint32_t, 6> words;

  // Audio records.
  std::uint32_t rate() const { return words[0]; }
  std::uint32_t channels() const { return words[1]; }
  std::uint32_t speakers() const { return words[2]; }
  // Video records.
  std::uint32_t width() const { return words[0]; }
  std::uint32_t height() const { return words[1]; }
  std::uint32_t x() const { return words[2]; }
  std::uint32_t y() const { return words[3]; }
  std::uint32_t contentWidth() const { return words[4]; }
  std::uint32_t contentHeight() const { return words[5]; }

  static RecordHeader audio(std::int64_t time, std::uint32_t size, std::uint32_t rate,
                            std::uint32_t channels, std::uint32_t speakers);
  static RecordHeader video(std::int64_t time, std::uint32_t size, std::uint32_t width,
                            std::uint32_t height, std::uint32_t x, std::uint32_t y,
                            std::uint32_t contentWidth, std::uint32_t contentHeight);
  static RecordHeader end(std::int64_t time);
};

// Whether a record header is valid: time (read as unsigned) at most 24 hours, size at most
// 68000000, and the rules of its kind. Unknown kinds are invalid.
bool checkRecord(const RecordHeader& header);

// End time of a valid record: for audio, time + frames * 1000000 / rate (truncating); for video
// and end records, time.
std::int64_t recordEndTime(const RecordHeader& header);

using RecordBytes = std::array<std::uint8_t, kRecordHeaderSize>;
using ClipHeaderBytes = std::array<std::uint8_t, kClipHeaderSize>;

RecordBytes encodeRecordHeader(const RecordHeader& header);
// Field by field, on any host.
RecordHeader decodeRecordHeaderBytewise(const std::uint8_t* bytes);

// On a little-endian host a RecordHeader's members lie as the stored fields do, so decoding is
// one copy; loading a folder decodes every record header of every clip.
inline RecordHeader decodeRecordHeader(const std::uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    static_assert(std::is_standard_layout_v<RecordHeader> &&
                  std::is_trivially_copyable_v<RecordHeader> &&
                  sizeof(RecordHeader) == kRecordHeaderSize && offsetof(RecordHeader, size) == 4 &&
                  offsetof(RecordHeader, time) == 8 && offsetof(RecordHeader, words) == 16);
    RecordHeader h;
    std::memcpy(&h, bytes, kRecordHeaderSize);
    return h;
  } else {
    return decodeRecordHeaderBytewise(bytes);
  }
}

// Encodes a clip header; the source id must be 1 to 63 bytes.
ClipHeaderBytes encodeClipHeader(std::uint64_t id, const std::string& source);

struct ClipHeaderFields {
  std::uint64_t id = 0;
  std::string source;
};

// Decodes a clip header; nothing when the magic, the id range or the source field is wrong.
std::optional<ClipHeaderFields> decodeClipHeader(const std::uint8_t* bytes);

}  // namespace vane
