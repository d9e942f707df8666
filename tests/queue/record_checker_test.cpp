#include "queue/record_checker.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/queue/record_cases.h"

namespace vane {
namespace {

// The checker must answer as checkRecord and recordEndTime do whatever came before: every
// sequence of three headers from the table, so that each of its remembered shapes (audio,
// empty pictures, pictures with a payload) is met by every record shaped like it, valid or not.
TEST(RecordChecker, AnswersAsCheckRecordAfterAnyRecords) {
  const std::vector<testing::RecordCase> cases = testing::recordCases();
  int mismatches = 0;
  for (const auto& first : cases) {
    for (const auto& second : cases) {
      for (const auto& third : cases) {
        RecordChecker checker;
        for (const testing::RecordCase* c : {&first, &second, &third}) {
          const bool valid = checker.check(c->header);
          if (valid != c->valid ||
              (valid && checker.endTime(c->header) != recordEndTime(c->header))) {
            ADD_FAILURE() << "\"" << c->name << "\" after \"" << first.name << "\", \""
                          << second.name << "\"";
            if (++mismatches == 10)
              return;
          }
        }
      }
    }
  }
}

TEST(RecordChecker, TakesAnAudioRecordsOwnDurationWhenItsShapeChanges) {
  RecordChecker checker;
  const RecordHeader stereo = RecordHeader::audio(1000, 1024 * 8, 48000, 2, 2);
  const RecordHeader mono = RecordHeader::audio(2000, 1024 * 4, 48000, 1, 1);
  const RecordHeader slower = RecordHeader::audio(3000, 1024 * 4, 44100, 1, 1);
  for (const RecordHeader& header : {stereo, mono, slower, stereo}) {
    ASSERT_TRUE(checker.check(header));
    EXPECT_EQ(checker.endTime(header), recordEndTime(header));
  }
}

}  // namespace
}  // namespace vane
