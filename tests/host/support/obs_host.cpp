/*
 * Runs libobs inside a test process. ObsHost::start sets up the scratch folder, the display, video
 * and audio; loadPlugin then opens the module under test, and stop shuts it all down and returns
 * the problems it found. Messages from libobs pass through captureLog into one list guarded by
 * logMutex, which loadPlugin slices and stop searches for errors. renderSource draws a source off
 * screen and returns its pixels, so it needs a started libobs.
 */
#include "tests/host/support/obs_host.h"

#include <dlfcn.h>
#include <obs-nix-platform.h>
#include <stdlib.h>
#include <unistd.h>
#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "tests/host/support/frontend.h"

// Last: Xlib's macros (None, Status, ...) would break the headers above.
#include <X11/Xlib.h>

#ifndef TALLYVANE_PLUGIN_PATH
#error "TALLYVANE_PLUGIN_PATH names the built plugin module"
#endif
#ifndef TALLYVANE_LIBOBS_GRAPHICS
#error "TALLYVANE_LIBOBS_GRAPHICS names libobs's OpenGL module"
#endif
#ifndef TALLYVANE_LIBOBS_PREFIX
#error "TALLYVANE_LIBOBS_PREFIX names libobs's install prefix"
#endif

// Mesa's software renderer keeps a few allocations of its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer matches this against the module names in a leak's stack, which works only while
  // the library is still mapped; start() sees to that.
  return "leak:swrast_dri.so\n";
}

namespace tvtest {
namespace {

std::mutex logMutex;
std::vector<LogLine> logLines;
Display* display = nullptr;
obs_module_t* plugin = nullptr;
// Never set back, not even by stop(), so a second load in the same process throws.
bool pluginLoaded = false;
std::vector<LogLine> loadLog;
bool started = false;
std::filesystem::path scratchDir;
bool keepScratch = false;
std::vector<std::string> expectedErrors;

void captureLog(int level, const char* format, va_list args, void*) {
  // Longer messages are cut to 4095 characters and the closing zero.
  char text[4096];
  // Formatting uses up a va_list, so it works on a copy and leaves the caller's own usable.
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  static const bool echo = std::getenv("TALLYVANE_TEST_LOG") != nullptr;
  if (echo)
    std::fprintf(stderr, "libobs [%d] %s\n", level, text);
  // libobs logs from several threads, so each access to the list takes this lock.
  std::lock_guard lock(logMutex);
  logLines.push_back({level, text, format});
}

}  // namespace

void ObsHost::start(std::uint32_t width, std::uint32_t height) {
  if (started)
    return;
  if (scratchDir.empty()) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/tallyvane-host-XXXXXX";
    if (const char* shared = std::getenv("TALLYVANE_TEST_SCRATCH")) {
      scratchDir = shared;  // a parent test's: kept when this process ends
      keepScratch = true;
    } else {
      if (!mkdtemp(pattern))
        throw std::runtime_error("no scratch folder");
      scratchDir = pattern;
    }
    std::filesystem::create_directories(scratchDir / "data");
    std::filesystem::create_directories(scratchDir / "config");
    // The plugin then finds its data folder inside the scratch folder and not in the user's own.
    setenv("XDG_DATA_HOME", (scratchDir / "data").c_str(), 1);
  }
  // Installed before obs_startup, so that the messages of the startup itself are captured as well.
  base_set_log_handler(captureLog, nullptr);
  // Keep the OpenGL stack mapped after libobs lets go of it, so that leak reports can name it.
  for (const char* lib : {TALLYVANE_LIBOBS_GRAPHICS ".so", "libEGL_mesa.so.0", "libGLX_mesa.so.0",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  display = XOpenDisplay(nullptr);
  if (!display)
    throw std::runtime_error("the host tests need an X display (run under Xvfb)");
  // The platform and its display must be known before obs_startup, which already uses them.
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  // libobs looks for its effects under "share/obs/libobs" of the working folder when it has
  // no data path of its own (obs_add_data_path would work too, but 30.2.3 keeps that list past
  // shutdown, and the allocation count must end at zero).
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(TALLYVANE_LIBOBS_PREFIX);
  // Puts the working folder back on every way out, exceptions included. It lives until start()
  // returns, so obs_reset_video below still runs in the libobs prefix and finds the effects there.
  struct Back {
    std::filesystem::path folder;
    ~Back() { std::filesystem::current_path(folder); }
  } back{workingFolder};
  if (!obs_startup("en-US", nullptr, nullptr))
    throw std::runtime_error("obs_startup failed");

  obs_video_info video = {};
  // By path: under AddressSanitizer dlopen does not see libobs's own run path.
  video.graphics_module = TALLYVANE_LIBOBS_GRAPHICS;
  video.fps_num = 30;
  video.fps_den = 1;
  // Base and output sizes are equal, so the program picture is not rescaled and scene pixels match
  // output pixels.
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

  obs_audio_info audio = {};
  audio.samples_per_sec = 48000;
  audio.speakers = SPEAKERS_STEREO;
  if (!obs_reset_audio(&audio))
    throw std::runtime_error("obs_reset_audio failed");
  // Set only once both video and audio are up.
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
  // Unloads the module too, so the pointer is cleared right after and probeAddress gives null from
  // then on.
  obs_shutdown();
  plugin = nullptr;
  // Closed only after the shutdown, because the graphics of libobs use this connection until then.
  if (display)
    XCloseDisplay(display);
  display = nullptr;
  std::vector<std::string> problems;
  // Read after obs_shutdown: before it, the live objects of libobs itself would be counted as
  // leaks.
  if (bnum_allocs() != 0)
    problems.push_back("libobs objects were leaked: " + std::to_string(bnum_allocs()) +
                       " allocations left");
  // Nothing in the whole run, the module's unload included, went wrong in libobs's eyes.
  for (const LogLine& line : log()) {
    // The whole text must match; a message that merely contains an expected one is still reported.
    const bool expected =
        std::find(expectedErrors.begin(), expectedErrors.end(), line.text) != expectedErrors.end();
    // Levels in libobs grow as severity falls: LOG_ERROR is 100 and LOG_WARNING 200, so warnings
    // pass.
    if (line.level <= LOG_ERROR && !expected)
      problems.push_back("libobs logged an error: " + line.text);
  }
  // A folder taken over from a parent test stays for the parent. A failed removal is not counted
  // as a problem.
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
  return TALLYVANE_PLUGIN_PATH;
}

obs_module_t* ObsHost::loadPlugin() {
  if (pluginLoaded)
    throw std::runtime_error(
        "the plugin was loaded by an earlier test case of this process; run one case per "
        "process (ctest does, or use --gtest_filter)");
  // Set before the module is opened, so a failed attempt counts as the one load too.
  pluginLoaded = true;
  // Marks where the plugin's own messages begin: with 40 lines before and 55 after, loadLog
  // receives the last 15.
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
  loadLog.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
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

// Returns a copy, so callers can walk through it without the lock while other threads go on
// logging.
std::vector<LogLine> ObsHost::log() {
  std::lock_guard lock(logMutex);
  return logLines;
}

// loadLog is a separate copy and survives this.
void ObsHost::clearLog() {
  std::lock_guard lock(logMutex);
  logLines.clear();
}

void ObsHost::expectLoggedError(const std::string& text) {
  std::lock_guard lock(logMutex);
  expectedErrors.push_back(text);
}

// A width or height of 0 means the source's own. The pixels stay empty when the size is still zero
// or when a drawing or mapping step fails, so callers should check for that.
Pixels renderSource(obs_source_t* source, std::uint32_t width, std::uint32_t height) {
  Pixels out;
  out.width = width ? width : obs_source_get_width(source);
  out.height = height ? height : obs_source_get_height(source);
  if (out.width == 0 || out.height == 0)
    return out;

  // The gs_ calls below need the graphics context, and the objects must also be destroyed before
  // it is left.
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
    // Suits colours already multiplied by their alpha: they are added as they are over what
    // remains of the background. The push and pop around it keep the change from reaching later
    // drawing.
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    obs_source_video_render(source);
    gs_blend_state_pop();
    gs_texrender_end(target);
    // The processor cannot read the render target directly, so the picture is first copied to a
    // surface that can be mapped.
    gs_stage_texture(stage, gs_texrender_get_texture(target));
    std::uint8_t* data = nullptr;
    std::uint32_t pitch = 0;
    if (gs_stagesurface_map(stage, &data, &pitch)) {
      out.bgra.resize(static_cast<std::size_t>(out.width) * out.height * 4);
      for (std::uint32_t y = 0; y < out.height; ++y) {
        // Mapped rows may be padded, so they are copied one by one. At width 100 and a pitch of
        // 512, row 2 is read from byte 1024 and written to byte 800.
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
