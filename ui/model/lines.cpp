// The source and queue lines of the control window's lists.

#include "ui/model/lines.h"

#include "ui/model/text.h"
#include "ui/model/texts.h"

namespace ui {
namespace {

// Builds the text of one source line or one queue line. Each starts with a label picked by a chain
// of flag tests in which the first match wins, so the order of the tests is the precedence: a
// connected source that is also a duplicate reads as a duplicate.
const char16_t* badgeOf(const host::Source& source) {
  if (source.duplicate)
    return text::kBadgeDuplicate;
  if (!source.connected)
    return text::kBadgeInObs;
  if (source.widgetVisible || source.widgetAudible || source.outputMissing)
    return text::kBadgeCheck;
  if (source.onScene)
    return text::kBadgeOnScene;
  return text::kBadgeHidden;
}

const char16_t* statusOf(const vane::Row& row) {
  if (row.playing)
    return text::kStatusPlaying;
  if (row.interrupted)
    return text::kStatusInterrupted;
  // A row flagged both armed and next reads as armed; with these two tests swapped, the armed
  // state would not show.
  if (row.armed)
    return text::kStatusArmed;
  if (row.next)
    return text::kStatusNext;
  return text::kStatusWaiting;
}

// At least two digits, as "%02u" prints.
std::u16string twoDigits(unsigned value) {
  std::u16string digits = decimal(std::uint64_t{value});
  // 5 becomes "05". One insertion is enough, since decimal() gives at least one digit.
  if (digits.size() < 2)
    digits.insert(digits.begin(), u'0');
  return digits;
}

}  // namespace

std::u16string sourceLine(const host::Source& source) {
  std::u16string line = badgeOf(source);
  line += widen(source.name);
  line += text::kSeparator;
  line += widen(source.places);
  if (source.priority)
    line += text::kPriorityMark;
  return line;
}

std::u16string queueLine(const vane::Row& row, const std::u16string* sourceName, ClockTime time) {
  std::u16string line =
      twoDigits(time.hour) + u':' + twoDigits(time.minute) + u':' + twoDigits(time.second);
  line += text::kTimeGap;
  line += statusOf(row);
  line += text::kSeparator;
  line += sourceName ? *sourceName : std::u16string(text::kSourceOffScene);
  if (row.recording)
    line += text::kRecordingMark;
  line += text::kSeparator;
  line += decimal(lengthSeconds(row));
  line += text::kSecondsUnit;
  return line;
}

// Takes the quotient and adds one for any remainder: 1000000 gives 1, 1000001 gives 2, and 0 stays
// 0.
std::int64_t lengthSeconds(const vane::Row& row) {
  constexpr std::int64_t kMicros = 1000000;
  // (length + 999999) / 1000000, without overflowing near the largest length.
  if (row.length >= 0)
    return row.length / kMicros + (row.length % kMicros != 0 ? 1 : 0);
  // Adding a positive number to a negative length cannot overflow.
  return (row.length + (kMicros - 1)) / kMicros;
}

}  // namespace ui
