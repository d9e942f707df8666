// Capture in a real libobs 30.2.3 (OpenGL through llvmpipe on the program's X display) with a
// 1920 x 1080 canvas at 30 fps, the runtime linked in as a library, and two connected
// 1920 x 1080 scripted widgets: one that stays transparent, one that plays alerts (a 600 x 300
// opaque rectangle whose stamp, its bottom quarter, changes with every video frame).
//
//   1. The plugin's capture of one frame, host::captureVideo on the widget's real link (render
//      into the link's texrender, stage, map the surface staged by the previous call, pack,
//      post), against the floor any capture pays: the same render into a texture of the same
//      size, staged and mapped the same way, with no packing and no posting (stageAndMap below).
//      Both for the transparent widget and for the widget in an alert; the two are called in
//      turn in one loop, and each ratio compares the medians of their calls.
//   2. The latency from an alert's first frame on the widget (the video time of the first
//      frame that showed it) to its first frame on the program output (the video time of the
//      first program frame libobs's raw video callback saw it in), with nothing else queued,
//      against the queue's pre-roll plus two video frames.
//
// The latency is measured first, while capture runs from OBS's main render callback as in OBS;
// then the callback is removed and the benchmark calls captureVideo itself. Prints the
// ratios and the latency with their goals after the table.

#include <benchmark/benchmark.h>
#include <graphics/graphics.h>
#include <graphics/vec4.h>
#include <obs.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <obs.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/goal_reporter.h"
#include "host/capture/link.h"
#include "host/capture/output_source.h"
#include "host/capture/video_capture.h"
#include "host/session.h"
#include "testhost/alert_scene.h"
#include "testhost/connection.h"
#include "testhost/frontend.h"
#include "testhost/obs_host.h"
#include "testhost/program_recorder.h"
#include "testhost/widget_source.h"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

// The queue's pre-roll: a clip starts 140 ms before its first activity.
//
// The expected latency with nothing queued: capture reads the alert's first picture back one
// video frame after the widget drew it and posts it; the runtime feeds it, which opens the
// clip, and its next tick starts the show. The picture's record lies the pre-roll after the
// clip's origin, so it is due 140 ms after the show starts and appears in the next program
// frame: 140 ms plus the read-back frame, rounded up to a frame, at most 140 ms + 2 frames.
constexpr double kPrerollMs = 140.0;

// Alerts played for the latency: silent (the first captured frame opens the clip), each over
// and its clip shown and gone before the next one starts.
constexpr int kLatencyAlerts = 7;
constexpr std::int64_t kLatencyAlertMs = 500;
constexpr std::int64_t kLatencySpacingMs = 2500;

enum Case : int { kTransparent = 0, kInAlert = 1 };
const char* const kWidgetNames[2] = {"Transparent widget", "Alert widget"};
constexpr const char* kOffAirScene = "Scene";  // the collection's first scene: empty
constexpr const char* kWidgetScene = "Alerts";

tvtest::Alert alertLook() {
  tvtest::Alert a;
  a.x = 660, a.y = 390, a.width = 600, a.height = 300;
  a.rgb = 0xE03020;
  return a;
}

std::int64_t nowUs() {
  return static_cast<std::int64_t>(os_gettime_ns() / 1000);
}

// ---------------------------------------------------------------------------------------------
// 1. Capture of one frame against its floor.

// The floor of one frame's capture: the widget rendered as capture renders it, the texture
// staged into one of two staging surfaces used in turn, and the surface staged by the previous
// call mapped and unmapped, as capture reads a frame back one frame late. The pixels reach
// memory the CPU can read; nothing reads them.
struct Floor {
  gs_texrender_t* texrender = nullptr;
  gs_stagesurf_t* stage[2] = {nullptr, nullptr};
  bool staged[2] = {false, false};
  std::uint32_t index = 0;
};

void stageAndMap(Floor& floor, obs_source_t* source) {
  const std::uint32_t w = obs_source_get_width(source);
  const std::uint32_t h = obs_source_get_height(source);
  if (!host::renderForCapture(floor.texrender, source, w, h))
    return;
  gs_texture_t* texture = gs_texrender_get_texture(floor.texrender);
  if (!texture)
    return;
  gs_stage_texture(floor.stage[floor.index], texture);
  floor.staged[floor.index] = true;
  floor.index ^= 1;
  if (!floor.staged[floor.index])
    return;
  std::uint8_t* data = nullptr;
  std::uint32_t pitch = 0;
  if (gs_stagesurface_map(floor.stage[floor.index], &data, &pitch)) {
    benchmark::DoNotOptimize(data);
    gs_stagesurface_unmap(floor.stage[floor.index]);
  }
}

// Everything the benchmark works on, made before it runs.
struct Setup {
  std::shared_ptr<host::Run> run;
  host::LinkRef links[2];
  OBSSourceAutoRelease widgets[2];
  Floor floors[2];
  // Seconds of every capture call and floor call measured, per case, in all repetitions.
  std::vector<double> captureTimes[2], floorTimes[2];
};
Setup* setup = nullptr;

using Clock = std::chrono::steady_clock;

// One frame's capture of the case's widget, timed.
double timedCapture(int c) {
  host::Link& link = *setup->links[c];
  const Clock::time_point start = Clock::now();
  obs_enter_graphics();
  // captureVideo captures once per OBS video frame; here every call stands for a frame of its
  // own, so the frame it last captured is forgotten first.
  link.lastFrameTime = 0;
  host::captureVideo(link, setup->run->captures(), nowUs());
  obs_leave_graphics();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One frame's floor for the case's widget, timed.
double timedFloor(int c) {
  const Clock::time_point start = Clock::now();
  obs_enter_graphics();
  stageAndMap(setup->floors[c], setup->widgets[c]);
  obs_leave_graphics();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Capture and its floor side by side: every iteration makes one capture call and one floor
// call, each timed alone, in turn first (so that neither always follows the other). The two
// calls of an iteration lie milliseconds apart, so both meet the same load from the rest of
// the machine, which on a shared machine swings far more from one repetition to the next.
// llvmpipe draws and reads back within the staging call itself (mapping then only hands the
// memory over), so neither call leaves work behind for the other. The iteration's time is the
// capture call's; the floor call's shows as a counter, and the goal lines compare the medians of
// all calls.
void BM_CaptureBesideFloor1080p(benchmark::State& state) {
  const int c = static_cast<int>(state.range(0));
  bool captureFirst = true;
  double floorSum = 0;
  for (auto _ : state) {
    double capture = 0, floor = 0;
    if (captureFirst) {
      capture = timedCapture(c);
      floor = timedFloor(c);
    } else {
      floor = timedFloor(c);
      capture = timedCapture(c);
    }
    captureFirst = !captureFirst;
    setup->captureTimes[c].push_back(capture);
    setup->floorTimes[c].push_back(floor);
    floorSum += floor;
    state.SetIterationTime(capture);
  }
  state.counters["floor_s"] = benchmark::Counter(floorSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CaptureBesideFloor1080p)->Arg(kTransparent)->Arg(kInAlert)->UseManualTime();

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The median capture call over the median floor call of case `c`, which should be at most
// `goal`; in the format of the other benchmarks' goal lines.
void printRatio(const char* what, int c, double goal) {
  const double capture = median(setup->captureTimes[c]), floor = median(setup->floorTimes[c]);
  if (capture == 0 || floor == 0)
    return;
  const double ratio = capture / floor;
  std::printf("ratio %-52s %.2fx (%.2f vs %.2f ms, medians of %zu; goal at most %.2fx: %s)\n", what,
              ratio, capture * 1e3, floor * 1e3, setup->captureTimes[c].size(), goal,
              ratio <= goal ? "met" : "NOT met");
}

// ---------------------------------------------------------------------------------------------
// Setting up: libobs, the frontend, the collection and the session.

// The collection as connecting leaves it: scene kOffAirScene empty and on the program, scene
// kWidgetScene with both widgets, each with its output item above it; saved and loaded again.
void buildCollection(tvtest::Frontend& frontend) {
  tvtest::registerWidgetSource();
  obs_scene_t* scene = frontend.addScene(kWidgetScene);
  for (const char* name : kWidgetNames) {
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "width", kWidth);
    obs_data_set_int(settings, "height", kHeight);
    obs_data_set_string(settings, "url", "https://alerts.example/widget");
    OBSSourceAutoRelease widget =
        obs_source_create(tvtest::kWidgetSourceId, name, settings, nullptr);
    obs_sceneitem_t* item = obs_scene_add(scene, widget);
    tvtest::writeConnection(widget, {item});
  }
  frontend.switchCollection(frontend.collectionName());
}

// Opens the session. Nothing registered for the frontend's events (the module is not loaded),
// so the collection switch did not open it.
std::shared_ptr<host::Run> openSession() {
  if (!host::currentRun())
    host::startRuntime();
  auto run = host::currentRun();
  if (!run)
    throw std::runtime_error("the session did not open: " + host::runtimeMessage());
  return run;
}

void makeFloor(Floor& floor) {
  obs_enter_graphics();
  floor.texrender = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
  floor.stage[0] = gs_stagesurface_create(kWidth, kHeight, GS_BGRA);
  floor.stage[1] = gs_stagesurface_create(kWidth, kHeight, GS_BGRA);
  obs_leave_graphics();
  if (!floor.texrender || !floor.stage[0] || !floor.stage[1])
    throw std::runtime_error("no render target for the floor");
}

void destroyFloor(Floor& floor) {
  obs_enter_graphics();
  gs_stagesurface_destroy(floor.stage[0]);
  gs_stagesurface_destroy(floor.stage[1]);
  gs_texrender_destroy(floor.texrender);
  obs_leave_graphics();
  floor = Floor{};
}

// ---------------------------------------------------------------------------------------------
// 2. Latency from the widget's first frame of an alert to the program's.

struct Latency {
  std::vector<double> ms;  // per alert that reached the program
  int missing = 0;         // alerts that never did
  double frameMs = 0;
};

double videoFrameMs() {
  obs_video_info video{};
  obs_get_video_info(&video);
  return 1000.0 * video.fps_den / video.fps_num;
}

Latency measureLatency(tvtest::Frontend& frontend, Setup& s) {
  obs_source_t* widget = s.widgets[kInAlert];
  tvtest::ProgramRecorder program({alertLook()});
  obs_add_main_render_callback(host::onMainRender, nullptr);
  frontend.setCurrentScene(tvtest::sceneNamed(kWidgetScene));

  std::vector<tvtest::Alert> alerts;
  for (int i = 0; i < kLatencyAlerts; ++i) {
    tvtest::Alert alert = alertLook();
    alert.startMs = i * kLatencySpacingMs;
    alert.lengthMs = kLatencyAlertMs;
    alerts.push_back(alert);
  }
  tvtest::setScript(widget, alerts, os_gettime_ns() + 1000000000ull);

  // Over when the widget has shown its last alert to the end, the queue is empty, and the
  // program has shown as many alerts as the widget and shows none now.
  const std::uint64_t endNs =
      tvtest::scriptStartNs(widget) +
      static_cast<std::uint64_t>(alerts.back().startMs + kLatencyAlertMs) * 1000000;
  const auto over = [&] {
    if (tvtest::lastTickNs(widget) < endNs || !s.run->queue().rows().empty())
      return false;
    const auto frames = program.frames();
    std::size_t shows = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
      shows += frames[i].shown[0] && (i == 0 || !frames[i - 1].shown[0]);
    return !frames.empty() && shows >= tvtest::history(widget).size() && !frames.back().shown[0];
  };
  const int seconds = static_cast<int>(kLatencyAlerts * kLatencySpacingMs / 1000) + 20;
  const bool done = tvtest::eventually(over, seconds);

  obs_remove_main_render_callback(host::onMainRender, nullptr);
  frontend.setCurrentScene(tvtest::sceneNamed(kOffAirScene));
  if (!done)
    std::fprintf(stderr, "the latency alerts did not all play out in %d s\n", seconds);

  Latency latency;
  latency.frameMs = videoFrameMs();
  const auto played = tvtest::history(widget);
  const auto frames = program.frames();
  for (std::size_t i = 0; i < played.size(); ++i) {
    const std::uint64_t first = played[i].firstFrameNs;
    const std::uint64_t next = i + 1 < played.size() ? played[i + 1].firstFrameNs : UINT64_MAX;
    const auto shown = std::find_if(frames.begin(), frames.end(), [&](const auto& frame) {
      return frame.shown[0] && frame.timestamp >= first && frame.timestamp < next;
    });
    if (shown == frames.end()) {
      ++latency.missing;
      continue;
    }
    latency.ms.push_back(static_cast<double>(shown->timestamp - first) / 1e6);
  }
  latency.missing += kLatencyAlerts - static_cast<int>(played.size());
  return latency;
}

void printLatency(const Latency& latency) {
  const double bound = kPrerollMs + 2 * latency.frameMs;
  const char* what = "first alert frame, widget -> program (median)";
  if (latency.ms.empty()) {
    std::printf(
        "time  %-52s none of %d alerts reached the program (goal at most %.1f ms: NOT "
        "met)\n",
        what, kLatencyAlerts, bound);
    return;
  }
  std::vector<double> sorted = latency.ms;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  const bool met = median <= bound && latency.missing == 0;
  std::printf("time  %-52s %.1f ms (goal at most %.1f ms = %.0f ms pre-roll + 2 frames: %s)\n",
              what, median, bound, kPrerollMs, met ? "met" : "NOT met");
  std::printf("      per alert, in video frames of %.1f ms:", latency.frameMs);
  for (double ms : latency.ms)
    std::printf(" %.2f", ms / latency.frameMs);
  if (latency.missing)
    std::printf("; %d never reached the program", latency.missing);
  std::printf("\n");
}

// ---------------------------------------------------------------------------------------------

// captureVideo returns early, silently, when something is amiss. After the benchmarks, a link
// whose capture was measured must have rendered and staged at the widget's size, and the
// alert's pictures must have reached the queue, which was empty before. Empty when all is well.
std::string captureProblem(const Setup& s) {
  for (int c : {kTransparent, kInAlert}) {
    const host::Link& link = *s.links[c];
    if (!s.captureTimes[c].empty() && (link.width != kWidth || link.height != kHeight ||
                                       link.stageTime[0] == 0 || link.stageTime[1] == 0))
      return std::string(kWidgetNames[c]) + " was not captured at 1920 x 1080";
  }
  if (s.captureTimes[kInAlert].empty())
    return {};
  for (const vane::Row& row : s.run->queue().rows()) {
    if (row.source == s.links[kInAlert]->id)
      return {};
  }
  return "the alert's pictures did not reach the queue";
}

// Waits until the widget has stopped showing alerts and the queue holds only complete clips,
// then deletes them all: nothing of the latency alerts stays queued.
bool emptyQueue(host::Run& run) {
  const bool settled = tvtest::eventually([&] {
    for (const vane::Row& row : run.queue().rows())
      if (row.recording || row.playing)
        return false;
    return true;
  });
  for (const vane::Row& row : run.queue().rows())
    run.queue().remove(row.id);
  return settled && run.queue().rows().empty();
}

int runAll(int argc, char** argv) {
  tvtest::Frontend& frontend = tvtest::Frontend::install(tvtest::ObsHost::scratch() / "config");
  obs_register_source(&host::outputSourceInfo());
  frontend.startUp("Capture bench");
  buildCollection(frontend);

  Setup s;
  s.run = openSession();
  for (int c : {kTransparent, kInAlert}) {
    s.widgets[c] = tvtest::widgetNamed(kWidgetNames[c]);
    if (!s.widgets[c])
      throw std::runtime_error("a widget did not load");
    s.links[c] = s.run->findLink(obs_source_get_uuid(s.widgets[c]));
    if (!s.links[c])
      throw std::runtime_error("a widget has no capture link");
    makeFloor(s.floors[c]);
  }
  setup = &s;

  // 2. first, with capture in OBS's main render callback.
  const Latency latency = measureLatency(frontend, s);
  if (!emptyQueue(*s.run))
    std::fprintf(stderr, "the queue did not empty after the latency alerts\n");

  // 1. From here only the benchmark captures: the main render callback is gone, and an alert
  // lasts as long as it runs. The runtime thread goes on taking what capture posts and
  // recording it, as it does in OBS; the outputs are off air (the program shows the empty
  // scene), so the clip waits and the graphics thread draws nothing of it. The alert's
  // frames pack to a few KiB, so recording them keeps the runtime thread nearly idle.
  tvtest::Alert endless = alertLook();
  endless.lengthMs = 24ll * 3600 * 1000;
  tvtest::setScript(s.widgets[kInAlert], {endless});
  if (!tvtest::eventually([&] { return tvtest::history(s.widgets[kInAlert]).size() == 1; }))
    throw std::runtime_error("the alert widget did not show its alert");

  // First calls pay for what is made once (the thread's packing buffer, llvmpipe's shaders).
  for (int i = 0; i < 10; ++i) {
    for (int c : {kTransparent, kInAlert}) {
      timedCapture(c);
      timedFloor(c);
    }
  }

  tvbench::GoalReporter reporter;
  const bool ran = tvbench::runBenchmarks(argc, argv, reporter);
  if (ran) {
    printRatio("captureVideo / floor, 1080p widget in an alert", kInAlert, 1.3);
    printRatio("captureVideo / floor, transparent 1080p widget", kTransparent, 1.1);
    printLatency(latency);
  }
  const std::string problem = ran ? captureProblem(s) : std::string();
  if (!problem.empty())
    std::fprintf(stderr, "capture_bench: %s: the figures above do not measure capture\n",
                 problem.c_str());

  tvtest::setScript(s.widgets[kInAlert], {});
  setup = nullptr;
  for (Floor& floor : s.floors)
    destroyFloor(floor);
  for (auto& link : s.links)
    link.reset();
  for (auto& widget : s.widgets)
    widget = nullptr;
  s.run.reset();
  host::stopRuntime();
  benchmark::Shutdown();
  return ran && problem.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int result = 1;
  try {
    tvtest::ObsHost::start(kWidth, kHeight);
    result = runAll(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "capture_bench: %s\n", error.what());
    host::stopRuntime();
    result = 1;
  }
  for (const std::string& problem : tvtest::ObsHost::stop()) {
    std::fprintf(stderr, "capture_bench: %s\n", problem.c_str());
    result = 1;
  }
  return result;
}
