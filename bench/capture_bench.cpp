// Capture in a real libobs 30.2.3 (OpenGL through llvmpipe on the program's X display) with a
// 1920 x 1080 canvas at 30 fps, the runtime linked in as a library, and three connected
// 1920 x 1080 scripted widgets: one that stays transparent, one that plays alerts (a 600 x 300
// opaque rectangle whose stamp, its bottom quarter, changes with every video frame), and one
// whose alert fills it whole.
//
//   1. One frame's capture by each read-back method, host::captureVideo on links of each
//      widget (the alpha tiles, capture's method, and the full read-back it replaced), against
//      the floor of the full read-back: the same render into a texture of the same size,
//      staged and mapped the same way, with no packing and no posting (stageAndMap below). The
//      three calls are made in turn in one loop, and each ratio compares the medians of their
//      calls. Then where each method's time goes, phase by phase, each phase ended by a
//      read-back that waits for it (llvmpipe draws when something is read).
//   2. The GPU memory each method holds for the idle widget.
//   3. The latency from an alert's first frame on the widget (the video time of the first
//      frame that showed it) to its first frame on the program output (the video time of the
//      first program frame libobs's raw video callback saw it in), with nothing else queued,
//      against the queue's pre-roll plus two video frames.
//
// The latency is measured first, while capture runs from OBS's main render callback as in OBS;
// then the callback is removed and the benchmark calls captureVideo itself. Prints the
// ratios, the phases, the memory and the latency with their goals after the table.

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
#include "host/capture/alpha_tiles.h"
#include "host/capture/link.h"
#include "host/capture/output_source.h"
#include "host/capture/region_stage.h"
#include "host/capture/video_capture.h"
#include "host/session.h"
#include "queue/frame.h"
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

enum Case : int { kTransparent = 0, kInAlert = 1, kFullFrame = 2, kCases = 3 };
const char* const kWidgetNames[kCases] = {"Transparent widget", "Alert widget",
                                          "Full-frame widget"};
const char* const kCaseNames[kCases] = {"transparent 1080p widget", "600x300 alert in 1080p",
                                        "full-frame 1080p alert"};
// The alpha tiles' time over the floor's, per case.
const double kGoals[kCases] = {0.10, 0.6, 1.05};
constexpr const char* kOffAirScene = "Scene";  // the collection's first scene: empty
constexpr const char* kWidgetScene = "Alerts";

tvtest::Alert alertLook() {
  tvtest::Alert a;
  a.x = 660, a.y = 390, a.width = 600, a.height = 300;
  a.rgb = 0xE03020;
  return a;
}

tvtest::Alert fullFrameLook() {
  tvtest::Alert a;
  a.width = kWidth, a.height = kHeight;
  a.rgb = 0x2040E0;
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

enum Method : int { kTiles = 0, kFull = 1, kMethods = 2 };
const char* const kMethodNames[kMethods] = {"alpha tiles", "full read-back"};

// A link of the benchmark's own for one widget and one method, tied to the widget and output of
// the session's link. What it posts goes to a Captures of its own, taken away after each call
// (outside the timing) and counted.
struct MethodLink {
  host::LinkRef link;
  host::Captures captures;
  std::size_t visible = 0;  // visible pictures posted
  vane::Frame lastVisible;  // the last of them
};

// Where one frame's time goes, phase by phase, for one widget. Each phase ends with a
// read-back that waits for its work, so that llvmpipe's deferred drawing is counted in the
// phase that asked for it.
struct Phases {
  host::Texrender texrender;
  host::AlphaTiles tiles;
  host::RegionStage regions;
  host::Texture pixel;            // one pixel copied out of the picture ...
  host::StageSurface pixelStage;  // ... and read back: the render's end
  host::StageSurface full;        // the full read-back's staging surface
  // Seconds per phase, every iteration of every repetition.
  std::vector<double> render, reduce, regionRead, regionPack, fullRead, fullPack;
};

// Everything the benchmark works on, made before it runs.
struct Setup {
  std::shared_ptr<host::Run> run;
  host::LinkRef sessionLinks[kCases];
  OBSSourceAutoRelease widgets[kCases];
  Floor floors[kCases];
  MethodLink methods[kCases][kMethods];
  Phases phases[kCases];
  // Seconds of every capture call and floor call measured, per case, in all repetitions.
  std::vector<double> captureTimes[kCases][kMethods], floorTimes[kCases];
};
Setup* setup = nullptr;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One frame's capture of the case's widget by one method, timed; what it posted is taken
// away and counted after the timing.
double timedCapture(int c, int m) {
  MethodLink& method = setup->methods[c][m];
  host::Link& link = *method.link;
  const Clock::time_point start = Clock::now();
  obs_enter_graphics();
  // captureVideo captures once per OBS video frame; here every call stands for a frame of its
  // own, so the frame it last captured is forgotten first.
  link.lastFrameTime = 0;
  host::captureVideo(link, method.captures, nowUs());
  obs_leave_graphics();
  const double seconds = secondsSince(start);
  for (host::Captured& record : method.captures.take(Clock::now())) {
    if (record.frame.contentWidth != 0) {
      ++method.visible;
      method.lastVisible = std::move(record.frame);
    }
  }
  return seconds;
}

// One frame's floor for the case's widget, timed.
double timedFloor(int c) {
  const Clock::time_point start = Clock::now();
  obs_enter_graphics();
  stageAndMap(setup->floors[c], setup->widgets[c]);
  obs_leave_graphics();
  return secondsSince(start);
}

// Both methods and the floor side by side: every iteration makes one call of each, each timed
// alone, the first of them taking turns (so that none always follows another). The calls of an
// iteration lie milliseconds apart, so all meet the same load from the rest of the machine,
// which on a shared machine swings far more from one repetition to the next. llvmpipe draws
// and reads back within the calls that stage and map, so no call leaves work behind for the
// next. The iteration's time is the alpha tiles' call; the others show as counters, and the
// goal lines compare the medians of all calls.
void BM_CaptureBesideFloor1080p(benchmark::State& state) {
  const int c = static_cast<int>(state.range(0));
  int first = 0;
  double fullSum = 0, floorSum = 0;
  for (auto _ : state) {
    double times[3] = {0, 0, 0};  // alpha tiles, full read-back, floor
    for (int k = 0; k < 3; ++k) {
      const int which = (first + k) % 3;
      times[which] = which == 2 ? timedFloor(c) : timedCapture(c, which);
    }
    first = (first + 1) % 3;
    setup->captureTimes[c][kTiles].push_back(times[0]);
    setup->captureTimes[c][kFull].push_back(times[1]);
    setup->floorTimes[c].push_back(times[2]);
    fullSum += times[1];
    floorSum += times[2];
    state.SetIterationTime(times[0]);
  }
  state.counters["full_s"] = benchmark::Counter(fullSum, benchmark::Counter::kAvgIterations);
  state.counters["floor_s"] = benchmark::Counter(floorSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CaptureBesideFloor1080p)
    ->Arg(kTransparent)
    ->Arg(kInAlert)
    ->Arg(kFullFrame)
    ->UseManualTime();

// Copies one pixel of `texture` out and reads it back: returns once the picture is drawn.
void waitForPicture(Phases& p, gs_texture_t* texture) {
  gs_copy_texture_region(p.pixel.get(), 0, 0, texture, 0, 0, 1, 1);
  gs_stage_texture(p.pixelStage.get(), p.pixel.get());
  std::uint8_t* data = nullptr;
  std::uint32_t pitch = 0;
  if (gs_stagesurface_map(p.pixelStage.get(), &data, &pitch)) {
    benchmark::DoNotOptimize(data);
    gs_stagesurface_unmap(p.pixelStage.get());
  }
}

// One frame of each method, phase by phase: the render; the reduction with the tile map's
// read-back; the visible rectangle's copy, staging and mapping, and its packing; the full
// picture's staging and mapping, and its packing. The iteration's time is the whole.
void BM_Phases1080p(benchmark::State& state) {
  const int c = static_cast<int>(state.range(0));
  Phases& p = setup->phases[c];
  obs_source_t* widget = setup->widgets[c];
  for (auto _ : state) {
    obs_enter_graphics();
    Clock::time_point start = Clock::now();
    if (!host::renderForCapture(p.texrender.get(), widget, kWidth, kHeight)) {
      obs_leave_graphics();
      state.SkipWithError("the widget did not render");
      break;
    }
    gs_texture_t* texture = gs_texrender_get_texture(p.texrender.get());
    waitForPicture(p, texture);
    p.render.push_back(secondsSince(start));

    start = Clock::now();
    p.tiles.reduce(texture);
    const std::optional<host::PixelRect> visible = p.tiles.visibleRect();
    p.reduce.push_back(secondsSince(start));

    start = Clock::now();
    double pack = 0;
    if (visible && !visible->empty()) {
      const host::PixelRect r = *visible;
      p.regions.read(texture, r, nowUs(), [&](const std::uint8_t* data, std::uint32_t pitch) {
        const Clock::time_point packStart = Clock::now();
        benchmark::DoNotOptimize(
            vane::packRegion(data, pitch, r.x, r.y, r.width, r.height, kWidth, kHeight));
        pack = secondsSince(packStart);
      });
    }
    p.regionRead.push_back(secondsSince(start) - pack);
    p.regionPack.push_back(pack);

    start = Clock::now();
    gs_stage_texture(p.full.get(), texture);
    std::uint8_t* data = nullptr;
    std::uint32_t pitch = 0;
    if (gs_stagesurface_map(p.full.get(), &data, &pitch)) {
      p.fullRead.push_back(secondsSince(start));
      start = Clock::now();
      benchmark::DoNotOptimize(vane::packFrame(data, pitch, kWidth, kHeight));
      p.fullPack.push_back(secondsSince(start));
      gs_stagesurface_unmap(p.full.get());
    }
    obs_leave_graphics();
  }
}
BENCHMARK(BM_Phases1080p)->Arg(kTransparent)->Arg(kInAlert)->Arg(kFullFrame);

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The alpha tiles' median call over the floor's median call for case `c`, which should be at
// most its goal, in the format of the other benchmarks' goal lines; the full read-back's
// beside it.
void printRatios(int c) {
  const double tiles = median(setup->captureTimes[c][kTiles]);
  const double full = median(setup->captureTimes[c][kFull]);
  const double floor = median(setup->floorTimes[c]);
  if (tiles == 0 || floor == 0)
    return;
  const std::string what = std::string("alpha tiles / floor, ") + kCaseNames[c];
  const double ratio = tiles / floor;
  std::printf("ratio %-52s %.2fx (%.2f vs %.2f ms, medians of %zu; goal at most %.2fx: %s)\n",
              what.c_str(), ratio, tiles * 1e3, floor * 1e3, setup->captureTimes[c][kTiles].size(),
              kGoals[c], ratio <= kGoals[c] ? "met" : "NOT met");
  std::printf("      %-52s %.2fx (%.2f ms)\n", "full read-back / floor, the same widget",
              full / floor, full * 1e3);
}

// Where the time of case `c` goes, medians in ms.
void printPhases(int c) {
  const Phases& p = setup->phases[c];
  if (p.render.empty())
    return;
  const double render = median(p.render), reduce = median(p.reduce);
  const double regionRead = median(p.regionRead), regionPack = median(p.regionPack);
  const double fullRead = median(p.fullRead), fullPack = median(p.fullPack);
  std::printf(
      "phase %-52s render %.2f, alpha tiles: reduce + tile map %.2f, region copy + map %.2f,"
      " pack %.2f = %.2f ms; full read-back: stage + map %.2f, pack %.2f = %.2f ms\n",
      kCaseNames[c], render * 1e3, reduce * 1e3, regionRead * 1e3, regionPack * 1e3,
      (render + reduce + regionRead + regionPack) * 1e3, fullRead * 1e3, fullPack * 1e3,
      (render + fullRead + fullPack) * 1e3);
}

// The GPU memory the links of the transparent widget hold, the alpha tiles' against its goal.
void printMemory() {
  obs_enter_graphics();
  const std::uint64_t tiles = host::captureSurfaceBytes(*setup->methods[kTransparent][kTiles].link);
  const std::uint64_t full = host::captureSurfaceBytes(*setup->methods[kTransparent][kFull].link);
  obs_leave_graphics();
  constexpr double kGoalMB = 10.0;
  const double mb = static_cast<double>(tiles) / 1e6;
  std::printf("size  %-52s %.2f MB (full read-back %.2f MB; goal at most %.0f MB: %s)\n",
              "GPU surfaces of an idle connected 1080p widget", mb, static_cast<double>(full) / 1e6,
              kGoalMB, mb <= kGoalMB ? "met" : "NOT met");
}

// ---------------------------------------------------------------------------------------------
// Setting up: libobs, the frontend, the collection and the session.

// The collection as connecting leaves it: scene kOffAirScene empty and on the program, scene
// kWidgetScene with the widgets, each with its output item above it; saved and loaded again.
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

// A link of the benchmark's own with `method`, to the widget and output of the session's link.
host::LinkRef methodLink(const host::Link& session, host::CaptureMethod method) {
  auto link = std::make_shared<host::Link>();
  link->id = session.id;
  link->serial = session.serial;
  link->browser = session.browser;
  link->output = session.output;
  link->outlet = session.outlet;
  link->method = method;
  return link;
}

void makePhases(Phases& p) {
  obs_enter_graphics();
  p.texrender.reset(gs_texrender_create(GS_BGRA, GS_ZS_NONE));
  p.pixel.reset(gs_texture_create(1, 1, GS_BGRA, 1, nullptr, 0));
  p.pixelStage.reset(gs_stagesurface_create(1, 1, GS_BGRA));
  p.full.reset(gs_stagesurface_create(kWidth, kHeight, GS_BGRA));
  const bool tiles = p.tiles.prepare(kWidth, kHeight);
  p.regions.resize(kWidth, kHeight);
  obs_leave_graphics();
  if (!p.texrender || !p.pixel || !p.pixelStage || !p.full || !tiles)
    throw std::runtime_error("no targets for the phases");
}

// ---------------------------------------------------------------------------------------------
// 3. Latency from the widget's first frame of an alert to the program's.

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

// captureVideo returns early, silently, when something is amiss. After the benchmarks, each
// method's link must have captured at the widget's size by its own method, posted no visible
// picture of the transparent widget, and posted the alerts as they are drawn. Empty when all
// is well.
std::string captureProblem(const Setup& s) {
  const host::CaptureMethod methods[kMethods] = {host::CaptureMethod::AlphaTiles,
                                                 host::CaptureMethod::FullReadBack};
  for (int c = 0; c < kCases; ++c) {
    for (int m = 0; m < kMethods; ++m) {
      if (s.captureTimes[c][m].empty())
        continue;
      const MethodLink& method = s.methods[c][m];
      const std::string who = std::string(kWidgetNames[c]) + " by the " + kMethodNames[m];
      if (method.link->width != kWidth || method.link->height != kHeight ||
          method.link->targetsMethod != methods[m])
        return who + " was not captured at 1920 x 1080";
      const tvtest::Alert look = c == kFullFrame ? fullFrameLook() : alertLook();
      const vane::Frame& last = method.lastVisible;
      if (c == kTransparent
              ? method.visible != 0
              : method.visible == 0 || last.x != look.x || last.y != look.y ||
                    last.contentWidth != look.width || last.contentHeight != look.height)
        return who + " did not post what the widget showed";
    }
  }
  return {};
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
  for (int c = 0; c < kCases; ++c) {
    s.widgets[c] = tvtest::widgetNamed(kWidgetNames[c]);
    if (!s.widgets[c])
      throw std::runtime_error("a widget did not load");
    s.sessionLinks[c] = s.run->findLink(obs_source_get_uuid(s.widgets[c]));
    if (!s.sessionLinks[c])
      throw std::runtime_error("a widget has no capture link");
    makeFloor(s.floors[c]);
    s.methods[c][kTiles].link = methodLink(*s.sessionLinks[c], host::CaptureMethod::AlphaTiles);
    s.methods[c][kFull].link = methodLink(*s.sessionLinks[c], host::CaptureMethod::FullReadBack);
    makePhases(s.phases[c]);
  }
  setup = &s;

  // 3. first, with capture in OBS's main render callback, by the session's own links.
  const Latency latency = measureLatency(frontend, s);
  if (!emptyQueue(*s.run))
    std::fprintf(stderr, "the queue did not empty after the latency alerts\n");

  // 1. From here only the benchmark captures, through links of its own: the main render
  // callback is gone, and an alert lasts as long as it runs. What the benchmark's links post
  // is taken away after each call.
  tvtest::Alert endless = alertLook();
  endless.lengthMs = 24ll * 3600 * 1000;
  tvtest::setScript(s.widgets[kInAlert], {endless});
  tvtest::Alert endlessFull = fullFrameLook();
  endlessFull.lengthMs = endless.lengthMs;
  tvtest::setScript(s.widgets[kFullFrame], {endlessFull});
  for (int c : {kInAlert, kFullFrame}) {
    if (!tvtest::eventually([&] { return tvtest::history(s.widgets[c]).size() == 1; }))
      throw std::runtime_error(std::string(kWidgetNames[c]) + " did not show its alert");
  }

  // First calls pay for what is made once (the thread's packing buffer, llvmpipe's shaders).
  for (int i = 0; i < 10; ++i) {
    for (int c = 0; c < kCases; ++c) {
      timedCapture(c, kTiles);
      timedCapture(c, kFull);
      timedFloor(c);
    }
  }

  tvbench::GoalReporter reporter;
  const bool ran = tvbench::runBenchmarks(argc, argv, reporter);
  if (ran) {
    for (int c = 0; c < kCases; ++c)
      printRatios(c);
    for (int c = 0; c < kCases; ++c)
      printPhases(c);
    printMemory();
    printLatency(latency);
  }
  const std::string problem = ran ? captureProblem(s) : std::string();
  if (!problem.empty())
    std::fprintf(stderr, "capture_bench: %s: the figures above do not measure capture\n",
                 problem.c_str());

  for (int c : {kInAlert, kFullFrame})
    tvtest::setScript(s.widgets[c], {});
  setup = nullptr;
  for (Floor& floor : s.floors)
    destroyFloor(floor);
  for (auto& methods : s.methods)
    for (MethodLink& method : methods)
      method.link.reset();
  for (auto& link : s.sessionLinks)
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
