#include "queue/clip_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vane {
namespace {

TEST(ClipFormat, ClipHeaderBytesAreLittleEndianAndZeroPadded) {
  const ClipHeaderBytes b = encodeClipHeader(0x0102030405060708ull, "ab");
  const std::vector<std::uint8_t> expected_start = {'T', 'V', 'Q', 'U', 'E', 'U', 'E', '1', 8, 7,
                                                    6,   5,   4,   3,   2,   1,   'a', 'b', 0};
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 19), expected_start);
  for (std::size_t i = 18; i < kClipHeaderSize; ++i)
    EXPECT_EQ(b[i], 0) << i;

  const auto fields = decodeClipHeader(b.data());
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->id, 0x0102030405060708ull);
  EXPECT_EQ(fields->source, "ab");
}

TEST(ClipFormat, RecordHeaderBytesAreLittleEndian) {
  const RecordHeader h = RecordHeader::audio(0x1122334455, 8192, 48000, 2, 2);
  const RecordBytes b = encodeRecordHeader(h);
  const std::vector<std::uint8_t> expected = {
      0x41, 0,    0,    0,    0x00, 0x20, 0, 0,  // kind 'A', size 8192
      0x55, 0x44, 0x33, 0x22, 0x11, 0,    0, 0,  // time
      0x80, 0xBB, 0,    0,    2,    0,    0, 0,  // rate 48000, channels 2
      2,    0,    0,    0,    0,    0,    0, 0,  // speakers 2, zero
      0,    0,    0,    0,    0,    0,    0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), expected);

  const RecordHeader back = decodeRecordHeader(b.data());
  EXPECT_EQ(back.kind, h.kind);
  EXPECT_EQ(back.size, h.size);
  EXPECT_EQ(back.time, h.time);
  EXPECT_EQ(back.words, h.words);

  // A negative time round-trips as its two's complement.
  EXPECT_EQ(decodeRecordHeader(encodeRecordHeader(RecordHeader::end(-1)).data()).time, -1);
}

TEST(ClipFormat, DecodeClipHeaderRefusesBadFields) {
  struct Case {
    std::string name;
    void (*mutate)(ClipHeaderBytes&);
  };
  const Case cases[] = {
      {"magic", [](ClipHeaderBytes& b) { b[7] = '2'; }},
      {"id 0", [](ClipHeaderBytes& b) { std::fill(b.begin() + 8, b.begin() + 16, 0); }},
      {"id past the year 9999",
       [](ClipHeaderBytes& b) {
         const auto other = encodeClipHeader(kMaxClipId + 1, "s");
         std::copy(other.begin() + 8, other.begin() + 16, b.begin() + 8);
       }},
      {"empty source", [](ClipHeaderBytes& b) { b[16] = 0; }},
      {"source without a zero byte",
       [](ClipHeaderBytes& b) { std::fill(b.begin() + 16, b.end(), 'x'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipHeaderBytes b = encodeClipHeader(42, "source");
    c.mutate(b);
    EXPECT_FALSE(decodeClipHeader(b.data()));
  }

  // The limits themselves are accepted: the last id and a 63-byte source.
  const std::string longest(kMaxSourceIdBytes, 's');
  const auto fields = decodeClipHeader(encodeClipHeader(kMaxClipId, longest).data());
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->id, kMaxClipId);
  EXPECT_EQ(fields->source, longest);
}

RecordHeader audio(std::uint32_t size, std::uint32_t rate = 48000, std::uint32_t channels = 2,
                   std::uint32_t speakers = 2) {
  return RecordHeader::audio(0, size, rate, channels, speakers);
}

RecordHeader video(std::uint32_t size, std::uint32_t w, std::uint32_t h, std::uint32_t x,
                   std::uint32_t y, std::uint32_t cw, std::uint32_t ch) {
  return RecordHeader::video(0, size, w, h, x, y, cw, ch);
}

TEST(ClipFormat, CheckRecord) {
  struct Case {
    std::string name;
    RecordHeader header;
    bool valid;
  };
  RecordHeader late = RecordHeader::end(kMaxRecordTime);
  RecordHeader tooLate = RecordHeader::end(kMaxRecordTime + 1);
  RecordHeader negative = RecordHeader::end(-1);
  RecordHeader unknown = RecordHeader::end(0);
  unknown.kind = 0x42;
  RecordHeader highBytes = RecordHeader::end(0);
  highBytes.kind = 0x0145;
  RecordHeader endWithPayload = RecordHeader::end(0);
  endWithPayload.size = 4;
  RecordHeader endWithWords = RecordHeader::end(0);
  endWithWords.words = {1, 2, 3, 4, 5, 6};
  RecordHeader audioWithTrailingWords = audio(8);
  audioWithTrailingWords.words[3] = audioWithTrailingWords.words[5] = 9;

  const Case cases[] = {
      {"end at 24 hours", late, true},
      {"end past 24 hours", tooLate, false},
      {"negative time", negative, false},
      {"unknown kind", unknown, false},
      {"kind with high bytes set", highBytes, false},
      {"end with payload", endWithPayload, false},
      {"end ignores its words", endWithWords, true},
      {"audio", audio(8), true},
      {"audio ignores its last three words", audioWithTrailingWords, true},
      {"audio rate 7999", audio(8, 7999), false},
      {"audio rate 8000", audio(8, 8000), true},
      {"audio rate 384000", audio(8, 384000), true},
      {"audio rate 384001", audio(8, 384001), false},
      {"audio 0 channels", audio(8, 48000, 0, 0), false},
      {"audio 7 channels", audio(28, 48000, 7, 7), false},
      {"audio 8 channels", audio(32, 48000, 8, 8), true},
      {"audio 9 channels", audio(36, 48000, 9, 9), false},
      {"audio speakers differ", audio(8, 48000, 2, 1), false},
      {"audio empty", audio(0), false},
      {"audio partial frame", audio(12), false},
      {"audio 131072 frames", audio(131072 * 8), true},
      {"audio 131073 frames", audio(131073 * 8), false},
      {"video", video(10, 64, 32, 1, 2, 4, 4), true},
      {"video empty picture", video(0, 64, 32, 0, 0, 0, 0), true},
      {"video empty picture with width", video(0, 64, 32, 0, 0, 5, 0), false},
      {"video payload without rectangle", video(10, 64, 32, 0, 0, 0, 4), false},
      {"video width 0", video(10, 0, 32, 0, 0, 0, 0), false},
      {"video width 8193", video(10, 8193, 1, 0, 0, 1, 1), false},
      {"video 8192 x 2048", video(10, 8192, 2048, 0, 0, 8192, 2048), true},
      {"video 8192 x 2049", video(10, 8192, 2049, 0, 0, 1, 1), false},
      {"video x at width", video(0, 64, 32, 64, 32, 0, 0), true},
      {"video x past width", video(0, 64, 32, 65, 0, 0, 0), false},
      {"video rectangle past the right edge", video(10, 64, 32, 60, 0, 5, 1), false},
      {"video rectangle past the bottom", video(10, 64, 32, 0, 30, 1, 3), false},
      {"video rectangle to the corner", video(10, 64, 32, 60, 30, 4, 2), true},
      {"payload 68000000", video(68000000, 8192, 2048, 0, 0, 8192, 2048), true},
      {"payload 68000001", video(68000001, 8192, 2048, 0, 0, 8192, 2048), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkRecord(c.header), c.valid) << c.name;
  }
}

TEST(ClipFormat, AudioEndTimeTruncates) {
  EXPECT_EQ(recordEndTime(RecordHeader::audio(0, 1024 * 8, 48000, 2, 2)), 21333);
  EXPECT_EQ(recordEndTime(RecordHeader::audio(100, 441 * 4, 44100, 1, 1)), 10100);
  EXPECT_EQ(recordEndTime(RecordHeader::video(700, 10, 64, 32, 0, 0, 4, 4)), 700);
  EXPECT_EQ(recordEndTime(RecordHeader::end(900)), 900);
}

}  // namespace
}  // namespace vane
