/*
 * Turns a run into a judged result: a picture, a sound file, a text summary and an exit code.
 * account() comes first and rewrites the raw frames, blocks and plays as seconds from the script's
 * start, in run.recording. report() then builds a timeline from that recording, checks it, and
 * hands the same timeline, problems and verdicts to the storyboard and the summary, so the two
 * agree. Entries of run.recording keep the order and index of the steps, frames and blocks they
 * came from, and the code here relies on that to move between them.
 */
#include "tools/demo/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

#include "tools/demo/storyboard.h"
#include "tools/demo/wav.h"

namespace tvdemo {
namespace {

namespace fs = std::filesystem;

// Each value is converted before the subtraction, because unsigned subtraction would wrap for a
// time before the origin. With 2.5e9 ns and an origin of 3e9 the result is -0.5.
double secondsSince(std::uint64_t ns, std::uint64_t originNs) {
  return (static_cast<double>(ns) - static_cast<double>(originNs)) / 1e9;
}

// The checks as the storyboard and the summary state them, each failed by some faults.
std::vector<Verdict> verdicts(const Run& run, const Timeline& timeline,
                              const std::vector<Problem>& problems, const Telling& telling) {
  // Problems are sorted into a fixed table of checks by their fault. A fault missing from the
  // table would fail no verdict, though report() would still return 1 for it, so a new fault needs
  // a place in one of the rows.
  const Recording& recording = run.recording;
  std::string allowance;
  if (run.laggedFrames > 0) {
    allowance = " (allowing for the " + std::to_string(run.laggedFrames) +
                (run.laggedFrames == 1 ? " frame " : " frames ") + telling.renderer +
                " rendered late)";
  }
  // Alerts are counted from 0 in the code and from 1 in the text: a queue order of 0, 2, 1 reads
  // #1, #3, #2, joined by arrows.
  std::string order;
  for (std::size_t alert : timeline.queueOrder)
    order += (order.empty() ? "#" : " \u2192 #") + std::to_string(alert + 1);
  const struct {
    std::string text;
    std::vector<Fault> faults;
  } checks[] = {
      {"No program frame showed two alerts at once (" + std::to_string(recording.frames.size()) +
           " frames)",
       {Fault::Overlap}},
      {"Every alert reached the program exactly once",
       {Fault::Missing, Fault::Repeated, Fault::NotPlayed}},
      {"Each one whole: its frames from the first to the last, in order" + allowance,
       {Fault::Torn}},
      {"In the queue's order, the order the alerts started: " + (order.empty() ? "-" : order),
       {Fault::OutOfOrder, Fault::QueueOrder, Fault::StrayClip}},
      {"Each with its own sound, for its length, one tone at a time" + allowance,
       {Fault::Sound, Fault::SoundOverlap}},
  };
  std::vector<Verdict> out;
  for (const auto& check : checks) {
    Verdict verdict{true, check.text};
    for (const Problem& problem : problems) {
      if (std::find(check.faults.begin(), check.faults.end(), problem.fault) !=
          check.faults.end()) {
        // Only the first matching problem is quoted in the verdict, which keeps it to one line.
        // The summary lists all of them.
        if (verdict.passed)
          verdict.text += ": " + problem.text;
        verdict.passed = false;
      }
    }
    out.push_back(verdict);
  }
  return out;
}

std::string toneLabel(double hz) {
  char text[64];
  std::snprintf(text, sizeof text, "widget \u00b7 %.0f Hz tone", hz);
  return text;
}

// Expects account() to have run and run.plays to hold an entry for each step, since both are
// indexed by step here. The verdicts come by value because the board keeps its own copy while
// report() goes on using the original.
Storyboard storyboard(const Cast& cast, const Run& run, const Timeline& timeline,
                      std::vector<Verdict> verdicts, const Telling& telling) {
  const Recording& recording = run.recording;
  Storyboard board;
  board.title = "Tallyvane: overlapping alerts of two widgets, one at a time on the program";
  board.subtitle = telling.subtitle;
  board.renderer = telling.renderer;
  board.verdicts = std::move(verdicts);

  double end = 0;
  for (const Service& service : cast.services)
    board.widgets.push_back({service.name, toneLabel(service.look.toneHz), service.legendRgb});
  board.widgetSound.resize(cast.services.size());
  for (std::size_t a = 0; a < cast.steps.size(); ++a) {
    const Step& step = cast.steps[a];
    StoryAlert alert;
    alert.widget = step.service;
    alert.rgb = step.rgb;
    const WidgetPlay& played = recording.played[a];
    // An alert that never played or was never shown leaves its times unset, and does not extend
    // the board.
    if (played.frames > 0) {
      alert.playedS = played.firstS;
      // lastS is when the last frame begins, so one frame time is added to reach the end of what
      // was visible.
      alert.playedEndS = played.lastS + kFrameSeconds;
      end = std::max(end, *alert.playedEndS);
    }
    if (const Showing* showing = timeline.firstShowing(a)) {
      alert.shownS = showing->firstS;
      alert.shownEndS = showing->lastS + kFrameSeconds;
      end = std::max(end, *alert.shownEndS);
    }
    board.alerts.push_back(alert);

    // The widget's own sound: the alert's tone from its first block for as long as it pushed.
    const tvtest::Played& pushed = run.plays[a];
    if (pushed.audioFrames > 0) {
      const double from = secondsSince(pushed.firstAudioNs, run.startNs);
      const double to = from + double(pushed.audioFrames) / tvtest::kWidgetSampleRate;
      const double level = cast.services[step.service].look.amplitude;
      auto& sound = board.widgetSound[step.service];
      // Four points draw a rectangular pulse: up from 0 to the level at the start, across, and
      // back down to 0 at the end. Without the two zero points, successive alerts of a widget
      // would be joined at full level.
      sound.insert(sound.end(), {{from, 0}, {from, level}, {to, level}, {to, 0}});
    }
  }
  // Leaves at least 0.4 s after the last alert and ends on a whole second: 4.5 gives 5, while 4.7
  // gives 6. It must be settled before the loops below, which drop blocks outside 0 to endS.
  board.endS = std::ceil(end + 0.4);

  for (const tvtest::ProgramAudio& block : run.audio) {
    const double at = secondsSince(block.timestamp, run.startNs);
    if (at < 0 || at > board.endS)
      continue;
    board.programRms.push_back({at, block.rms});
  }
  board.programTones.resize(cast.services.size());
  for (const SoundBlock& block : recording.sound) {
    if (block.atS < 0 || block.atS > board.endS)
      continue;
    // The tones are already one per widget here, as account() picked them, so they share the index
    // of cast.services.
    for (std::size_t s = 0; s < cast.services.size(); ++s)
      board.programTones[s].push_back({block.atS, block.tones[s]});
  }

  // The samples carry a running total, and each late frame gets one mark at the first sample that
  // counts it. Samples of 2 at 0.5 s and 5 at 1.0 s give two marks at 0.5 and three at 1.0; an
  // unchanged total adds none.
  std::uint64_t lateSoFar = 0;
  for (const LagSample& sample : recording.lag) {
    for (; lateSoFar < sample.lagged; ++lateSoFar)
      board.lateS.push_back(sample.atS);
  }

  // A real program frame from the middle of every showing.
  for (const Showing& showing : timeline.showings) {
    // Frame numbers in a showing index recording.frames and run.frames alike, because account()
    // copies one entry per frame. Frames 10 to 33 give frame 21.
    const std::size_t middle = (showing.firstFrame + showing.lastFrame) / 2;
    const tvtest::ProgramFrame& frame = run.frames.at(middle);
    if (frame.thumbnail.empty())
      continue;
    board.thumbnails.push_back(
        {recording.frames[middle].atS, run.thumbnailWidth, run.thumbnailHeight, frame.thumbnail});
  }
  return board;
}

std::string summaryText(const Run& run, const Timeline& timeline,
                        const std::vector<Verdict>& verdicts, const std::vector<Problem>& problems,
                        const Telling& telling) {
  const Recording& recording = run.recording;
  std::string text = telling.heading + "\n\n";
  text += formatSummary(summarize(recording, timeline));
  text += "\n" + telling.renderer + " rendered " + std::to_string(run.renderedFrames) +
          " frames during the run, " + std::to_string(run.laggedFrames) + " of them late.\n";
  text += "\nChecks:\n";
  for (const Verdict& verdict : verdicts)
    text += std::string(verdict.passed ? "  PASS  " : "  FAIL  ") + verdict.text + "\n";
  if (!problems.empty()) {
    text += "\nProblems:\n";
    for (const Problem& problem : problems)
      text += "  - " + problem.text + "\n";
  }
  return text;
}

// The stream is closed before it is tested, so that an error in writing out the last buffered text
// counts too. A file that could not be opened also ends in false.
bool writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

void account(const Cast& cast, Run& run) {
  Recording& recording = run.recording;
  // Clearing first lets account() be called again without doubling entries. The queue and the lag
  // samples are not derived here and are kept.
  recording.widgets.clear();
  recording.alerts.clear();
  recording.played.clear();
  recording.frames.clear();
  recording.sound.clear();
  for (const Service& service : cast.services)
    recording.widgets.push_back(service.name);
  for (std::size_t a = 0; a < cast.steps.size(); ++a) {
    const Step& step = cast.steps[a];
    recording.alerts.push_back(
        {step.service, double(step.startMs) / 1000.0, double(step.lengthMs) / 1000.0});
    // A list of plays shorter than the steps is allowed: the alerts beyond it count as never
    // played. An entry is pushed in either case, so that played stays parallel to the steps.
    const tvtest::Played played = a < run.plays.size() ? run.plays[a] : tvtest::Played{};
    if (played.frames > 0) {
      recording.played.push_back({played.frames, secondsSince(played.firstFrameNs, run.startNs),
                                  secondsSince(played.lastFrameNs, run.startNs)});
    } else {
      recording.played.push_back({});
    }
  }
  for (const tvtest::ProgramFrame& frame : run.frames) {
    recording.frames.push_back(
        {secondsSince(frame.timestamp, run.startNs), frame.shown, frame.stamps});
  }
  // A widget's tone as measured for the first of its alerts (they all share it).
  std::vector<std::size_t> toneOf(cast.services.size(), 0);
  // Walks backwards so that the earliest step of each service is written last and wins: with
  // services 0, 1, 0, 1, 0 the result is 0 and 1. Testing before the decrement ends the loop at 0
  // without the unsigned index wrapping.
  for (std::size_t a = cast.steps.size(); a-- > 0;)
    toneOf[cast.steps[a].service] = a;
  for (const tvtest::ProgramAudio& block : run.audio) {
    SoundBlock sound{
        secondsSince(block.timestamp, run.startNs), double(block.frames) / run.sampleRate, {}};
    // Reduces tones measured per alert to one per widget, so block.tones must be indexed by step.
    for (std::size_t s = 0; s < cast.services.size(); ++s)
      sound.tones.push_back(block.tones.at(toneOf[s]));
    recording.sound.push_back(std::move(sound));
  }
}

int report(const Cast& cast, const Run& run, const Telling& telling, const fs::path& out,
           const std::vector<std::string>& extraFailures) {
  const Timeline timeline = buildTimeline(run.recording);
  const std::vector<Problem> problems = check(run.recording, timeline);
  const std::vector<Verdict> checks = verdicts(run, timeline, problems, telling);

  // The program's sound, as one mono track (the tones are the same on both channels).
  std::vector<float> samples;
  // Blocks are joined end to end in their stored order; their timestamps play no part.
  for (const tvtest::ProgramAudio& block : run.audio)
    samples.insert(samples.end(), block.left.begin(), block.left.end());

  const fs::path png = out / "storyboard.png";
  const fs::path wav = out / "program.wav";
  const fs::path txt = out / "summary.txt";
  // Failures are collected and not returned at once, so one output that cannot be written does not
  // prevent the others. They are kept apart from problems, which are findings about the run
  // itself.
  std::vector<std::string> failures = extraFailures;
  if (!run.settled)
    failures.push_back(run.unsettled.empty() ? "the run did not settle" : run.unsettled);
  // drawStoryboard reports success as an empty string and otherwise gives the message to print.
  const std::string drawn = drawStoryboard(storyboard(cast, run, timeline, checks, telling), png);
  if (!drawn.empty())
    failures.push_back(drawn);
  if (!writeWav(wav, samples, run.sampleRate, 1))
    failures.push_back("cannot write " + wav.string());
  const std::string summary = summaryText(run, timeline, checks, problems, telling);
  if (!writeText(txt, summary))
    failures.push_back("cannot write " + txt.string());

  std::printf("\n%s\n", summary.c_str());
  std::printf("Files:\n  %s\n  %s\n  %s\n", png.c_str(), wav.c_str(), txt.c_str());
  // Flushed so that the summary appears ahead of the failures, which go to stderr.
  std::fflush(stdout);
  for (const std::string& failure : failures)
    std::fprintf(stderr, "tallyvane_demo: %s\n", failure.c_str());
  if (!problems.empty() || !failures.empty()) {
    std::fprintf(stderr,
                 "tallyvane_demo: FAILED: %zu problem(s) in the run, %zu other failure(s)\n",
                 problems.size(), failures.size());
    return 1;
  }
  std::printf("All checks passed.\n");
  return 0;
}

}  // namespace tvdemo
