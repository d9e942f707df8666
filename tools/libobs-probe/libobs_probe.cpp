// Starts a Windows libobs with its OpenGL renderer (or the one TALLYVANE_TEST_GRAPHICS names,
// such as libobs-d3d11) and 48 kHz stereo audio and says what it got,
// step by step, then shuts it down and prints libobs's count of live allocations (0 after a
// clean shutdown) and how long each step took. Given a module's path (and optionally its data
// folder), it also opens and initialises that module with libobs running, as OBS does with a
// plugin. libobs's own log lines go to standard output too, through the same stream, so that
// a log line from another thread never lands inside one of the probe's lines (as it did under
// Wine 10 when the two went to different streams). Run it from the folder of obs.dll, whose
// effect files libobs looks for in ../../data/libobs (scripts/libobs-probe.sh does that).
#include <obs.h>
#include <util/platform.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void printLog(int level, const char* message, va_list args, void*) {
  std::fprintf(stdout, "[libobs %d] ", level);
  std::vfprintf(stdout, message, args);
  std::fputc('\n', stdout);
}

const char* deviceName(int type) {
  switch (type) {
    case GS_DEVICE_OPENGL:
      return "OpenGL";
    case GS_DEVICE_DIRECT3D_11:
      return "Direct3D 11";
    default:
      return "unknown";
  }
}

double millisecondsSince(uint64_t start) {
  return (os_gettime_ns() - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  base_set_log_handler(printLog, nullptr);
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  uint64_t start = os_gettime_ns();
  const bool started = obs_startup("en-US", nullptr, nullptr);
  std::printf("obs_startup: %s, libobs %s (%.0f ms)\n", started ? "true" : "false",
              obs_get_version_string(), millisecondsSince(start));
  if (!started)
    return 1;

  obs_video_info video = {};
  const char* graphics = std::getenv("TALLYVANE_TEST_GRAPHICS");
  video.graphics_module = graphics ? graphics : "libobs-opengl";
  video.fps_num = 30;
  video.fps_den = 1;
  video.base_width = video.output_width = 1280;
  video.base_height = video.output_height = 720;
  video.output_format = VIDEO_FORMAT_NV12;
  video.gpu_conversion = true;
  video.colorspace = VIDEO_CS_709;
  video.range = VIDEO_RANGE_PARTIAL;
  video.scale_type = OBS_SCALE_BICUBIC;
  start = os_gettime_ns();
  const int reset = obs_reset_video(&video);
  std::printf("obs_reset_video(%s): %d%s (%.0f ms)\n", video.graphics_module, reset,
              reset == OBS_VIDEO_SUCCESS ? " (success)" : "", millisecondsSince(start));
  if (reset == OBS_VIDEO_SUCCESS) {
    obs_enter_graphics();
    std::printf("renderer: %s\n", deviceName(gs_get_device_type()));
    obs_leave_graphics();
  }

  if (reset == OBS_VIDEO_SUCCESS) {
    obs_audio_info audio = {};
    audio.samples_per_sec = 48000;
    audio.speakers = SPEAKERS_STEREO;
    start = os_gettime_ns();
    const bool audioReset = obs_reset_audio(&audio);
    std::printf("obs_reset_audio: %s (%.0f ms)\n", audioReset ? "true" : "false",
                millisecondsSince(start));
  }

  if (reset == OBS_VIDEO_SUCCESS && argc > 1) {
    obs_module_t* module = nullptr;
    start = os_gettime_ns();
    const int opened = obs_open_module(&module, argv[1], argc > 2 ? argv[2] : nullptr);
    std::printf("obs_open_module(%s): %d%s (%.0f ms)\n", argv[1], opened,
                opened == MODULE_SUCCESS ? " (success)" : "", millisecondsSince(start));
    if (opened == MODULE_SUCCESS) {
      start = os_gettime_ns();
      const bool initialised = obs_init_module(module);
      std::printf("obs_init_module: %s (%.0f ms)\n", initialised ? "true" : "false",
                  millisecondsSince(start));
    }
  }

  start = os_gettime_ns();
  obs_shutdown();
  std::printf("obs_shutdown: %.0f ms\n", millisecondsSince(start));
  std::printf("bnum_allocs after obs_shutdown: %ld\n", bnum_allocs());
  return reset == OBS_VIDEO_SUCCESS ? 0 : 2;
}
