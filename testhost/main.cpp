// main() of every host test program: GoogleTest with libobs started for the whole program, or,
// when TALLYVANE_HOST_CHILD names a child scenario (child.h), that scenario alone: a test that
// needs a second OBS process starts its own program again that way.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "testhost/child.h"
#include "testhost/obs_host.h"

namespace {

class ObsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    try {
      tvtest::ObsHost::start();
    } catch (const std::exception& error) {
      // Without libobs no test means anything: end the program as failed, not as skipped.
      std::fprintf(stderr, "libobs did not start: %s\n", error.what());
      std::exit(1);
    }
  }
  void TearDown() override {
    for (const std::string& problem : tvtest::ObsHost::stop())
      ADD_FAILURE() << problem;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (const char* child = std::getenv("TALLYVANE_HOST_CHILD"))
    return tvtest::runChild(child);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new ObsEnvironment);
  return RUN_ALL_TESTS();
}
