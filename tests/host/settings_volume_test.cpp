// Saving the settings into a data folder that cannot be written: a read-only mount with a
// writable queue folder inside, prepared by the test fixture (scripts/test-mounts.sh).

#include <gtest/gtest.h>

#include "testhost/plugin.h"
#include "tests/support/mounts.h"

namespace {

TEST(SettingsVolume, AReadOnlyDataFolderGivesTheMessageAndKeepsTheOldFile) {
  TV_REQUIRE_MOUNT(readonly, "readonly");
  setenv("XDG_DATA_HOME", readonly.c_str(), 1);
  const std::filesystem::path file = readonly / "Tallyvane" / "settings.ini";
  const std::string old = tvtest::readFile(file);
  ASSERT_EQ(old, "gap_ms=2000\nautomatic=1\nfirst=0\n");  // written by the fixture

  // A collection of this test's own, so that earlier runs' folders do not matter.
  const std::string collection = "Read-only " + std::to_string(::getpid());
  tvtest::Plugin plugin;
  plugin.frontend().startUp(collection);
  ASSERT_TRUE(plugin.session());
  // The save after loading already failed.
  EXPECT_EQ(plugin.runtimeMessage(), "Не удалось сохранить настройки");

  plugin.gap(3000);
  EXPECT_EQ(plugin.runtimeMessage(), "Не удалось сохранить настройки");
  EXPECT_EQ(plugin.session()->gapMs, 3000);  // the queue keeps the new value
  plugin.automatic(false);
  EXPECT_FALSE(plugin.session()->automatic);
  EXPECT_EQ(tvtest::readFile(file), old);
}

}  // namespace
