// How a viewer judges the program: the judgements that the end-to-end tests of both trees make
// of what ProgramRecorder saw and heard.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "testhost/alert_scene.h"
#include "testhost/program_recorder.h"

namespace tvtest {

// Seconds of program audio in which watched alert `index`'s tone sounds above `level`.
inline double toneSeconds(const std::vector<ProgramAudio>& audio, std::size_t index, double level) {
  double seconds = 0;
  for (const ProgramAudio& block : audio)
    if (block.tones[index] > level)
      seconds += block.frames / 48000.0;
  return seconds;
}

// Each widget of `widgets` played one alert, watched by the recorder in the same order: each
// alert reached the program once, in one piece, never together with another, in the order of
// `widgets`; whole and in order (the widget's frame stamps from first to last) and as long as
// the widget showed it; and its tone sounded for about `toneLength` seconds, never together
// with another's.
inline void expectShownOneAfterAnother(const std::vector<ProgramFrame>& frames,
                                       const std::vector<ProgramAudio>& audio,
                                       const std::vector<std::string>& widgets, double toneLength) {
  for (const ProgramFrame& frame : frames)
    EXPECT_LE(std::count(frame.shown.begin(), frame.shown.end(), true), 1);
  std::vector<Showing> showings;
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const auto runs = runsOf(frames, i);
    ASSERT_EQ(runs.size(), 1u) << widgets[i];
    if (!showings.empty()) {
      EXPECT_LT(showings.back().last, runs[0].first) << widgets[i];
    }
    showings.push_back(runs[0]);
  }

  // Capture stamps each picture when the render callback runs and the program samples the
  // clip at its own frame times, so when the two phases meet, scheduling jitter lets a clip
  // frame stand for two program frames and pass over its neighbour.
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const Played played = history(widgetNamed(widgets[i])).at(0);
    const std::uint64_t drawn = played.frames;
    const auto& stamps = showings[i].stamps;
    ASSERT_FALSE(stamps.empty()) << widgets[i];
    EXPECT_LE(stamps.front(), 1u) << widgets[i];
    EXPECT_GE(stamps.back() + 2, drawn) << widgets[i];
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << widgets[i];
    const std::set<std::uint32_t> distinct(stamps.begin(), stamps.end());
    // When the phases meet, at worst every other clip frame stands for two program frames.
    EXPECT_GE(distinct.size() * 2 + 2, drawn) << widgets[i];
    // As long as the widget showed it, by the clock: on a loaded machine OBS renders late and
    // passes over frames, so frame counts say less than frame times.
    const double widgetSpan = double(played.lastFrameNs - played.firstFrameNs);
    const double programSpan =
        double(frames[showings[i].last].timestamp - frames[showings[i].first].timestamp);
    EXPECT_NEAR(programSpan, widgetSpan, 100e6) << widgets[i];
  }

  for (std::size_t i = 0; i < widgets.size(); ++i)
    EXPECT_NEAR(toneSeconds(audio, i, 0.2), toneLength, 0.1) << widgets[i];
  for (const ProgramAudio& block : audio) {
    const auto audible = std::count_if(block.tones.begin(), block.tones.end(),
                                       [](double tone) { return tone > 0.05; });
    EXPECT_LE(audible, 1);
  }
}

}  // namespace tvtest
