// The demo's account of a run: which alert the program showed when, how long each waited in
// the queue, and whether the run kept the queue's promises. Pure data in, data out: the demo
// fills a Recording from libobs and the plugin, the storyboard and the summary read the
// Timeline, and the unit tests feed made-up recordings.
//
// Times are seconds from the script's start. Alerts are numbered from 1 in the order they
// start in the script.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvdemo {

inline constexpr double kFrameSeconds = 1.0 / 30.0;  // the program's frame time

struct PlannedAlert {
  std::size_t widget = 0;  // index into Recording::widgets
  double startS = 0;       // in the script
  double lengthS = 0;
};

// What the widget did with an alert (its history).
// When OBS's rendering lags it skips ticks: a widget then draws fewer frames than its alert
// lasts, and the program repeats frames, so lengths are compared as times.
struct WidgetPlay {
  std::uint64_t frames = 0;  // frames the widget drew; 0: it never played the alert
  double firstS = 0;         // when it drew the first of them
  double lastS = 0;          // and the last
};

// One program frame: which alerts it showed and the stamp each carried.
struct FrameSeen {
  double atS = 0;
  std::vector<bool> shown;                           // per alert
  std::vector<std::optional<std::uint32_t>> stamps;  // per alert
};

// One block of the program's sound: how strongly each widget's tone sounded in it (the
// amplitude of that sine).
struct SoundBlock {
  double atS = 0;
  double lengthS = 0;
  std::vector<double> tones;  // per widget
};

// A widget's tone counts as sounding above kToneOn and as silent below kToneOff (the demo's
// tones have an amplitude of 0.4).
inline constexpr double kToneOn = 0.2;
inline constexpr double kToneOff = 0.05;

// libobs's running count of frames it rendered late (its graphics thread missed their time and
// the output repeated the frame before), sampled during the run. A busy machine makes OBS lag,
// and a lagging OBS skips widget ticks and program frames whatever the plugin does.
struct LagSample {
  double atS = 0;
  std::uint64_t lagged = 0;
};

struct Recording {
  std::vector<std::string> widgets;
  std::vector<PlannedAlert> alerts;  // in start order
  std::vector<WidgetPlay> played;    // per alert
  // The queue's clips in the order it took them in, each as the widget index of its source.
  std::vector<std::size_t> queue;
  std::vector<FrameSeen> frames;  // the program's frames in order
  std::vector<SoundBlock> sound;  // the program's sound in order
  std::vector<LagSample> lag;     // in time order
};

// Frames libobs rendered late between `fromS` and `toS`, as far as the samples tell.
std::uint64_t laggedBetween(const Recording& recording, double fromS, double toS);

// A stretch of consecutive program frames that showed one alert.
struct Showing {
  std::size_t alert = 0;
  std::size_t firstFrame = 0, lastFrame = 0;  // indexes into Recording::frames
  double firstS = 0, lastS = 0;               // times of those frames
  std::vector<std::uint32_t> stamps;          // the readable stamps, in frame order

  std::size_t frames() const { return lastFrame - firstFrame + 1; }
};

struct Timeline {
  std::vector<Showing> showings;          // in program order
  std::vector<std::size_t> programOrder;  // alerts by their first showing
  std::vector<std::size_t> queueOrder;    // alerts in the order the queue took their clips
  std::vector<std::size_t> startOrder;    // alerts by when their widget started them
  std::size_t strayClips = 0;             // clips of a widget beyond its alerts

  // The first showing of `alert`, or null.
  const Showing* firstShowing(std::size_t alert) const;
  std::size_t showingsOf(std::size_t alert) const;
};

Timeline buildTimeline(const Recording& recording);

enum class Fault {
  Overlap,       // a program frame showed `alert` and `other` together
  Missing,       // the widget played `alert`, the program never showed it
  Repeated,      // the program showed `alert` more than once
  Torn,          // `alert`'s showing is not whole or not in order
  OutOfOrder,    // the program showed `alert` where the queue had `other`
  QueueOrder,    // the queue took `alert` where `other` had started first
  NotPlayed,     // the widget never played `alert`
  StrayClip,     // the queue held a clip no alert accounts for
  Sound,         // `alert`'s tone did not sound on the program for the alert's length
  SoundOverlap,  // the tones of widgets `alert` and `other` sounded together
};

struct Problem {
  Fault fault = Fault::Overlap;
  std::size_t alert = 0;
  std::size_t other = 0;
  std::string text;
  // For Torn and Sound: frames libobs rendered late from the alert's capture to the end of its
  // showing, already allowed for (the text says so when there were any).
  std::uint64_t lagged = 0;
};

// Everything the run got wrong; empty when it kept every promise:
//  - no program frame shows two alerts;
//  - every alert the widgets played is shown exactly once, and whole: its first frame to its
//    last, in order, for about as long as the widget showed it (allowing a frame more for every
//    frame libobs rendered late meanwhile);
//  - the program shows them in the queue's order, and the queue holds them in the order their
//    alerts started;
//  - while an alert is shown its widget's tone sounds for the alert's length (give or take the
//    frames libobs rendered late), and two widgets' tones never sound together.
std::vector<Problem> check(const Recording& recording, const Timeline& timeline);

// One line per alert of the summary table, and the table itself.
struct SummaryRow {
  std::size_t number = 0;  // from 1
  std::string widget;
  std::optional<double> capturedS;
  std::optional<double> shownS;
  std::optional<double> waitedS;
  std::size_t framesShown = 0;
};
std::vector<SummaryRow> summarize(const Recording& recording, const Timeline& timeline);
std::string formatSummary(const std::vector<SummaryRow>& rows);

}  // namespace tvdemo
