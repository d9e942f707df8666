#include "testhost/obs_host.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "testhost/frontend.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
#include <dlfcn.h>
#include <obs-nix-platform.h>
#include <stdlib.h>
#include <unistd.h>
// Last: Xlib's macros (None, Status, ...) would break the headers above.
#include <X11/Xlib.h>
#endif

#ifndef TALLYVANE_PLUGIN_PATH
#error "TALLYVANE_PLUGIN_PATH names the built plugin module"
#endif
#ifndef TALLYVANE_LIBOBS_GRAPHICS
#error "TALLYVANE_LIBOBS_GRAPHICS names libobs's OpenGL module"
#endif

#ifndef _WIN32
#ifndef TALLYVANE_LIBOBS_PREFIX
#error "TALLYVANE_LIBOBS_PREFIX names libobs's install prefix"
#endif

// Mesa's software renderer keeps a few allocations of its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n";
}
#endif

namespace tvtest {
namespace {

std::mutex logMutex;
std::vector<LogLine> logLines;
#ifndef _WIN32
Display* display = nullptr;
#endif
obs_module_t* plugin = nullptr;
bool pluginLoaded = false;
std::vector<LogLine> loadLog;
bool started = false;
std::filesystem::path scratchDir;
bool keepScratch = false;
std::vector<std::string> expectedErrors;

void captureLog(int level, const char* format, va_list args, void*) {
  char text[4096];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  static const bool echo = std::getenv("TALLYVANE_TEST_LOG") != nullptr;
  if (echo)
    std::fprintf(stderr, "libobs [%d] %s\n", level, text);
  std::lock_guard lock(logMutex);
  logLines.push_back({level, text, format});
}

// OBS's user-interface task queue: libobs hands it what obs_queue_task(OBS_TASK_UI) queues;
// pump() runs the tasks on the thread that started libobs. A caller on another thread that
// waits for its task is woken once the task has run.
struct UiTask {
  obs_task_t task;
  void* param;
  bool* done;  // set when a waiting caller's task has run
};
std::mutex uiMutex;
std::condition_variable uiDone;
std::deque<UiTask> uiTasks;

void queueUiTask(obs_task_t task, void* param, bool wait) {
  if (wait && obs_in_task_thread(OBS_TASK_UI)) {
    task(param);
    return;
  }
  std::unique_lock lock(uiMutex);
  bool done = false;
  uiTasks.push_back({task, param, wait ? &done : nullptr});
  if (wait)
    uiDone.wait(lock, [&] { return done; });
}

void runUiTasks() {
  for (;;) {
    UiTask next;
    {
      std::lock_guard lock(uiMutex);
      if (uiTasks.empty())
        return;
      next = uiTasks.front();
      uiTasks.pop_front();
    }
    next.task(next.param);
    if (next.done) {
      std::lock_guard lock(uiMutex);
      *next.done = true;
      uiDone.notify_all();
    }
  }
}

#ifdef _WIN32
std::filesystem::path programFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH)
    throw std::runtime_error("no path of this program");
  return std::filesystem::path(path).parent_path();
}

std::filesystem::path makeScratch() {
  wchar_t temp[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, temp) == 0)
    throw std::runtime_error("no temporary folder");
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::path(temp) / ("tallyvane-host-" + std::to_string(GetCurrentProcessId()) +
                                       "-" + std::to_string(GetTickCount() + attempt));
    if (CreateDirectoryW(folder.c_str(), nullptr))
      return folder;
  }
  throw std::runtime_error("no scratch folder");
}
#endif

}  // namespace

void ObsHost::start(std::uint32_t width, std::uint32_t height) {
  if (started)
    return;
  if (scratchDir.empty()) {
    if (const char* shared = std::getenv("TALLYVANE_TEST_SCRATCH")) {
      scratchDir = shared;  // a parent test's: kept when this process ends
      keepScratch = true;
    } else {
#ifdef _WIN32
      scratchDir = makeScratch();
#else
      char pattern[] = "/tmp/tallyvane-host-XXXXXX";
      if (!mkdtemp(pattern))
        throw std::runtime_error("no scratch folder");
      scratchDir = pattern;
#endif
    }
    std::filesystem::create_directories(scratchDir / "data");
    std::filesystem::create_directories(scratchDir / "config");
#ifndef _WIN32
    setenv("XDG_DATA_HOME", (scratchDir / "data").c_str(), 1);
#endif
  }
  base_set_log_handler(captureLog, nullptr);
#ifdef _WIN32
  // OBS's layout: libobs finds its effects in ../../data/libobs from the program's folder,
  // which is also where OBS on Windows runs from.
  std::filesystem::current_path(programFolder());
  if (!obs_startup("en-US", nullptr, nullptr))
    throw std::runtime_error("obs_startup failed");
#else
  // Keep the OpenGL stack mapped after libobs lets go of it, so that leak reports can name it.
  for (const char* lib : {TALLYVANE_LIBOBS_GRAPHICS ".so", "libEGL_mesa.so.0", "libGLX_mesa.so.0",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  display = XOpenDisplay(nullptr);
  if (!display)
    throw std::runtime_error("the host tests need an X display (run under Xvfb)");
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  // libobs looks for its effects under "share/obs/libobs" of the working folder when it has
  // no data path of its own (obs_add_data_path would work too, but 30.2.3 keeps that list past
  // shutdown, and the allocation count must end at zero).
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(TALLYVANE_LIBOBS_PREFIX);
  struct Back {
    std::filesystem::path folder;
    ~Back() { std::filesystem::current_path(folder); }
  } back{workingFolder};
  if (!obs_startup("en-US", nullptr, nullptr))
    throw std::runtime_error("obs_startup failed");
#endif
  obs_set_ui_task_handler(queueUiTask);

  obs_video_info video = {};
  // By path: under AddressSanitizer dlopen does not see libobs's own run path.
  video.graphics_module = TALLYVANE_LIBOBS_GRAPHICS;
#ifdef _WIN32
  // Or the renderer named by TALLYVANE_TEST_GRAPHICS: libobs-d3d11, which Wine 10 runs.
  if (const char* graphics = std::getenv("TALLYVANE_TEST_GRAPHICS"))
    video.graphics_module = graphics;
#endif
  video.fps_num = 30;
  video.fps_den = 1;
  video.base_width = video.output_width = width;
  video.base_height = video.output_height = height;
  video.output_format = VIDEO_FORMAT_BGRA;
  video.adapter = 0;
  video.gpu_conversion = true;
  video.colorspace = VIDEO_CS_SRGB;
  video.range = VIDEO_RANGE_FULL;
  video.scale_type = OBS_SCALE_BILINEAR;
  if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS)
    throw std::runtime_error("obs_reset_video failed (TALLYVANE_TEST_LOG=1 shows libobs's log)");
  // Once a task has run on the graphics thread, the thread has set itself up and said what it
  // had to say (on Windows it logs whether it found libobs-winrt), so nothing of its start-up
  // falls into what a test reads of the log.
  obs_queue_task(
      OBS_TASK_GRAPHICS, [](void*) {}, nullptr, true);

  obs_audio_info audio = {};
  audio.samples_per_sec = 48000;
  audio.speakers = SPEAKERS_STEREO;
  if (!obs_reset_audio(&audio))
    throw std::runtime_error("obs_reset_audio failed");
  started = true;
}

std::vector<std::string> ObsHost::stop() {
  if (!started)
    return {};
  started = false;
  // OBS exits as a user closes it: the frontend clears the collection and announces EXIT, then
  // libobs shuts down, unloading the plugin.
  if (Frontend* frontend = Frontend::installed())
    frontend->exit();
  runUiTasks();
  obs_shutdown();
  plugin = nullptr;
  {
    // Whatever was queued during the shutdown is meant for a module that is gone now.
    std::lock_guard lock(uiMutex);
    uiTasks.clear();
  }
#ifndef _WIN32
  if (display)
    XCloseDisplay(display);
  display = nullptr;
#endif
  std::vector<std::string> problems;
  if (bnum_allocs() != 0)
    problems.push_back("libobs objects were leaked: " + std::to_string(bnum_allocs()) +
                       " allocations left");
  // Nothing in the whole run, the module's unload included, went wrong in libobs's eyes.
  for (const LogLine& line : log()) {
    const bool expected =
        std::find(expectedErrors.begin(), expectedErrors.end(), line.text) != expectedErrors.end();
    if (line.level <= LOG_ERROR && !expected)
      problems.push_back("libobs logged an error: " + line.text);
  }
  if (!scratchDir.empty() && !keepScratch) {
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir, ignored);
  }
  return problems;
}

std::filesystem::path ObsHost::scratch() {
  return scratchDir;
}

std::filesystem::path ObsHost::pluginPath() {
  return std::filesystem::path(TALLYVANE_PLUGIN_PATH).make_preferred();
}

obs_module_t* ObsHost::loadPlugin() {
  if (pluginLoaded)
    throw std::runtime_error(
        "the plugin was loaded by an earlier test case of this process; run one case per "
        "process (ctest does, or use --gtest_filter)");
  pluginLoaded = true;
  const std::size_t before = log().size();
  obs_module_t* module = nullptr;
  const std::string path = pluginPath().string();
  const int result = obs_open_module(&module, path.c_str(), nullptr);
  if (result != MODULE_SUCCESS)
    throw std::runtime_error("obs_open_module failed for " + path);
  if (!obs_init_module(module))
    throw std::runtime_error("obs_init_module failed for " + path);
  plugin = module;
  const auto all = log();
  loadLog.clear();
  for (auto line = all.begin() + static_cast<std::ptrdiff_t>(before); line != all.end(); ++line) {
    const bool loaders =
        line->level == LOG_DEBUG && (line->format == "Loading module: %s" ||
                                     line->text.find_first_not_of('-') == std::string::npos);
    if (!loaders)
      loadLog.push_back(*line);
  }
  return plugin;
}

std::vector<LogLine> ObsHost::pluginLoadLog() {
  return loadLog;
}

void* ObsHost::probeAddress(const char* name) {
  if (!plugin)
    return nullptr;
  return os_dlsym(obs_get_module_lib(plugin), name);
}

void ObsHost::pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    runUiTasks();
#ifdef _WIN32
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

std::vector<LogLine> ObsHost::log() {
  std::lock_guard lock(logMutex);
  return logLines;
}

void ObsHost::clearLog() {
  std::lock_guard lock(logMutex);
  logLines.clear();
}

void ObsHost::expectLoggedError(const std::string& text) {
  std::lock_guard lock(logMutex);
  expectedErrors.push_back(text);
}

Pixels renderSource(obs_source_t* source, std::uint32_t width, std::uint32_t height) {
  Pixels out;
  out.width = width ? width : obs_source_get_width(source);
  out.height = height ? height : obs_source_get_height(source);
  if (out.width == 0 || out.height == 0)
    return out;

  obs_enter_graphics();
  gs_texrender_t* target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
  gs_stagesurf_t* stage = gs_stagesurface_create(out.width, out.height, GS_BGRA);
  if (gs_texrender_begin(target, out.width, out.height)) {
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, static_cast<float>(out.width), 0.0f, static_cast<float>(out.height), -100.0f,
             100.0f);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    obs_source_video_render(source);
    gs_blend_state_pop();
    gs_texrender_end(target);
    gs_stage_texture(stage, gs_texrender_get_texture(target));
    std::uint8_t* data = nullptr;
    std::uint32_t pitch = 0;
    if (gs_stagesurface_map(stage, &data, &pitch)) {
      out.bgra.resize(static_cast<std::size_t>(out.width) * out.height * 4);
      for (std::uint32_t y = 0; y < out.height; ++y) {
        std::copy_n(data + static_cast<std::size_t>(y) * pitch, out.width * 4,
                    out.bgra.data() + static_cast<std::size_t>(y) * out.width * 4);
      }
      gs_stagesurface_unmap(stage);
    }
  }
  gs_stagesurface_destroy(stage);
  gs_texrender_destroy(target);
  obs_leave_graphics();
  return out;
}

}  // namespace tvtest
