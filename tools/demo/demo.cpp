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
//
// The same cast also plays in the real OBS Studio (tools/demo/obs_demo.py drives it); two more
// modes serve that run:
//
//   tallyvane_demo --print-script [--quick]              the cast as JSON, on standard output
//   tallyvane_demo --from-obs MANIFEST [OUTPUT_FOLDER]   the same files and checks, from OBS's
//                                                        own recording (recorded_run.h)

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

#include "testhost/alert_scene.h"
#include "testhost/plugin.h"
#include "testhost/program_recorder.h"
#include "tools/demo/recorded_run.h"
#include "tools/demo/report.h"
#include "tools/demo/script.h"
#include "tools/demo/timeline.h"

namespace {

namespace fs = std::filesystem;
using tvdemo::Cast;
using tvdemo::Run;
using tvdemo::Service;
using tvdemo::Step;
using tvtest::Alert;

constexpr std::uint32_t kThumbnailDivisor = 3;  // 213 x 120 thumbnails of the 640 x 360 canvas
constexpr int kWaitSeconds = 60;
constexpr double kSettleSeconds = 3.0;  // queue empty and nothing new: nothing more will come
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

double secondsSince(std::uint64_t ns, std::uint64_t originNs) {
  return (static_cast<double>(ns) - static_cast<double>(originNs)) / double(kNsPerSecond);
}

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
Run play(const Cast& cast) {
  const std::vector<Service>& all = cast.services;
  const std::vector<Step>& steps = cast.steps;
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
    watched.push_back(tvdemo::alertOf(cast, step));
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
  if (!run.settled) {
    run.unsettled = "the queue was not empty, or the program still showed an alert, after " +
                    std::to_string(kWaitSeconds) + " s";
  }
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

  tvdemo::account(cast, run);
  run.recording.queue = queue.order();
  return run;
}

// Makes `out` (absolute) or says why it cannot.
bool makeFolder(fs::path& out) {
  std::error_code error;
  out = fs::absolute(out, error);
  if (!error)
    fs::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "tallyvane_demo: cannot make the output folder %s: %s\n", out.c_str(),
                 error.message().c_str());
    return false;
  }
  return true;
}

// The demo in the test host's libobs.
int hostDemo(bool quick, fs::path out) {
  const auto began = std::chrono::steady_clock::now();
  if (!makeFolder(out))
    return 2;
  std::printf("Tallyvane demo%s: writing into %s\n", quick ? " (quick)" : "", out.c_str());
  std::fflush(stdout);

  const Cast cast = tvdemo::demoCast(quick);
  Run run;
  try {
    tvtest::ObsHost::start();
    run = play(cast);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tallyvane_demo: the demo could not run: %s\n", failure.what());
    for (const std::string& problem : tvtest::ObsHost::stop())
      std::fprintf(stderr, "tallyvane_demo: %s\n", problem.c_str());
    return 2;
  }
  // OBS exits as a user closes it; the plugin unloads; libobs must count nothing left.
  std::vector<std::string> failures;
  for (const std::string& problem : tvtest::ObsHost::stop())
    failures.push_back("at shutdown: " + problem);

  const tvdemo::Telling telling{
      std::to_string(cast.steps.size()) + " alerts from " + std::to_string(cast.services.size()) +
          " donation widgets, played through the real plugin in libobs 30.2.3 "
          "(a clip ends after 500 ms of quiet; 640\u00d7360 at 30 fps, 48 kHz)",
      "Tallyvane demo: times in seconds from the first alert's start; captured at = when the\n"
      "widget showed it, shown at = when it first appeared on the program.",
      "libobs"};
  const int code = tvdemo::report(cast, run, telling, out, failures);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("The demo took %.1f s.\n", took);
  return code;
}

// The files and checks of a run in OBS Studio, from its recording.
int obsDemo(const fs::path& manifest, fs::path out) {
  if (!makeFolder(out))
    return 2;
  std::pair<Cast, Run> recorded;
  try {
    recorded = tvdemo::readRecordedRun(manifest);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tallyvane_demo: cannot read the recorded run: %s\n", failure.what());
    return 2;
  }
  const auto& [cast, run] = recorded;
  const tvdemo::Telling telling{
      std::to_string(cast.steps.size()) + " alerts from " + std::to_string(cast.services.size()) +
          " donation widgets in OBS Studio 30.2.3, read back from its own recording "
          "(x264 + AAC; a clip ends after 500 ms of quiet; 640\u00d7360 at 30 fps, 48 kHz)",
      "Tallyvane demo in OBS Studio: times in seconds from the first alert's start; captured\n"
      "at = when the widget's script started it, shown at = when it first appeared in OBS's\n"
      "recording of the program.",
      "OBS"};
  return tvdemo::report(cast, run, telling, out, {});
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: tallyvane_demo [--quick] [OUTPUT_FOLDER]\n"
               "       tallyvane_demo --print-script [--quick]\n"
               "       tallyvane_demo --from-obs MANIFEST [OUTPUT_FOLDER]\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  bool printScript = false;
  std::optional<fs::path> manifest;
  std::optional<fs::path> out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--print-script") {
      printScript = true;
    } else if (arg == "--from-obs") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tallyvane_demo: --from-obs needs the manifest's path\n");
        return 2;
      }
      manifest = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "tallyvane_demo: unknown option %s\n", arg.c_str());
      usage(stderr);
      return 2;
    } else if (out) {
      std::fprintf(stderr, "tallyvane_demo: one output folder only (%s)\n", arg.c_str());
      return 2;
    } else {
      out = arg;
    }
  }
  if ((printScript && (manifest || out)) || (manifest && quick)) {
    std::fprintf(stderr, "tallyvane_demo: these options do not go together\n");
    usage(stderr);
    return 2;
  }
  if (printScript) {
    std::printf("%s\n", tvdemo::castJson(tvdemo::demoCast(quick)).dump(2).c_str());
    return 0;
  }
  if (manifest)
    return obsDemo(*manifest, out.value_or("build/demo"));
  return hostDemo(quick, out.value_or("build/demo"));
}
