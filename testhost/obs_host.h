// The test host: a real libobs 30.2.3 started once per test program, with OpenGL through Mesa's
// llvmpipe, a small canvas (unless the program asks for another size) and 48 kHz stereo audio.
// Natively it runs on the X display that the program was given (ctest starts every host test
// under its own Xvfb). In the Windows tree it is a Windows program run by Wine, in OBS's own
// layout: beside obs.dll in bin/64bit, libobs's effects in data/libobs two levels up, OpenGL
// through WGL.
//
// The thread that starts libobs is OBS's user-interface thread: tasks that libobs or the module
// queue for that thread (obs_queue_task with OBS_TASK_UI) run there while the test waits in
// pump(), and so do the window messages of the windows it created.
//
// Tests reach libobs directly. The module under test is the built plugin, opened with
// obs_open_module + obs_init_module exactly as OBS opens it (loadPlugin). Everything libobs
// logs is kept, so a test can read what a module wrote. When the program ends, libobs is shut
// down and its allocation counter must be back at zero: a leaked OBS object fails the program.

#pragma once

#include <obs.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvtest {

struct LogLine {
  int level = 0;
  std::string text;    // formatted
  std::string format;  // as passed to the logger
};

inline constexpr std::uint32_t kCanvasWidth = 640;
inline constexpr std::uint32_t kCanvasHeight = 360;

class ObsHost {
 public:
  // Starts libobs (video at 30 fps on a canvas of `width` x `height`, kCanvasWidth x
  // kCanvasHeight unless given; audio 48 kHz stereo). Throws std::runtime_error when it cannot.
  static void start(std::uint32_t width = kCanvasWidth, std::uint32_t height = kCanvasHeight);
  // Runs OBS's exit sequence when a frontend is installed, shuts libobs down (unloading the
  // plugin) and returns what went wrong: allocations libobs still counts, errors it logged.
  static std::vector<std::string> stop();

  // Opens and initialises the built plugin module. The module keeps process-wide state from
  // its load to OBS's exit, so a program loads it for one test case only: ctest runs every
  // case in a process of its own (run a single case with --gtest_filter by hand). Throws on a
  // second load in one process and when the module does not load.
  static obs_module_t* loadPlugin();
  static std::filesystem::path pluginPath();
  // What libobs logged while the module was opened and initialised, less its loader's own debug
  // lines ("Loading module: %s" and the dashed rules around it): what the module wrote.
  static std::vector<LogLine> pluginLoadLog();
  // Looks a function of the loaded module up (the native test build's probe, module/probe.h).
  template <typename Fn>
  static Fn probe(const char* name) {
    return reinterpret_cast<Fn>(probeAddress(name));
  }

  // This process's scratch folder, made at start (or TALLYVANE_TEST_SCRATCH, a parent test's
  // folder, kept at the end): "data" is the per-user data folder's parent natively
  // (XDG_DATA_HOME points there; on Windows the data folder is the user's own, under
  // LocalAppData), "config" the frontend's configuration folder.
  static std::filesystem::path scratch();

  // Runs the user-interface thread's queued tasks and, on Windows, dispatches its window
  // messages, for about `ms` milliseconds. Call it from the thread that started libobs.
  static void pump(int ms);

  static std::vector<LogLine> log();
  static void clearLog();
  // Errors that the running test expects libobs to log (OBS's own complaint about a missing
  // source type, say): a logged line equal to one of them does not fail the program.
  static void expectLoggedError(const std::string& text);

 private:
  static void* probeAddress(const char* name);
};

// Renders `source` alone into a texture of its own size (or `width` x `height` when given),
// cleared to transparent, and reads the premultiplied BGRA pixels back. Runs inside the
// graphics context; call it from the test thread.
struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;  // rows of width * 4 bytes

  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};
Pixels renderSource(obs_source_t* source, std::uint32_t width = 0, std::uint32_t height = 0);

}  // namespace tvtest
