/*
 * Pins the byte layout of the clip header and of a 40-byte audio record header. Each is encoded,
 * compared with bytes written out by hand and decoded again, so a mistake mirrored in encoder and
 * decoder still shows. The other tests damage one header field at a time, run a shared table
 * through the record check, and compute when a record ends.
 */
#include "queue/clip_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/queue/record_cases.h"

namespace vane {
namespace {

TEST(ClipFormat, ClipHeaderBytesAreLittleEndianAndZeroPadded) {
  const ClipHeaderBytes b = encodeClipHeader(0x0102030405060708ull, "ab");
  // Bytes 0 to 7 are the magic, 8 to 15 the id with its low byte first, and the source starts at
  // byte 16.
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
  // Low bytes come first: 8192 is 0x2000, stored as 00 20, and 48000 is 0xBB80, stored as 80 BB.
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
  const RecordHeader bytewise = decodeRecordHeaderBytewise(b.data());
  EXPECT_EQ(encodeRecordHeader(bytewise), b);  // the decoding big-endian hosts take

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
         // Relies on the encoder writing an id past the limit unchanged, since the eight id bytes
         // are lifted from its output.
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
  // The encoded header is a temporary that dies with this statement, so the decoded fields must
  // own their data.
  const auto fields = decodeClipHeader(encodeClipHeader(kMaxClipId, longest).data());
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->id, kMaxClipId);
  EXPECT_EQ(fields->source, longest);
}

TEST(ClipFormat, CheckRecord) {
  for (const testing::RecordCase& c : testing::recordCases()) {
    EXPECT_EQ(checkRecord(c.header), c.valid) << c.name;
  }
}

TEST(ClipFormat, AudioEndTimeTruncates) {
  // A stereo frame takes 8 bytes, so this is 1024 frames: 1024 * 1000000 / 48000 = 21333.3, cut to
  // 21333. The mono case is 441 frames at 44100, exactly 10000, added to its start of 100.
  EXPECT_EQ(recordEndTime(RecordHeader::audio(0, 1024 * 8, 48000, 2, 2)), 21333);
  EXPECT_EQ(recordEndTime(RecordHeader::audio(100, 441 * 4, 44100, 1, 1)), 10100);
  EXPECT_EQ(recordEndTime(RecordHeader::video(700, 10, 64, 32, 0, 0, 4, 4)), 700);
  EXPECT_EQ(recordEndTime(RecordHeader::end(900)), 900);
}

}  // namespace
}  // namespace vane
