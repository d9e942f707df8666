// main() of every host test program: GoogleTest with libobs started for the whole program.

#include <gtest/gtest.h>

#include "tests/host/support/obs_host.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tvtest::registerObsEnvironment();
  return RUN_ALL_TESTS();
}
