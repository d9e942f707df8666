// Checking the records of one clip file as it is walked front to back.
//
// The records of one kind in a clip nearly always share their shape: every audio record of a
// capture has the same size, rate and channels, and a widget's pictures keep its size and
// often its rectangle, with empty pictures between. checkRecord's rules for a kind depend only
// on that shape (the six words and, for audio, the size; for video, whether there is a
// payload) besides the time and the payload limit. So a record shaped like the last valid
// record of its kind (for video, the last empty picture or the last with a payload) needs only
// those two checked, and an audio record's duration, two divisions, is worked out again only
// when the audio shape changes. Any other record goes through checkRecord and recordEndTime,
// so the answers are always theirs.

#pragma once

#include <array>
#include <cstdint>

#include "queue/clip_format.h"

namespace vane {

class RecordChecker {
 public:
  // Whether the record is valid, as checkRecord says.
  bool check(const RecordHeader& header) {
    if (header.kind == kAudioRecord) {
      if (audio_.known && header.size == audio_.size && header.words == audio_.words)
        return inRange(header);
    } else if (header.kind == kVideoRecord) {
      const Shape& last = video_[header.size != 0];
      if (last.known && header.words == last.words)
        return inRange(header);
    }
    return checkNew(header);
  }

  // The end time of the record check() last found valid, as recordEndTime gives it.
  std::int64_t endTime(const RecordHeader& header) const {
    return header.kind == kAudioRecord ? header.time + audioDuration_ : header.time;
  }

 private:
  struct Shape {
    bool known = false;
    std::uint32_t size = 0;
    std::array<std::uint32_t, 6> words{};
  };

  static bool inRange(const RecordHeader& header) {
    return static_cast<std::uint64_t>(header.time) <= static_cast<std::uint64_t>(kMaxRecordTime) &&
           header.size <= kMaxPayloadBytes;
  }

  bool checkNew(const RecordHeader& header);

  Shape audio_;
  Shape video_[2];                  // of empty pictures and of pictures with a payload
  std::int64_t audioDuration_ = 0;  // of the audio shape
};

}  // namespace vane
