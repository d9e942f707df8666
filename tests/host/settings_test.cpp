// The settings commands of the control window, through the loaded module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testhost/plugin.h"

namespace {

using tvtest::Plugin;
using tvtest::readFile;
using tvtest::writeFile;

TEST(SettingsCommands, ARefusedGapRewritesThePreviousOne) {
  // The file has no "automatic" line, so loading takes the default for it. The save after loading
  // then writes all three lines, with automatic=1 filled in.
  writeFile(Plugin::settingsFile(), "gap_ms=2000\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_EQ(plugin.session()->gapMs, 2000);
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=2000\nautomatic=1\nfirst=0\n");

  // Without this the file would already hold the expected text, and a refused command that wrote
  // nothing would pass unnoticed.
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

  // The other collection opens a new session, which must start in the manual mode chosen in the
  // previous one.
  plugin.frontend().switchCollection("Other");
  EXPECT_FALSE(plugin.session()->automatic);
  plugin.automatic(true);
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=1100\nautomatic=1\nfirst=0\n");
}

// Without a data folder the queue still takes the change; the failed save is reported, not
// thrown into the window.
TEST(SettingsCommands, WithoutADataFolderTheSaveFailsWithItsMessage) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  // Both values are copied into strings because a pointer from getenv may not outlive a change to
  // the environment. An empty string stands for "was not set", and such a variable is not put
  // back.
  const std::string xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // Both have to go: by the XDG convention the data folder falls back to one under HOME.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  plugin.automatic(false);
  plugin.gap(3000);
  // The environment is restored before the checks and before the plugin is destroyed at the end of
  // the test.
  if (!xdg.empty())
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  if (!home.empty())
    setenv("HOME", home.c_str(), 1);
  EXPECT_FALSE(plugin.session()->automatic);
  EXPECT_EQ(plugin.session()->gapMs, 3000);
  EXPECT_EQ(plugin.runtimeMessage(), "Не удалось сохранить настройки");
}

TEST(SettingsCommands, WithoutASessionTheCommandsDoNothing) {
  // Without startUp there is no session, so the commands must neither create the file nor leave a
  // message.
  Plugin plugin;
  plugin.gap(2000);
  plugin.automatic(false);
  EXPECT_FALSE(std::filesystem::exists(Plugin::settingsFile()));
  EXPECT_EQ(plugin.runtimeMessage(), "");
}

}  // namespace
