// What a demo run leaves behind, whichever OBS played it: the checks, the storyboard picture,
// the program's sound as a WAV file and the summary table, from one account of the run.

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testhost/program_recorder.h"
#include "testhost/widget_source.h"
#include "tools/demo/script.h"
#include "tools/demo/timeline.h"

namespace tvdemo {

// One run: what the program showed and played, frame by frame and block by block, and what
// the widgets did. Times in ns on one clock; `startNs` is the script's start, time 0 of the
// account.
struct Run {
  std::uint64_t startNs = 0;
  Recording recording;
  std::vector<tvtest::ProgramFrame> frames;
  std::vector<tvtest::ProgramAudio> audio;
  std::vector<tvtest::Played> plays;  // per alert (frames 0: never played)
  std::uint32_t thumbnailWidth = 0, thumbnailHeight = 0;
  std::uint32_t sampleRate = tvtest::kWidgetSampleRate;  // of `audio`
  std::uint64_t renderedFrames = 0, laggedFrames = 0;    // during the run
  bool settled = false;                                  // the wait ended with the queue empty
  std::string unsettled;                                 // why it did not, for the failure message
};

// How the run is told: the storyboard's subtitle, the summary's heading, and who rendered the
// frames ("libobs", "OBS Studio").
struct Telling {
  std::string subtitle;
  std::string heading;
  std::string renderer;
};

// Fills `run.recording` from the other fields of `run` and the cast: the widgets, the plan, the
// plays, the program's frames and sound blocks (its lag samples are left as they are).
void account(const Cast& cast, Run& run);

// Checks `run`, writes storyboard.png, program.wav and summary.txt into `out`, prints the
// summary, the checks and the files, and returns the exit code: 0 when every check passed and
// `extraFailures` is empty, 1 otherwise.
int report(const Cast& cast, const Run& run, const Telling& telling,
           const std::filesystem::path& out, const std::vector<std::string>& extraFailures);

}  // namespace tvdemo
