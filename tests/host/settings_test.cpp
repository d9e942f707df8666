// The settings commands of the control window, through the loaded module.

#include <gtest/gtest.h>

#include "tests/host/support/plugin.h"

namespace {

using tvtest::Plugin;
using tvtest::readFile;
using tvtest::writeFile;

TEST(SettingsCommands, ARefusedGapRewritesThePreviousOne) {
  writeFile(Plugin::settingsFile(), "gap_ms=2000\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_EQ(plugin.session()->gapMs, 2000);
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=2000\nautomatic=1\nfirst=0\n");

  writeFile(Plugin::settingsFile(), "stale");
  plugin.gap(700);
  EXPECT_EQ(plugin.session()->gapMs, 2000);
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=2000\nautomatic=1\nfirst=0\n");

  for (const std::int64_t ms : {500, 3000, 1100}) {
    plugin.gap(ms);
    EXPECT_EQ(plugin.session()->gapMs, ms);
    EXPECT_EQ(readFile(Plugin::settingsFile()),
              "gap_ms=" + std::to_string(ms) + "\nautomatic=1\nfirst=0\n");
  }
}

TEST(SettingsCommands, ManualModeIsSavedAndTheNextSessionOpensManual) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_TRUE(plugin.session()->automatic);

  plugin.automatic(false);
  EXPECT_FALSE(plugin.session()->automatic);
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=1100\nautomatic=0\nfirst=0\n");

  plugin.frontend().switchCollection("Other");
  EXPECT_FALSE(plugin.session()->automatic);
  plugin.automatic(true);
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=1100\nautomatic=1\nfirst=0\n");
}

TEST(SettingsCommands, WithoutASessionTheCommandsDoNothing) {
  Plugin plugin;
  plugin.gap(2000);
  plugin.automatic(false);
  EXPECT_FALSE(std::filesystem::exists(Plugin::settingsFile()));
  EXPECT_EQ(plugin.runtimeMessage(), "");
}

}  // namespace
