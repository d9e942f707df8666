/*
 * Turns clip and record headers into fixed little-endian bytes and back, and decides which record
 * headers are valid. A record header holds kind at byte 0, size at 4, time at 8 and its words from
 * 16 on. Encoding and decoding a record check nothing, so checkRecord has to pass before the
 * fields are relied on; recordEndTime, for one, divides by the channel count and the rate.
 */
#include "queue/clip_format.h"

#include <bit>
#include <cstring>

#include "queue/frame.h"

namespace vane {
namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Little-endian reads: one load on little-endian hosts, byte by byte elsewhere.
template <typename T>
T getLittle(const std::uint8_t* p) {
  T v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A copy rather than a cast, since p need not be aligned for T.
    std::memcpy(&v, p, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof v; ++i)
      v |= static_cast<T>(T{p[i]} << (8 * i));
  }
  return v;
}

std::uint32_t get32(const std::uint8_t* p) {
  return getLittle<std::uint32_t>(p);
}
std::uint64_t get64(const std::uint8_t* p) {
  return getLittle<std::uint64_t>(p);
}

bool validChannelCount(std::uint32_t channels) {
  return channels >= 1 && channels <= 8 && channels != 7;
}

bool checkAudio(const RecordHeader& h) {
  if (h.rate() < kMinAudioRate || h.rate() > kMaxAudioRate)
    return false;
  if (!validChannelCount(h.channels()) || h.speakers() != h.channels())
    return false;
  // Four bytes per sample: with 2 channels a frame is 8 bytes, so a size of 3840 is 480 frames,
  // while 3844 leaves half a frame and is refused.
  const std::uint32_t frameBytes = h.channels() * 4;
  return h.size != 0 && h.size % frameBytes == 0 && h.size / frameBytes <= kMaxAudioFrames;
}

bool checkVideo(const RecordHeader& h) {
  if (h.width() < 1 || h.width() > kMaxFrameSide || h.height() < 1 || h.height() > kMaxFrameSide ||
      std::uint64_t{h.width()} * h.height() > kMaxFramePixels) {
    return false;
  }
  // The offsets are tested first so that the unsigned subtractions cannot wrap, and no sum is
  // formed that could overflow. With width 1920 and x 1900, a content width of 20 passes and 21
  // fails.
  if (h.x() > h.width() || h.y() > h.height() || h.contentWidth() > h.width() - h.x() ||
      h.contentHeight() > h.height() - h.y()) {
    return false;
  }
  // A payload and a content area come together or not at all: a video record without bytes must
  // have both content sides 0.
  if (h.size != 0)
    return h.contentWidth() != 0 && h.contentHeight() != 0;
  return h.contentWidth() == 0 && h.contentHeight() == 0;
}

}  // namespace

RecordHeader RecordHeader::audio(std::int64_t time, std::uint32_t size, std::uint32_t rate,
                                 std::uint32_t channels, std::uint32_t speakers) {
  return {kAudioRecord, size, time, {rate, channels, speakers, 0, 0, 0}};
}

RecordHeader RecordHeader::video(std::int64_t time, std::uint32_t size, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t x, std::uint32_t y,
                                 std::uint32_t contentWidth, std::uint32_t contentHeight) {
  return {kVideoRecord, size, time, {width, height, x, y, contentWidth, contentHeight}};
}

RecordHeader RecordHeader::end(std::int64_t time) {
  return {kEndRecord, 0, time, {}};
}

bool checkRecord(const RecordHeader& h) {
  // As unsigned, a negative time becomes a huge number, so this one comparison refuses times below
  // 0 as well as those past the limit.
  if (static_cast<std::uint64_t>(h.time) > static_cast<std::uint64_t>(kMaxRecordTime) ||
      h.size > kMaxPayloadBytes) {
    return false;
  }
  switch (h.kind) {
    case kEndRecord:
      return h.size == 0;
    case kAudioRecord:
      return checkAudio(h);
    case kVideoRecord:
      return checkVideo(h);
    default:
      return false;
  }
}

std::int64_t recordEndTime(const RecordHeader& h) {
  if (h.kind != kAudioRecord)
    return h.time;
  // 3840 bytes in 2 channels are 480 frames; at a rate of 48000 they add 480 * 1000000 / 48000 =
  // 10000 µs. Multiplying first keeps the precision, and the rest is rounded down.
  const std::int64_t frames = h.size / (std::int64_t{h.channels()} * 4);
  return h.time + frames * 1000000 / h.rate();
}

RecordBytes encodeRecordHeader(const RecordHeader& h) {
  RecordBytes b{};
  put32(&b[0], h.kind);
  put32(&b[4], h.size);
  put64(&b[8], static_cast<std::uint64_t>(h.time));
  for (std::size_t i = 0; i < h.words.size(); ++i)
    put32(&b[16 + 4 * i], h.words[i]);
  return b;
}

RecordHeader decodeRecordHeaderBytewise(const std::uint8_t* p) {
  RecordHeader h;
  h.kind = get32(p);
  h.size = get32(p + 4);
  h.time = static_cast<std::int64_t>(get64(p + 8));
  for (std::size_t i = 0; i < h.words.size(); ++i)
    h.words[i] = get32(p + 16 + 4 * i);
  return h;
}

ClipHeaderBytes encodeClipHeader(std::uint64_t id, const std::string& source) {
  ClipHeaderBytes b{};
  std::memcpy(&b[0], kClipMagic, sizeof kClipMagic);
  put64(&b[8], id);
  // A longer source is cut without an error. The array starts zeroed, so the bytes after a shorter
  // one are the zeros that decodeClipHeader looks for.
  std::memcpy(&b[16], source.data(), std::min(source.size(), kMaxSourceIdBytes));
  return b;
}

std::optional<ClipHeaderFields> decodeClipHeader(const std::uint8_t* p) {
  if (std::memcmp(p, kClipMagic, sizeof kClipMagic) != 0)
    return std::nullopt;
  ClipHeaderFields fields;
  fields.id = get64(p + 8);
  if (fields.id < 1 || fields.id > kMaxClipId)
    return std::nullopt;
  const std::uint8_t* source = p + 16;
  const void* zero = std::memchr(source, 0, kSourceFieldSize);
  // The source must be non-empty and end within its field; otherwise the whole header is refused.
  if (source[0] == 0 || zero == nullptr)
    return std::nullopt;
  fields.source.assign(reinterpret_cast<const char*>(source),
                       static_cast<const std::uint8_t*>(zero) - source);
  return fields;
}

}  // namespace vane
