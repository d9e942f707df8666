// The demo's own logic without OBS: the account of a run and its checks, fed made-up program
// recordings, and the WAV writer's bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/demo/timeline.h"
#include "tools/demo/wav.h"

namespace tvdemo {

// Names in failure messages.
void PrintTo(Fault fault, std::ostream* out) {
  static const char* const names[] = {"Overlap",    "Missing",     "Repeated",  "Torn",
                                      "OutOfOrder", "QueueOrder",  "NotPlayed", "StrayClip",
                                      "Sound",      "SoundOverlap"};
  *out << names[static_cast<int>(fault)];
}

}  // namespace tvdemo

namespace {

using tvdemo::Fault;

// Three alerts: #1 of widget A drawn in 4 frames, #2 of widget B in 3, #3 of A in 4; the
// widgets started them at 0.0, 0.1 and 0.5 s and the queue took them in that order.
constexpr std::uint64_t kDrawn[] = {4, 3, 4};

// A program recording from a strip of frames, one character a frame: '.' shows nothing, a
// digit shows that alert, 'x' shows #1 and #2 together. Each showing carries the widget's
// frame numbers from 0, and while an alert shows its widget's tone sounds in the frame.
tvdemo::Recording recordingOf(const std::string& strip) {
  tvdemo::Recording r;
  r.widgets = {"A", "B"};
  r.alerts = {{0, 0.0, 4 / 30.0}, {1, 0.1, 3 / 30.0}, {0, 0.5, 4 / 30.0}};
  r.played = {{kDrawn[0], 0.0, 3 / 30.0}, {kDrawn[1], 0.1, 0.1 + 2 / 30.0}, {kDrawn[2], 0.5, 0.6}};
  r.queue = {0, 1, 0};
  std::vector<std::uint32_t> run(3, 0);
  for (std::size_t i = 0; i < strip.size(); ++i) {
    std::vector<bool> shown(3, false);
    if (strip[i] == 'x')
      shown[0] = shown[1] = true;
    else if (strip[i] != '.')
      shown[static_cast<std::size_t>(strip[i] - '1')] = true;
    tvdemo::FrameSeen frame{double(i) / 30.0, shown, std::vector<std::optional<std::uint32_t>>(3)};
    tvdemo::SoundBlock sound{double(i) / 30.0, 1 / 30.0, {0.0, 0.0}};
    for (std::size_t a = 0; a < 3; ++a) {
      if (!shown[a]) {
        run[a] = 0;
        continue;
      }
      frame.stamps[a] = run[a]++;
      sound.tones[r.alerts[a].widget] = 0.4;
    }
    r.frames.push_back(frame);
    r.sound.push_back(sound);
  }
  return r;
}

// A fault and the alerts (or, for sound overlaps, widgets) it names.
using Found = std::tuple<Fault, std::size_t, std::size_t>;

struct CheckCase {
  const char* name;
  std::string strip;
  std::function<void(tvdemo::Recording&)> tweak;
  std::vector<Found> expected;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kGap = "........";  // longer than the sound check looks around a showing

class CheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, FindsExactlyTheFaultsOfTheRun) {
  const CheckCase& c = GetParam();
  tvdemo::Recording recording = recordingOf(c.strip);
  if (c.tweak)
    c.tweak(recording);
  const tvdemo::Timeline timeline = tvdemo::buildTimeline(recording);
  std::vector<Found> found;
  for (const tvdemo::Problem& problem : tvdemo::check(recording, timeline)) {
    found.emplace_back(problem.fault, problem.alert, problem.other);
    EXPECT_FALSE(problem.text.empty());
  }
  EXPECT_EQ(found, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CheckTest,
    testing::Values(
        CheckCase{"Clean", "1111" + kGap + "222" + kGap + "3333", nullptr, {}},
        // A showing may begin one frame late and repeat a frame: still whole.
        CheckCase{"JitterIsWhole",
                  "1111" + kGap + "222" + kGap + "3333",
                  [](tvdemo::Recording& r) {
                    r.frames[0].stamps[0] = 1;
                    r.frames[13].stamps[1] = 0;  // #2 shows its frame 0 twice
                    r.frames[14].stamps[1] = 2;
                  },
                  {}},
        // OBS lagged: the widget skipped a tick of #1 (3 frames over 4 frame times) and the
        // program repeated its frame 1.
        CheckCase{"LaggingWidgetIsWhole",
                  "1111" + kGap + "222" + kGap + "3333",
                  [](tvdemo::Recording& r) {
                    r.played[0].frames = 3;
                    r.frames[2].stamps[0] = 1;
                    r.frames[3].stamps[0] = 2;
                  },
                  {}},
        // One frame shows #1 and #2 together (and their tones sound together).
        CheckCase{"Overlap",
                  "111x22" + kGap + "3333",
                  nullptr,
                  {{Fault::Overlap, 0, 1}, {Fault::SoundOverlap, 0, 1}}},
        CheckCase{"MissingAlert", "1111" + kGap + kGap + "3333", nullptr, {{Fault::Missing, 1, 1}}},
        // #2 comes before #1, which the queue held first.
        CheckCase{"WrongOrder",
                  "222" + kGap + "1111" + kGap + "3333",
                  nullptr,
                  {{Fault::OutOfOrder, 1, 0}}},
        CheckCase{"RepeatedShowing",
                  "1111" + kGap + "222" + kGap + "1111" + kGap + "3333",
                  nullptr,
                  {{Fault::Repeated, 0, 0}}},
        // #3 stops after its frame 1 of 4, and its sound with it.
        CheckCase{"CutShort",
                  "1111" + kGap + "222" + kGap + "33",
                  nullptr,
                  {{Fault::Torn, 2, 2}, {Fault::Sound, 2, 2}}},
        // #1 stands for 8 frame times, each frame twice; the widget showed it for 4.
        CheckCase{"Stretched",
                  "11111111" + kGap + "222" + kGap + "3333",
                  [](tvdemo::Recording& r) {
                    for (std::uint32_t f = 0; f < 8; ++f)
                      r.frames[f].stamps[0] = f / 2;
                    for (std::size_t f = 4; f < 8; ++f)
                      r.sound[f].tones[0] = 0;  // its sound as long as the alert
                  },
                  {{Fault::Torn, 0, 0}}},
        CheckCase{"FramesOutOfOrder",
                  "1111" + kGap + "222" + kGap + "3333",
                  [](tvdemo::Recording& r) {
                    r.frames[24].stamps[2] = 2;
                    r.frames[25].stamps[2] = 1;
                  },
                  {{Fault::Torn, 2, 2}}},
        // The queue took #2 before #1 although #1 started first, and the program followed it.
        CheckCase{"QueueOutOfStartOrder",
                  "222" + kGap + "1111" + kGap + "3333",
                  [](tvdemo::Recording& r) {
                    r.queue = {1, 0, 0};
                  },
                  {{Fault::QueueOrder, 1, 0}}},
        CheckCase{"StrayClip",
                  "1111" + kGap + "222" + kGap + "3333",
                  [](tvdemo::Recording& r) { r.queue.push_back(1); },
                  {{Fault::StrayClip, 0, 0}}},
        // #2 is shown without its sound.
        CheckCase{"Silent",
                  "1111" + kGap + "222" + kGap + "3333",
                  [](tvdemo::Recording& r) {
                    for (tvdemo::SoundBlock& block : r.sound)
                      block.tones[1] = 0;
                  },
                  {{Fault::Sound, 1, 1}}},
        CheckCase{"NeverPlayed",
                  "1111" + kGap + kGap + "3333",
                  [](tvdemo::Recording& r) { r.played[1] = {}; },
                  {{Fault::NotPlayed, 1, 1}}}),
    [](const testing::TestParamInfo<CheckCase>& param) { return param.param.name; });

TEST(TimelineTest, SummaryCountsWaitsFromCaptureToProgram) {
  const tvdemo::Recording recording = recordingOf("1111" + kGap + "222" + kGap + "3333");
  const tvdemo::Timeline timeline = tvdemo::buildTimeline(recording);
  ASSERT_EQ(timeline.showings.size(), 3u);
  EXPECT_EQ(timeline.showings[1].firstFrame, 12u);
  EXPECT_EQ(timeline.showings[1].lastFrame, 14u);
  EXPECT_EQ(timeline.programOrder, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(timeline.queueOrder, (std::vector<std::size_t>{0, 1, 2}));

  // #2: captured at 0.1 s, first shown at frame 12 (0.4 s); #3: 0.5 s and frame 23.
  EXPECT_EQ(tvdemo::formatSummary(tvdemo::summarize(recording, timeline)),
            "alert #  widget  captured at (s)  shown at (s)  waited (s)  frames shown\n"
            "1        A                 0.000         0.000       0.000             4\n"
            "2        B                 0.100         0.400       0.300             3\n"
            "3        A                 0.500         0.767       0.267             4\n");
}

// libobs's lag, counted from an alert's capture to a little after its showing, allows for as
// many frames lost: #3 (captured at 0.5 s, shown only at 0.767 s, so counted up to 0.9 s) cut
// short after its frame 0 of 4 fails with 1 frame rendered late and passes with 3.
TEST(TimelineTest, FramesRenderedLateAreAllowedFor) {
  const struct {
    std::vector<tvdemo::LagSample> lag;
    std::vector<Found> expected;
    std::uint64_t lagged;
  } cases[] = {
      {{}, {{Fault::Torn, 2, 2}, {Fault::Sound, 2, 2}}, 0},
      {{{-1.0, 0}, {0.45, 3}, {0.7, 4}, {1.2, 30}}, {{Fault::Torn, 2, 2}, {Fault::Sound, 2, 2}}, 1},
      {{{-1.0, 0}, {0.45, 3}, {0.7, 4}, {0.85, 6}, {1.2, 30}}, {}, 3},
  };
  for (const auto& c : cases) {
    tvdemo::Recording recording = recordingOf("1111" + kGap + "222" + kGap + "3");
    recording.lag = c.lag;
    std::vector<Found> found;
    for (const tvdemo::Problem& problem :
         tvdemo::check(recording, tvdemo::buildTimeline(recording))) {
      found.emplace_back(problem.fault, problem.alert, problem.other);
      EXPECT_EQ(problem.lagged, c.lagged);
      if (c.lagged > 0) {
        EXPECT_NE(problem.text.find(std::to_string(c.lagged) +
                                    (c.lagged == 1 ? " frame" : " frames") + " late"),
                  std::string::npos)
            << problem.text;
      }
    }
    EXPECT_EQ(found, c.expected) << "lagged " << c.lagged;
  }
}

// Lag never excuses frames out of order or a missing sound.
TEST(TimelineTest, LagExcusesNoDisorderAndNoSilence) {
  tvdemo::Recording recording = recordingOf("1111" + kGap + "222" + kGap + "3333");
  recording.frames[24].stamps[2] = 2;
  recording.frames[25].stamps[2] = 1;
  for (tvdemo::SoundBlock& block : recording.sound)
    block.tones[1] = 0;
  recording.lag = {{-1.0, 0}, {0.05, 40}};  // all during #1's and #2's time
  std::vector<Found> found;
  for (const tvdemo::Problem& problem : tvdemo::check(recording, tvdemo::buildTimeline(recording)))
    found.emplace_back(problem.fault, problem.alert, problem.other);
  EXPECT_EQ(found, (std::vector<Found>{{Fault::Torn, 2, 2}, {Fault::Sound, 1, 1}}));
  EXPECT_EQ(tvdemo::laggedBetween(recording, -5.0, 5.0), 40u);
  EXPECT_EQ(tvdemo::laggedBetween(recording, 0.05, 5.0), 0u);
}

// A tone that came late is told apart from one cut short: the problem says where it sounded.
// #3 (frames 23 to 26) sounds 6 frames late, from 0.967 s to 1.100 s: one block of it falls
// within the tenth of a second the check allows after the showing.
TEST(TimelineTest, ASoundProblemSaysWhereTheToneSounded) {
  tvdemo::Recording recording = recordingOf("1111" + kGap + "222" + kGap + "3333" + kGap);
  for (std::size_t i = recording.sound.size(); i-- > 23;)
    recording.sound[i].tones[0] = i >= 29 ? recording.sound[i - 6].tones[0] : 0.0;
  std::vector<std::string> texts;
  for (const tvdemo::Problem& problem : tvdemo::check(recording, tvdemo::buildTimeline(recording)))
    texts.push_back(problem.text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0],
            "alert #3 (A)'s tone sounded for 0.033 s while it was shown; the alert lasts 0.133 s "
            "(its tone sounded from 0.967 s to 1.100 s, it was shown from 0.767 s to 0.900 s)");

  for (tvdemo::SoundBlock& block : recording.sound)
    block.tones[0] = 0;
  texts.clear();
  for (const tvdemo::Problem& problem : tvdemo::check(recording, tvdemo::buildTimeline(recording)))
    texts.push_back(problem.text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("(it was shown from 0.767 s to 0.900 s; its tone did not sound within "
                          "a second of that)"),
            std::string::npos)
      << texts[1];
}

TEST(TimelineTest, AClipBeyondAWidgetsAlertsMapsToNoAlert) {
  tvdemo::Recording recording = recordingOf("1111");
  recording.queue = {1, 0, 1, 0, 0};
  const tvdemo::Timeline timeline = tvdemo::buildTimeline(recording);
  EXPECT_EQ(timeline.queueOrder, (std::vector<std::size_t>{1, 0, 2}));
  EXPECT_EQ(timeline.strayClips, 2u);
}

struct WavCase {
  const char* name;
  std::vector<float> samples;
  std::uint32_t rate;
  std::uint16_t channels;
  std::vector<std::uint8_t> bytes;
};

class WavTest : public testing::TestWithParam<WavCase> {};

TEST_P(WavTest, WritesTheCanonicalHeaderAndLittleEndianSamples) {
  const WavCase& c = GetParam();
  EXPECT_EQ(tvdemo::wavBytes(c.samples, c.rate, c.channels), c.bytes);

  tvtest::TempDir dir;
  ASSERT_TRUE(tvdemo::writeWav(dir / "out.wav", c.samples, c.rate, c.channels));
  std::ifstream in(dir / "out.wav", std::ios::binary);
  const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WavTest,
    testing::Values(
        WavCase{"Mono48k",
                {0.0f, 0.5f, -1.0f},
                48000,
                1,
                {'R',  'I',  'F',  'F',  0x2A, 0x00, 0x00, 0x00, 'W',  'A',  'V',  'E',   //
                 'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,  //
                 0x80, 0xBB, 0x00, 0x00, 0x00, 0x77, 0x01, 0x00, 0x02, 0x00, 0x10, 0x00,  //
                 'd',  'a',  't',  'a',  0x06, 0x00, 0x00, 0x00,                          //
                 0x00, 0x00, 0x00, 0x40, 0x01, 0x80}},
        // Out-of-range samples are clamped, a NaN is silence.
        WavCase{"Stereo44k",
                {1.0f, -0.25f, 2.0f, std::numeric_limits<float>::quiet_NaN()},
                44100,
                2,
                {'R',  'I',  'F',  'F',  0x2C, 0x00, 0x00, 0x00, 'W',  'A',  'V',  'E',   //
                 'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,  //
                 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00,  //
                 'd',  'a',  't',  'a',  0x08, 0x00, 0x00, 0x00,                          //
                 0xFF, 0x7F, 0x00, 0xE0, 0xFF, 0x7F, 0x00, 0x00}},
        WavCase{"Empty", {}, 48000, 1, {'R',  'I',  'F',  'F',  0x24, 0x00, 0x00, 0x00,
                                        'W',  'A',  'V',  'E',  //
                                        'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00,
                                        0x01, 0x00, 0x01, 0x00,  //
                                        0x80, 0xBB, 0x00, 0x00, 0x00, 0x77, 0x01, 0x00,
                                        0x02, 0x00, 0x10, 0x00,  //
                                        'd',  'a',  't',  'a',  0x00, 0x00, 0x00, 0x00}}),
    [](const testing::TestParamInfo<WavCase>& param) { return param.param.name; });

}  // namespace
