#include "tests/host/support/child.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "tests/host/support/obs_host.h"

namespace tvtest {

std::map<std::string, ChildScenario>& childScenarios() {
  static std::map<std::string, ChildScenario> scenarios;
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
    ObsHost::start();
    result = found->second();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "child scenario %s failed: %s\n", name.c_str(), error.what());
    result = 1;
  }
  for (const std::string& problem : ObsHost::stop()) {
    std::fprintf(stderr, "child scenario %s: %s\n", name.c_str(), problem.c_str());
    result = 1;
  }
  return result;
}

std::string selfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace tvtest
