// tallyvane_demo: the whole product, headless. A real libobs, the real plugin module, a
// frontend of our own and two scripted donation widgets of two services whose alerts overlap
// in time. The demo plays the script, watches the queue and the program output until every
// alert has been shown, then writes what happened into an output folder:
//   storyboard.png  lanes for each widget and for the program, with real program frames
//   program.wav     the program's sound (mix 0, left channel, 48 kHz 16-bit PCM)
//   summary.txt     one row per alert: when it was captured, shown, how long it waited
// and checks that the queue kept its promises. Exit code 0 when it did, 1 when it did not, 2
// when the demo could not run.
//
//   tallyvane_demo [--quick] [OUTPUT_FOLDER]     (default folder: build/demo)

#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/host/support/alert_scene.h"
#include "tests/host/support/plugin.h"
#include "tests/host/support/program_recorder.h"
#include "tools/demo/storyboard.h"
#include "tools/demo/timeline.h"
#include "tools/demo/wav.h"

namespace {

namespace fs = std::filesystem;
using tvtest::Alert;

constexpr std::uint32_t kThumbnailDivisor = 3;  // 213 x 120 thumbnails of the 640 x 360 canvas
constexpr int kWaitSeconds = 60;
constexpr double kSettleSeconds = 3.0;  // queue empty and nothing new: nothing more will come
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

struct Service {
  std::string name;
  Alert look;  // place, size and tone of its alerts
  std::uint32_t legendRgb;
};

// Two services with their own place on the canvas, colours and tone.
std::vector<Service> services() {
  Alert donate;
  donate.x = 20, donate.y = 20, donate.width = 240, donate.height = 120;
  donate.toneHz = 440;
  donate.amplitude = 0.4f;
  Alert tip;
  tip.x = 380, tip.y = 220, tip.width = 240, tip.height = 120;
  tip.toneHz = 1250;
  tip.amplitude = 0.4f;
  return {{"DonateStream", donate, 0xE53935}, {"TipBox", tip, 0x1E88E5}};
}

// One alert of the script. Each has a shade of its service's colour of its own, so that the
// program's frames tell the alerts of one widget apart.
struct Step {
  std::size_t service;
  std::int64_t startMs, lengthMs;
  std::uint32_t rgb;
};

// The script, in start order. Alerts of the two widgets overlap in time.
std::vector<Step> script(bool quick) {
  if (quick)
    return {{0, 0, 800, 0xE53935}, {1, 300, 700, 0x1E88E5}, {0, 1500, 700, 0xB71C1C}};
  return {{0, 0, 800, 0xE53935},
          {1, 300, 900, 0x1E88E5},
          {0, 1800, 700, 0xB71C1C},
          {1, 2000, 800, 0x3949AB},
          {0, 3600, 900, 0xF4511E}};
}

Alert alertOf(const std::vector<Service>& all, const Step& step) {
  Alert alert = all[step.service].look;
  alert.startMs = step.startMs;
  alert.lengthMs = step.lengthMs;
  alert.rgb = step.rgb;
  return alert;
}

double secondsSince(std::uint64_t ns, std::uint64_t originNs) {
  return (static_cast<double>(ns) - static_cast<double>(originNs)) / double(kNsPerSecond);
}

struct Run {
  std::uint64_t startNs = 0;  // the script's start: time 0 of the demo's account
  tvdemo::Recording recording;
  std::vector<tvtest::ProgramFrame> frames;
  std::vector<tvtest::ProgramAudio> audio;
  std::vector<tvtest::Played> plays;  // per alert (frames 0: never played)
  std::uint32_t thumbnailWidth = 0, thumbnailHeight = 0;
  std::uint32_t renderedFrames = 0, laggedFrames = 0;  // by libobs during the run
  bool settled = false;                                // the wait ended with the queue empty
};

// The queue's clips as they appear in its rows, each as the widget of its source.
class QueueWatch {
 public:
  explicit QueueWatch(const std::vector<Service>& all) : unknown_(all.size()) {
    for (std::size_t s = 0; s < all.size(); ++s)
      byUuid_[obs_source_get_uuid(tvtest::widgetNamed(all[s].name))] = s;
  }

  // Notes the clips of `rows` not seen before.
  void look(const std::vector<tallyvane_probe_row>& rows) {
    for (const tallyvane_probe_row& row : rows) {
      if (!seen_.insert(row.id).second)
        continue;
      const auto widget = byUuid_.find(row.source);
      order_.push_back(widget == byUuid_.end() ? unknown_ : widget->second);
    }
  }

  std::vector<std::size_t> order() const { return order_; }

 private:
  std::size_t unknown_;
  std::map<std::string, std::size_t> byUuid_;
  std::set<std::uint64_t> seen_;
  std::vector<std::size_t> order_;
};

bool everyAlertShown(const std::vector<tvtest::ProgramFrame>& frames, std::size_t alerts) {
  std::vector<bool> shown(alerts, false);
  for (const tvtest::ProgramFrame& frame : frames) {
    for (std::size_t a = 0; a < alerts && a < frame.shown.size(); ++a)
      shown[a] = shown[a] || frame.shown[a];
  }
  return std::all_of(shown.begin(), shown.end(), [](bool b) { return b; });
}

bool blank(const tvtest::ProgramFrame& frame) {
  return std::none_of(frame.shown.begin(), frame.shown.end(), [](bool b) { return b; });
}

// Plays the script through the loaded plugin and records what happened.
Run play(const std::vector<Service>& all, const std::vector<Step>& steps) {
  tvtest::writeFile(tvtest::Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  tvtest::Plugin plugin;
  plugin.frontend().startUp("Demo");
  std::vector<tvtest::WidgetPlan> plans;
  for (const Service& service : all)
    plans.push_back({service.name, "Scene", service.look});
  tvtest::buildConnectedCollection(plugin, plans);
  if (plugin.state().links != all.size()) {
    throw std::runtime_error("the plugin connected " + std::to_string(plugin.state().links) +
                             " of " + std::to_string(all.size()) + " widgets");
  }

  std::vector<Alert> watched;
  std::vector<std::pair<std::string, Alert>> scripted;
  for (const Step& step : steps) {
    watched.push_back(alertOf(all, step));
    scripted.emplace_back(all[step.service].name, watched.back());
  }
  QueueWatch queue(all);
  tvtest::ProgramRecorder program(watched, kThumbnailDivisor, true);

  Run run;
  const std::uint32_t totalBefore = obs_get_total_frames();
  const std::uint32_t laggedBefore = obs_get_lagged_frames();
  run.startNs = tvtest::playAlerts(scripted);
  std::uint64_t scriptEnd = run.startNs;
  for (const Step& step : steps) {
    scriptEnd =
        std::max(scriptEnd, run.startNs + static_cast<std::uint64_t>(step.startMs + step.lengthMs) *
                                              1'000'000);
  }

  // Until the script is over, the queue empty and every alert shown, or the queue has stayed
  // empty for a while (whatever is missing then will not come).
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
  std::optional<Clock::time_point> emptySince;
  Clock::time_point lastLook{};
  while (Clock::now() < deadline) {
    const auto rows = plugin.rows();
    queue.look(rows);
    const std::uint32_t lagged = obs_get_lagged_frames() - laggedBefore;
    if (run.recording.lag.empty() || run.recording.lag.back().lagged != lagged)
      run.recording.lag.push_back({secondsSince(os_gettime_ns(), run.startNs), lagged});
    const auto now = Clock::now();
    if (os_gettime_ns() <= scriptEnd || !rows.empty()) {
      emptySince.reset();
    } else {
      if (!emptySince)
        emptySince = now;
      if (now - lastLook > std::chrono::milliseconds(200)) {  // frames are costly to copy
        lastLook = now;
        const auto frames = program.frames();
        const bool quiet = now - *emptySince > std::chrono::duration<double>(kSettleSeconds);
        if (!frames.empty() && blank(frames.back()) &&
            (quiet || everyAlertShown(frames, steps.size()))) {
          run.settled = true;
          break;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A little silence after the last alert, for the picture.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.renderedFrames = obs_get_total_frames() - totalBefore;
  run.laggedFrames = obs_get_lagged_frames() - laggedBefore;
  if (run.recording.lag.empty() || run.recording.lag.back().lagged != run.laggedFrames)
    run.recording.lag.push_back({secondsSince(os_gettime_ns(), run.startNs), run.laggedFrames});
  run.frames = program.frames();
  run.audio = program.audio();
  run.thumbnailWidth = program.thumbnailWidth();
  run.thumbnailHeight = program.thumbnailHeight();

  // What each widget did with its alerts.
  run.plays.assign(steps.size(), tvtest::Played{});
  for (std::size_t s = 0; s < all.size(); ++s) {
    std::vector<std::size_t> own;  // the widget's script index -> alert
    for (std::size_t a = 0; a < steps.size(); ++a) {
      if (steps[a].service == s)
        own.push_back(a);
    }
    for (const tvtest::Played& played : tvtest::history(tvtest::widgetNamed(all[s].name))) {
      if (played.alert < own.size())
        run.plays[own[played.alert]] = played;
    }
  }

  tvdemo::Recording& recording = run.recording;
  for (const Service& service : all)
    recording.widgets.push_back(service.name);
  for (std::size_t a = 0; a < steps.size(); ++a) {
    recording.alerts.push_back(
        {steps[a].service, double(steps[a].startMs) / 1000.0, double(steps[a].lengthMs) / 1000.0});
    const tvtest::Played& played = run.plays[a];
    if (played.frames > 0) {
      recording.played.push_back({played.frames, secondsSince(played.firstFrameNs, run.startNs),
                                  secondsSince(played.lastFrameNs, run.startNs)});
    } else {
      recording.played.push_back({});
    }
  }
  recording.queue = queue.order();
  for (const tvtest::ProgramFrame& frame : run.frames) {
    recording.frames.push_back(
        {secondsSince(frame.timestamp, run.startNs), frame.shown, frame.stamps});
  }
  // A widget's tone as measured for the first of its alerts (they all share it).
  std::vector<std::size_t> toneOf(all.size(), 0);
  for (std::size_t a = steps.size(); a-- > 0;)
    toneOf[steps[a].service] = a;
  for (const tvtest::ProgramAudio& block : run.audio) {
    tvdemo::SoundBlock sound{secondsSince(block.timestamp, run.startNs),
                             double(block.frames) / tvtest::kWidgetSampleRate,
                             {}};
    for (std::size_t s = 0; s < all.size(); ++s)
      sound.tones.push_back(block.tones.at(toneOf[s]));
    recording.sound.push_back(std::move(sound));
  }
  return run;
}

// The checks as the storyboard and the summary state them, each failed by some faults.
std::vector<tvdemo::Verdict> verdicts(const Run& run, const tvdemo::Timeline& timeline,
                                      const std::vector<tvdemo::Problem>& problems) {
  const tvdemo::Recording& recording = run.recording;
  std::string allowance;
  if (run.laggedFrames > 0) {
    allowance = " (allowing for the " + std::to_string(run.laggedFrames) +
                (run.laggedFrames == 1 ? " frame" : " frames") + " libobs rendered late)";
  }
  using tvdemo::Fault;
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
  std::vector<tvdemo::Verdict> out;
  for (const auto& check : checks) {
    tvdemo::Verdict verdict{true, check.text};
    for (const tvdemo::Problem& problem : problems) {
      if (std::find(check.faults.begin(), check.faults.end(), problem.fault) !=
          check.faults.end()) {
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

tvdemo::Storyboard storyboard(const std::vector<Service>& all, const std::vector<Step>& steps,
                              const Run& run, const tvdemo::Timeline& timeline,
                              std::vector<tvdemo::Verdict> verdicts) {
  const tvdemo::Recording& recording = run.recording;
  tvdemo::Storyboard board;
  board.title = "Tallyvane: overlapping alerts of two widgets, one at a time on the program";
  board.subtitle = std::to_string(steps.size()) + " alerts from " + std::to_string(all.size()) +
                   " donation widgets, played through the real plugin in libobs 30.2.3 "
                   "(a clip ends after 500 ms of quiet; 640\u00d7360 at 30 fps, 48 kHz)";
  board.verdicts = std::move(verdicts);

  double end = 0;
  for (const Service& service : all)
    board.widgets.push_back({service.name, toneLabel(service.look.toneHz), service.legendRgb});
  board.widgetSound.resize(all.size());
  for (std::size_t a = 0; a < steps.size(); ++a) {
    tvdemo::StoryAlert alert;
    alert.widget = steps[a].service;
    alert.rgb = steps[a].rgb;
    const tvdemo::WidgetPlay& played = recording.played[a];
    if (played.frames > 0) {
      alert.playedS = played.firstS;
      alert.playedEndS = played.lastS + tvdemo::kFrameSeconds;
      end = std::max(end, *alert.playedEndS);
    }
    if (const tvdemo::Showing* showing = timeline.firstShowing(a)) {
      alert.shownS = showing->firstS;
      alert.shownEndS = showing->lastS + tvdemo::kFrameSeconds;
      end = std::max(end, *alert.shownEndS);
    }
    board.alerts.push_back(alert);

    // The widget's own sound: the alert's tone from its first block for as long as it pushed.
    const tvtest::Played& pushed = run.plays[a];
    if (pushed.audioFrames > 0) {
      const double from = secondsSince(pushed.firstAudioNs, run.startNs);
      const double to = from + double(pushed.audioFrames) / tvtest::kWidgetSampleRate;
      const double level = all[steps[a].service].look.amplitude;
      auto& sound = board.widgetSound[steps[a].service];
      sound.insert(sound.end(), {{from, 0}, {from, level}, {to, level}, {to, 0}});
    }
  }
  board.endS = std::ceil(end + 0.4);

  for (const tvtest::ProgramAudio& block : run.audio) {
    const double at = secondsSince(block.timestamp, run.startNs);
    if (at < 0 || at > board.endS)
      continue;
    board.programRms.push_back({at, block.rms});
  }
  board.programTones.resize(all.size());
  for (const tvdemo::SoundBlock& block : recording.sound) {
    if (block.atS < 0 || block.atS > board.endS)
      continue;
    for (std::size_t s = 0; s < all.size(); ++s)
      board.programTones[s].push_back({block.atS, block.tones[s]});
  }

  std::uint64_t lateSoFar = 0;
  for (const tvdemo::LagSample& sample : recording.lag) {
    for (; lateSoFar < sample.lagged; ++lateSoFar)
      board.lateS.push_back(sample.atS);
  }

  // A real program frame from the middle of every showing.
  for (const tvdemo::Showing& showing : timeline.showings) {
    const std::size_t middle = (showing.firstFrame + showing.lastFrame) / 2;
    const tvtest::ProgramFrame& frame = run.frames.at(middle);
    if (frame.thumbnail.empty())
      continue;
    board.thumbnails.push_back(
        {recording.frames[middle].atS, run.thumbnailWidth, run.thumbnailHeight, frame.thumbnail});
  }
  return board;
}

std::string summaryText(const Run& run, const tvdemo::Timeline& timeline,
                        const std::vector<tvdemo::Verdict>& verdicts,
                        const std::vector<tvdemo::Problem>& problems) {
  const tvdemo::Recording& recording = run.recording;
  std::string text =
      "Tallyvane demo: times in seconds from the first alert's start; captured at = when the\n"
      "widget showed it, shown at = when it first appeared on the program.\n\n";
  text += tvdemo::formatSummary(tvdemo::summarize(recording, timeline));
  text += "\nlibobs rendered " + std::to_string(run.renderedFrames) + " frames during the run, " +
          std::to_string(run.laggedFrames) + " of them late.\n";
  text += "\nChecks:\n";
  for (const tvdemo::Verdict& verdict : verdicts)
    text += std::string(verdict.passed ? "  PASS  " : "  FAIL  ") + verdict.text + "\n";
  if (!problems.empty()) {
    text += "\nProblems:\n";
    for (const tvdemo::Problem& problem : problems)
      text += "  - " + problem.text + "\n";
  }
  return text;
}

bool writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  fs::path out = "build/demo";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "-h" || arg == "--help") {
      std::printf("usage: tallyvane_demo [--quick] [OUTPUT_FOLDER]\n");
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "tallyvane_demo: unknown option %s\n", arg.c_str());
      return 2;
    } else {
      out = arg;
    }
  }

  const auto began = std::chrono::steady_clock::now();
  std::error_code error;
  out = fs::absolute(out, error);
  fs::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "tallyvane_demo: cannot make the output folder %s: %s\n", out.c_str(),
                 error.message().c_str());
    return 2;
  }
  std::printf("Tallyvane demo%s: writing into %s\n", quick ? " (quick)" : "", out.c_str());
  std::fflush(stdout);

  const std::vector<Service> all = services();
  const std::vector<Step> steps = script(quick);
  Run run;
  try {
    tvtest::ObsHost::start();
    run = play(all, steps);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tallyvane_demo: the demo could not run: %s\n", failure.what());
    for (const std::string& problem : tvtest::ObsHost::stop())
      std::fprintf(stderr, "tallyvane_demo: %s\n", problem.c_str());
    return 2;
  }
  // OBS exits as a user closes it; the plugin unloads; libobs must count nothing left.
  const std::vector<std::string> shutdown = tvtest::ObsHost::stop();

  const tvdemo::Timeline timeline = tvdemo::buildTimeline(run.recording);
  std::vector<tvdemo::Problem> problems = tvdemo::check(run.recording, timeline);
  const std::vector<tvdemo::Verdict> checks = verdicts(run, timeline, problems);

  // The program's sound, as one mono track (the tones are the same on both channels).
  std::vector<float> samples;
  for (const tvtest::ProgramAudio& block : run.audio)
    samples.insert(samples.end(), block.left.begin(), block.left.end());

  const fs::path png = out / "storyboard.png";
  const fs::path wav = out / "program.wav";
  const fs::path txt = out / "summary.txt";
  std::vector<std::string> failures;
  if (!run.settled) {
    failures.push_back("the queue was not empty, or the program still showed an alert, after " +
                       std::to_string(kWaitSeconds) + " s");
  }
  const std::string drawn =
      tvdemo::drawStoryboard(storyboard(all, steps, run, timeline, checks), png);
  if (!drawn.empty())
    failures.push_back(drawn);
  if (!tvdemo::writeWav(wav, samples, tvtest::kWidgetSampleRate, 1))
    failures.push_back("cannot write " + wav.string());
  const std::string summary = summaryText(run, timeline, checks, problems);
  if (!writeText(txt, summary))
    failures.push_back("cannot write " + txt.string());

  std::printf("\n%s\n", summary.c_str());
  std::printf("Files:\n  %s\n  %s\n  %s\n", png.c_str(), wav.c_str(), txt.c_str());
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("The demo took %.1f s.\n", took);

  for (const std::string& problem : shutdown)
    std::fprintf(stderr, "tallyvane_demo: at shutdown: %s\n", problem.c_str());
  for (const std::string& failure : failures)
    std::fprintf(stderr, "tallyvane_demo: %s\n", failure.c_str());
  if (!problems.empty() || !shutdown.empty() || !failures.empty()) {
    std::fprintf(stderr, "tallyvane_demo: FAILED: %zu problem(s) in the run, %zu at shutdown\n",
                 problems.size(), shutdown.size());
    return 1;
  }
  std::printf("All checks passed.\n");
  return 0;
}
