// Child scenarios: a test that needs a second OBS process (a restart, a crash, a second
// instance) starts its own program again with TALLYVANE_HOST_CHILD set to a scenario's name and
// TALLYVANE_TEST_SCRATCH set to its scratch folder; the child runs that scenario in a libobs of
// its own, with the plugin loaded, and exits with its result.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testhost/process.h"

namespace tvtest {

// A scenario returns 0 on success; anything it throws fails it.
using ChildScenario = std::function<int()>;

struct ChildEntry {
  ChildScenario scenario;
  std::uint32_t width = 0;  // the canvas; 0: the test host's own size
  std::uint32_t height = 0;
};

std::map<std::string, ChildEntry>& childScenarios();

struct RegisterChild {
  RegisterChild(const std::string& name, ChildScenario scenario, std::uint32_t width = 0,
                std::uint32_t height = 0) {
    childScenarios()[name] = {std::move(scenario), width, height};
  }
};

// Starts libobs, runs the scenario, stops libobs; 0 when all of it went well.
int runChild(const std::string& name);

// The path of this program, to start it again as a child.
std::string selfPath();

// Starts this program again as scenario `name`: another OBS sharing this process's data and
// configuration folders (the scratch folder).
std::unique_ptr<ChildProcess> startChild(const std::string& name);

}  // namespace tvtest
