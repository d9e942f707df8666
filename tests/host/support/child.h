// Child scenarios: a test that needs a second OBS process (a restart, a crash, a second
// instance) starts its own program again with TALLYVANE_HOST_CHILD set to a scenario's name and
// TALLYVANE_TEST_SCRATCH set to its scratch folder; the child runs that scenario in a libobs of
// its own, with the plugin loaded, and exits with its result.

#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tvtest {

// A scenario returns 0 on success; anything it throws fails it.
using ChildScenario = std::function<int()>;

std::map<std::string, ChildScenario>& childScenarios();

struct RegisterChild {
  RegisterChild(const std::string& name, ChildScenario scenario) {
    childScenarios()[name] = std::move(scenario);
  }
};

// Starts libobs, runs the scenario, stops libobs; 0 when all of it went well.
int runChild(const std::string& name);

// The path of this program, to start it again as a child.
std::string selfPath();

}  // namespace tvtest
