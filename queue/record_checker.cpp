/*
 * Puts a record of unfamiliar shape through the full check and remembers the shape only if it
 * passes, for check() to compare against.
 */
#include "queue/record_checker.h"

namespace vane {

bool RecordChecker::checkNew(const RecordHeader& header) {
  if (!checkRecord(header))
    return false;
  if (header.kind == kAudioRecord) {
    audio_ = {true, header.size, header.words};
    // End minus start leaves the duration, which endTime() adds to later start times.
    audioDuration_ = recordEndTime(header) - header.time;
  } else if (header.kind == kVideoRecord) {
    video_[header.size != 0] = {true, header.size, header.words};
  }
  return true;
}

}  // namespace vane
