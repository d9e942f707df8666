#include "tools/demo/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace tvdemo {
namespace {

// How far a showing may stray from the widget's own frames and still count as whole. Capture
// stamps each picture when the render callback runs and the program samples the clip at its
// own frame times; where the two phases meet, scheduling jitter lets one clip frame stand for
// two program frames and pass over its neighbour. So the first stamp may be 1, the last may be
// one short, a third of the frames may repeat, and the length may differ by a few frame times.
// Every frame libobs rendered late meanwhile widens each of these by a frame: a lagging OBS
// skips widget ticks and repeats program frames whatever the plugin does.
constexpr std::uint32_t kLateStart = 1;
constexpr std::uint64_t kEarlyEnd = 2;
constexpr long kLengthSlack = 3;  // frame times
// An alert's sound is looked for in its showing and this much around it: the program's sound
// runs a few blocks ahead of its picture, and two showings stand at least a clip's silent tail
// and the next clip's pre-roll apart (about 0.2 s), so a neighbour's sound stays out. It may
// be longer or shorter than the alert by a few audio blocks, and by no more than a quarter of
// the alert.
constexpr double kSoundMargin = 0.1;
constexpr double kSoundSlack = 0.1;

std::string number(std::size_t alert) {
  return "#" + std::to_string(alert + 1);
}

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

std::string named(const Recording& recording, std::size_t alert) {
  const std::size_t widget = recording.alerts[alert].widget;
  return "alert " + number(alert) + " (" + recording.widgets.at(widget) + ")";
}

// The alerts of `order` that `other` also holds, in `order`'s order.
std::vector<std::size_t> common(const std::vector<std::size_t>& order,
                                const std::vector<std::size_t>& other) {
  const std::set<std::size_t> in(other.begin(), other.end());
  std::vector<std::size_t> out;
  for (std::size_t alert : order) {
    if (in.count(alert))
      out.push_back(alert);
  }
  return out;
}

// The first place where `seen` leaves `expected` (both over the same alerts), as (seen alert,
// expected alert).
std::optional<std::pair<std::size_t, std::size_t>> firstDifference(
    const std::vector<std::size_t>& seen, const std::vector<std::size_t>& expected) {
  const std::vector<std::size_t> a = common(seen, expected);
  const std::vector<std::size_t> b = common(expected, seen);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i])
      return std::pair{a[i], b[i]};
  }
  return std::nullopt;
}

// Frames libobs rendered late from `alert`'s capture to a little after the end of `showing`.
std::uint64_t lagAround(const Recording& recording, std::size_t alert, const Showing& showing) {
  return laggedBetween(recording, recording.played[alert].firstS,
                       showing.lastS + kFrameSeconds + kSoundMargin);
}

// Where `widget`'s tone sounded around `showing` (a second either side), against the showing
// itself: tells a tone that came late or early apart from one cut short. Of the tone's unbroken
// stretches there, the one that started nearest to the showing's start.
std::string toneStretch(const Recording& recording, std::size_t widget, const Showing& showing) {
  const double from = showing.firstS - 1.0;
  const double to = showing.lastS + kFrameSeconds + 1.0;
  std::optional<std::pair<double, double>> nearest;
  std::optional<std::pair<double, double>> run;
  const auto close = [&] {
    if (run && (!nearest ||
                std::abs(run->first - showing.firstS) < std::abs(nearest->first - showing.firstS)))
      nearest = run;
    run.reset();
  };
  for (const SoundBlock& block : recording.sound) {
    if (block.atS < from || block.atS + block.lengthS > to)
      continue;
    if (widget >= block.tones.size() || block.tones[widget] <= kToneOn) {
      close();
      continue;
    }
    if (!run)
      run = std::pair{block.atS, block.atS};
    run->second = block.atS + block.lengthS;
  }
  close();
  const std::string shown = "it was shown from " + seconds(showing.firstS) + " to " +
                            seconds(showing.lastS + kFrameSeconds);
  if (!nearest)
    return " (" + shown + "; its tone did not sound within a second of that)";
  return " (its tone sounded from " + seconds(nearest->first) + " to " + seconds(nearest->second) +
         ", " + shown + ")";
}

// Why `showing` is not the whole alert the widget drew as `played`, with `lagged` frames
// rendered late meanwhile, or nothing.
std::optional<std::string> tear(const Showing& showing, const WidgetPlay& played,
                                std::uint64_t lagged) {
  const std::uint64_t drawn = played.frames;
  const auto& stamps = showing.stamps;
  if (stamps.empty())
    return "no frame of it carried a readable stamp";
  if (stamps.front() > kLateStart + lagged)
    return "it began at its frame " + std::to_string(stamps.front());
  if (stamps.back() + kEarlyEnd + lagged < drawn) {
    return "it ended at its frame " + std::to_string(stamps.back()) + " of " +
           std::to_string(drawn);
  }
  const auto back = std::is_sorted_until(stamps.begin(), stamps.end());
  if (back != stamps.end()) {
    return "its frame " + std::to_string(*back) + " came after its frame " +
           std::to_string(*(back - 1));
  }
  const std::set<std::uint32_t> distinct(stamps.begin(), stamps.end());
  if ((distinct.size() + lagged) * 3 < drawn * 2) {
    return "only " + std::to_string(distinct.size()) + " of its " + std::to_string(drawn) +
           " frames appeared";
  }
  const double shown = showing.lastS - showing.firstS;
  const double widget = played.lastS - played.firstS;
  if (std::lround(std::abs(shown - widget) / kFrameSeconds) > kLengthSlack + long(lagged)) {
    return "it stood for " + seconds(shown + kFrameSeconds) + ", the widget showed it for " +
           seconds(widget + kFrameSeconds);
  }
  return std::nullopt;
}

// Notes on `problem` that libobs rendered `lagged` frames late around it.
void noteLag(Problem& problem, std::uint64_t lagged) {
  problem.lagged = lagged;
  if (lagged > 0) {
    problem.text += " (libobs rendered " + std::to_string(lagged) +
                    (lagged == 1 ? " frame" : " frames") + " late meanwhile: the machine was busy)";
  }
}

}  // namespace

std::uint64_t laggedBetween(const Recording& recording, double fromS, double toS) {
  // The count at a time is that of the last sample taken by then.
  const auto at = [&](double t) -> std::uint64_t {
    std::uint64_t count = 0;
    for (const LagSample& sample : recording.lag) {
      if (sample.atS > t)
        break;
      count = sample.lagged;
    }
    return count;
  };
  const std::uint64_t from = at(fromS), to = at(toS);
  return to > from ? to - from : 0;
}

const Showing* Timeline::firstShowing(std::size_t alert) const {
  for (const Showing& showing : showings) {
    if (showing.alert == alert)
      return &showing;
  }
  return nullptr;
}

std::size_t Timeline::showingsOf(std::size_t alert) const {
  return static_cast<std::size_t>(std::count_if(
      showings.begin(), showings.end(), [&](const Showing& s) { return s.alert == alert; }));
}

Timeline buildTimeline(const Recording& recording) {
  Timeline timeline;
  const std::size_t alerts = recording.alerts.size();

  // Runs of consecutive frames per alert; an alert's run is open while the frame before the
  // current one showed it too.
  std::vector<std::optional<std::size_t>> open(alerts);  // index into showings
  for (std::size_t f = 0; f < recording.frames.size(); ++f) {
    const FrameSeen& frame = recording.frames[f];
    for (std::size_t a = 0; a < alerts && a < frame.shown.size(); ++a) {
      if (!frame.shown[a]) {
        open[a].reset();
        continue;
      }
      if (!open[a]) {
        open[a] = timeline.showings.size();
        timeline.showings.push_back({a, f, f, frame.atS, frame.atS, {}});
      }
      Showing& showing = timeline.showings[*open[a]];
      showing.lastFrame = f;
      showing.lastS = frame.atS;
      if (a < frame.stamps.size() && frame.stamps[a])
        showing.stamps.push_back(*frame.stamps[a]);
    }
  }
  for (const Showing& showing : timeline.showings) {
    if (std::find(timeline.programOrder.begin(), timeline.programOrder.end(), showing.alert) ==
        timeline.programOrder.end())
      timeline.programOrder.push_back(showing.alert);
  }

  // The k-th clip of a widget holds that widget's k-th alert: a widget plays its alerts one
  // after another, and each becomes one clip.
  std::map<std::size_t, std::size_t> taken;  // widget -> clips seen
  for (std::size_t widget : recording.queue) {
    std::size_t k = taken[widget]++;
    std::optional<std::size_t> alert;
    for (std::size_t a = 0; a < alerts; ++a) {
      if (recording.alerts[a].widget == widget && k-- == 0) {
        alert = a;
        break;
      }
    }
    if (alert)
      timeline.queueOrder.push_back(*alert);
    else
      ++timeline.strayClips;
  }

  for (std::size_t a = 0; a < alerts && a < recording.played.size(); ++a) {
    if (recording.played[a].frames > 0)
      timeline.startOrder.push_back(a);
  }
  std::stable_sort(timeline.startOrder.begin(), timeline.startOrder.end(),
                   [&](std::size_t x, std::size_t y) {
                     return recording.played[x].firstS < recording.played[y].firstS;
                   });
  return timeline;
}

std::vector<Problem> check(const Recording& recording, const Timeline& timeline) {
  std::vector<Problem> problems;
  const std::size_t alerts = recording.alerts.size();

  // Never two at once: one problem per pair, at the first frame that shows it.
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (const FrameSeen& frame : recording.frames) {
    std::vector<std::size_t> shown;
    for (std::size_t a = 0; a < alerts && a < frame.shown.size(); ++a) {
      if (frame.shown[a])
        shown.push_back(a);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        if (pairs.insert({shown[i], shown[j]}).second) {
          problems.push_back({Fault::Overlap, shown[i], shown[j],
                              "the program frame at " + seconds(frame.atS) + " showed " +
                                  named(recording, shown[i]) + " and " +
                                  named(recording, shown[j]) + " together"});
        }
      }
    }
  }

  // Each alert: played, shown once, whole.
  for (std::size_t a = 0; a < alerts; ++a) {
    const WidgetPlay played = a < recording.played.size() ? recording.played[a] : WidgetPlay{};
    if (played.frames == 0) {
      problems.push_back(
          {Fault::NotPlayed, a, a, "the widget never played " + named(recording, a)});
      continue;
    }
    const std::size_t count = timeline.showingsOf(a);
    if (count == 0) {
      problems.push_back(
          {Fault::Missing, a, a, named(recording, a) + " never reached the program"});
      continue;
    }
    if (count > 1) {
      problems.push_back(
          {Fault::Repeated, a, a,
           named(recording, a) + " reached the program " + std::to_string(count) + " times"});
    }
    const Showing& showing = *timeline.firstShowing(a);
    const std::uint64_t lagged = lagAround(recording, a, showing);
    if (const auto why = tear(showing, played, lagged)) {
      problems.push_back(
          {Fault::Torn, a, a, named(recording, a) + " was not shown whole: " + *why});
      noteLag(problems.back(), lagged);
    }
  }

  // The orders: the program's is the queue's, the queue's is the alerts'.
  if (const auto d = firstDifference(timeline.programOrder, timeline.queueOrder)) {
    problems.push_back({Fault::OutOfOrder, d->first, d->second,
                        "the program showed " + named(recording, d->first) +
                            " where the queue had " + named(recording, d->second) + " next"});
  }
  if (const auto d = firstDifference(timeline.queueOrder, timeline.startOrder)) {
    problems.push_back({Fault::QueueOrder, d->first, d->second,
                        "the queue took " + named(recording, d->first) + " before " +
                            named(recording, d->second) + ", which started first"});
  }

  // The sound: each alert's tone while it is shown, for its length; one widget at a time.
  for (std::size_t a = 0; a < alerts; ++a) {
    const Showing* showing = timeline.firstShowing(a);
    if (!showing)
      continue;
    const std::size_t widget = recording.alerts[a].widget;
    const double from = showing->firstS - kSoundMargin;
    const double to = showing->lastS + kFrameSeconds + kSoundMargin;
    double sounded = 0;
    for (const SoundBlock& block : recording.sound) {
      if (block.atS >= from && block.atS + block.lengthS <= to && widget < block.tones.size() &&
          block.tones[widget] > kToneOn)
        sounded += block.lengthS;
    }
    const double length = recording.alerts[a].lengthS;
    const std::uint64_t lagged =
        a < recording.played.size() ? lagAround(recording, a, *showing) : 0;
    if (std::abs(sounded - length) >
        std::min(kSoundSlack, length / 4) + double(lagged) * kFrameSeconds) {
      problems.push_back({Fault::Sound, a, a,
                          named(recording, a) + "'s tone sounded for " + seconds(sounded) +
                              " while it was shown; the alert lasts " + seconds(length) +
                              toneStretch(recording, widget, *showing)});
      noteLag(problems.back(), lagged);
    }
  }
  std::set<std::pair<std::size_t, std::size_t>> chords;
  for (const SoundBlock& block : recording.sound) {
    for (std::size_t v = 0; v < block.tones.size(); ++v) {
      for (std::size_t w = v + 1; w < block.tones.size(); ++w) {
        if (block.tones[v] > kToneOff && block.tones[w] > kToneOff &&
            chords.insert({v, w}).second) {
          problems.push_back({Fault::SoundOverlap, v, w,
                              "at " + seconds(block.atS) + " the tones of " +
                                  recording.widgets.at(v) + " and " + recording.widgets.at(w) +
                                  " sounded together"});
        }
      }
    }
  }

  if (timeline.strayClips > 0) {
    problems.push_back({Fault::StrayClip, 0, 0,
                        "the queue held " + std::to_string(timeline.strayClips) +
                            " clip(s) beyond the alerts their widgets played"});
  }
  return problems;
}

std::vector<SummaryRow> summarize(const Recording& recording, const Timeline& timeline) {
  std::vector<SummaryRow> rows;
  for (std::size_t a = 0; a < recording.alerts.size(); ++a) {
    SummaryRow row;
    row.number = a + 1;
    row.widget = recording.widgets.at(recording.alerts[a].widget);
    if (a < recording.played.size() && recording.played[a].frames > 0)
      row.capturedS = recording.played[a].firstS;
    if (const Showing* showing = timeline.firstShowing(a)) {
      row.shownS = showing->firstS;
      row.framesShown = showing->frames();
      if (row.capturedS)
        row.waitedS = *row.shownS - *row.capturedS;
    }
    rows.push_back(row);
  }
  return rows;
}

std::string formatSummary(const std::vector<SummaryRow>& rows) {
  const auto cell = [](const std::optional<double>& value) -> std::string {
    if (!value)
      return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *value);
    return text;
  };
  std::size_t widgetWidth = 6;  // "widget"
  for (const SummaryRow& row : rows)
    widgetWidth = std::max(widgetWidth, row.widget.size());
  const int w = static_cast<int>(widgetWidth);

  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "%-7s  %-*s  %15s  %12s  %10s  %12s\n", "alert #", w, "widget",
                "captured at (s)", "shown at (s)", "waited (s)", "frames shown");
  out += line;
  for (const SummaryRow& row : rows) {
    std::snprintf(line, sizeof line, "%-7zu  %-*s  %15s  %12s  %10s  %12zu\n", row.number, w,
                  row.widget.c_str(), cell(row.capturedS).c_str(), cell(row.shownS).c_str(),
                  cell(row.waitedS).c_str(), row.framesShown);
    out += line;
  }
  return out;
}

}  // namespace tvdemo
