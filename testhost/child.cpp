/*
 * Runs a named scenario inside an OBS of its own, in a second run of the same program. The parent
 * calls startChild(), which passes the name through the environment; runChild() looks a name up in
 * the registry, starts OBS, runs the scenario, stops OBS and returns the outcome.
 */
#include "testhost/child.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
// clang-format on
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "testhost/obs_host.h"

namespace tvtest {

// The map is a local static, so it exists before the first RegisterChild object writes to it,
// whatever order static objects are built in.
std::map<std::string, ChildEntry>& childScenarios() {
  static std::map<std::string, ChildEntry> scenarios;
  return scenarios;
}

int runChild(const std::string& name) {
  const auto found = childScenarios().find(name);
  if (found == childScenarios().end()) {
    std::fprintf(stderr, "no child scenario %s\n", name.c_str());
    return 2;
  }
  int result = 1;
  try {
    const ChildEntry& entry = found->second;
    if (entry.width != 0) {
      ObsHost::start(entry.width, entry.height);
    } else {
      ObsHost::start();
    }
    result = entry.scenario();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "child scenario %s failed: %s\n", name.c_str(), error.what());
    result = 1;
  }
  // stop() also runs after a throw, and a single reported problem turns a scenario's 0 into 1.
  for (const std::string& problem : ObsHost::stop()) {
    std::fprintf(stderr, "child scenario %s: %s\n", name.c_str(), problem.c_str());
    result = 1;
  }
  return result;
}

namespace {

// Sets (or, with no value, removes) a variable of this process's environment, which a child
// inherits.
void setVariable(const char* name, const std::string* value) {
#ifdef _WIN32
  // Both the C runtime's copy (getenv) and Windows's own, which CreateProcessW passes on.
  _putenv_s(name, value ? value->c_str() : "");
  SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
#else
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
#endif
}

}  // namespace

std::string selfPath() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path that fills the buffer was cut short, so it yields an empty string.
  return std::string(path, length < MAX_PATH ? length : 0);
#else
  return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

std::unique_ptr<ChildProcess> startChild(const std::string& name) {
  const std::string scratch = ObsHost::scratch().string();
  setVariable("TALLYVANE_HOST_CHILD", &name);
  setVariable("TALLYVANE_TEST_SCRATCH", &scratch);
  auto child = std::make_unique<ChildProcess>(selfPath(), std::vector<std::string>{});
  // Cleared again once the child has its copy, so that processes started later do not inherit
  // them.
  setVariable("TALLYVANE_HOST_CHILD", nullptr);
  setVariable("TALLYVANE_TEST_SCRATCH", nullptr);
  return child;
}

}  // namespace tvtest
