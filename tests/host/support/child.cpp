/*
 * Runs a named scenario inside a running libobs and turns the outcome into an exit code; it also
 * starts this same program again with the environment that selects such a scenario.
 */
#include "tests/host/support/child.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "tests/host/support/obs_host.h"

namespace tvtest {

// The map is built on first use, so entries can be registered during static initialisation in
// whatever order the files come.
std::map<std::string, ChildEntry>& childScenarios() {
  static std::map<std::string, ChildEntry> scenarios;
  return scenarios;
}

// Gives 2 for an unknown name, 1 for an exception or a problem found at shutdown, and otherwise
// the scenario's own result.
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
  // This runs after an exception too, and a problem found here turns even a result of 0 into 1.
  for (const std::string& problem : ObsHost::stop()) {
    std::fprintf(stderr, "child scenario %s: %s\n", name.c_str(), problem.c_str());
    result = 1;
  }
  return result;
}

std::string selfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::unique_ptr<ChildProcess> startChild(const std::string& name) {
  setenv("TALLYVANE_HOST_CHILD", name.c_str(), 1);
  setenv("TALLYVANE_TEST_SCRATCH", ObsHost::scratch().c_str(), 1);
  auto child = std::make_unique<ChildProcess>(selfPath(), std::vector<std::string>{});
  // Removed again at once, so that processes started later do not inherit them.
  unsetenv("TALLYVANE_HOST_CHILD");
  unsetenv("TALLYVANE_TEST_SCRATCH");
  return child;
}

}  // namespace tvtest
