// Record headers, valid and invalid, with what checkRecord must say of each.

#pragma once

#include <string>
#include <vector>

#include "queue/clip_format.h"

namespace vane::testing {

// One header with the expected verdict; the name appears in failure messages. The checker test
// runs every sequence of three cases, so its work grows with the cube of the table's length.
struct RecordCase {
  std::string name;
  RecordHeader header;
  bool valid;
};

// The size is in bytes and a sample takes 4, so a frame is 4 times the channel count. With the
// default two channels, 8 bytes are one frame and 12 are one and a half, which is refused.
inline RecordHeader audioAt(std::int64_t time, std::uint32_t size, std::uint32_t rate = 48000,
                            std::uint32_t channels = 2, std::uint32_t speakers = 2) {
  return RecordHeader::audio(time, size, rate, channels, speakers);
}

inline RecordHeader audio(std::uint32_t size, std::uint32_t rate = 48000,
                          std::uint32_t channels = 2, std::uint32_t speakers = 2) {
  return audioAt(0, size, rate, channels, speakers);
}

// w and h are the whole picture, x and y the corner of the stored rectangle, cw and ch its size.
// The payload size is passed separately and need not match the rectangle's area.
inline RecordHeader videoAt(std::int64_t time, std::uint32_t size, std::uint32_t w, std::uint32_t h,
                            std::uint32_t x, std::uint32_t y, std::uint32_t cw, std::uint32_t ch) {
  return RecordHeader::video(time, size, w, h, x, y, cw, ch);
}

inline RecordHeader video(std::uint32_t size, std::uint32_t w, std::uint32_t h, std::uint32_t x,
                          std::uint32_t y, std::uint32_t cw, std::uint32_t ch) {
  return videoAt(0, size, w, h, x, y, cw, ch);
}

// Most limits appear as a pair, the last accepted value and the first refused one. Keep both when
// a limit changes, or a check that is off by one can pass.
inline std::vector<RecordCase> recordCases() {
  RecordHeader late = RecordHeader::end(kMaxRecordTime);
  // The time limit is inclusive: kMaxRecordTime itself passes and one more fails.
  RecordHeader tooLate = RecordHeader::end(kMaxRecordTime + 1);
  RecordHeader negative = RecordHeader::end(-1);
  // The odd headers start from a valid end record and change one thing, so a refusal can have no
  // other cause.
  RecordHeader unknown = RecordHeader::end(0);
  unknown.kind = 0x42;
  RecordHeader highBytes = RecordHeader::end(0);
  // The low byte, 0x45, is the letter E of an end record. A check that looked at that byte alone
  // would accept this header.
  highBytes.kind = 0x0145;
  RecordHeader endWithPayload = RecordHeader::end(0);
  endWithPayload.size = 4;
  RecordHeader endWithWords = RecordHeader::end(0);
  // An end record does not use its words, so even nonsense in them must not make it invalid.
  endWithWords.words = {1, 2, 3, 4, 5, 6};
  RecordHeader audioWithTrailingWords = audio(8);
  // Audio uses just the first three words, for rate, channels and speakers; values in the later
  // ones must be ignored.
  audioWithTrailingWords.words[3] = audioWithTrailingWords.words[5] = 9;

  // Rectangles may touch the edge but not cross it: in a picture 64 wide, x 60 with width 4 ends
  // at 64 and passes, while width 5 ends at 65 and fails. The 7-channel case has 28 bytes, exactly
  // one frame, so the channel count alone makes it invalid.
  return {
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
      // Shaped like valid records, and still wrong or different.
      {"audio at 5 ms", audioAt(5000, 8), true},
      {"audio at 24 hours", audioAt(kMaxRecordTime, 8), true},
      {"audio past 24 hours", audioAt(kMaxRecordTime + 1, 8), false},
      {"audio at a negative time", audioAt(-1, 8), false},
      {"audio 441 mono frames at 44100", audioAt(700, 441 * 4, 44100, 1, 1), true},
      {"video empty picture with a rectangle", video(0, 64, 32, 1, 2, 4, 4), false},
      {"video at 24 hours", videoAt(kMaxRecordTime, 10, 64, 32, 1, 2, 4, 4), true},
      {"video past 24 hours", videoAt(kMaxRecordTime + 1, 10, 64, 32, 1, 2, 4, 4), false},
  };
}

}  // namespace vane::testing
