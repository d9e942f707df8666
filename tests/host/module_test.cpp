// The module as OBS loads it: its entry points, what loading registers, and its reaction to
// the frontend's events. Each case runs in a process of its own (see ObsHost::loadPlugin).

#include <gtest/gtest.h>
#include <obs-module.h>
#include <util/platform.h>

#include "platform/platform.h"
#include "testhost/plugin.h"

namespace {

namespace fs = std::filesystem;
using tvtest::ObsHost;
using tvtest::Plugin;
using tvtest::readFile;
using tvtest::writeFile;

const char kInUse[] = "Эта коллекция уже открыта в другом экземпляре OBS";
const char kOpenFailed[] = "Открыть очередь не удалось. Проверьте доступ к папке Tallyvane";
const char kMoveFailed[] =
    "Не удалось перенести очередь. Верните прежнее имя коллекции и перезапустите OBS";
const char kDefaultSettings[] = "gap_ms=1100\nautomatic=1\nfirst=0\n";

// Lines at warning level or worse that anything logged during the test.
std::vector<tvtest::LogLine> complaints() {
  std::vector<tvtest::LogLine> found;
  for (const auto& line : ObsHost::log())
    if (line.level <= LOG_WARNING)
      found.push_back(line);
  return found;
}

TEST(ModuleEntry, LoadsAsOBSLoadsItAndRegistersItsHooks) {
  ObsHost::clearLog();
  Plugin plugin;
  ASSERT_NE(plugin.module(), nullptr);

  // Exactly one line of the module's, at LOG_INFO, passed as the format itself.
  const std::vector<tvtest::LogLine> lines = ObsHost::pluginLoadLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LOG_INFO);
  EXPECT_EQ(lines[0].text, "[Tallyvane] 0.4.0");
  EXPECT_EQ(lines[0].format, "[Tallyvane] 0.4.0");

  EXPECT_STREQ(obs_get_module_name(plugin.module()), "Tallyvane");
  EXPECT_STREQ(obs_get_module_description(plugin.module()),
               "Tallyvane \xE2\x80\x94 очередь донат-алертов для OBS");
  EXPECT_STREQ(obs_get_module_author(plugin.module()), "Orvellan");
  using Version = uint32_t (*)();
  const auto version =
      reinterpret_cast<Version>(os_dlsym(obs_get_module_lib(plugin.module()), "obs_module_ver"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 0x1E020003u);
  EXPECT_EQ(os_dlsym(obs_get_module_lib(plugin.module()), "obs_module_set_locale"), nullptr);

  EXPECT_STREQ(obs_source_get_display_name("tallyvane_output"), "Tallyvane");
  EXPECT_EQ(obs_get_source_output_flags("tallyvane_output"), 0x800Bu);
  EXPECT_EQ(plugin.frontend().toolsMenu(), std::vector<std::string>{"Tallyvane"});

  // Loading opens no session and writes nothing.
  EXPECT_FALSE(plugin.session());
  EXPECT_FALSE(fs::exists(Plugin::dataFolder()));
  EXPECT_FALSE(plugin.control().exists);
  EXPECT_TRUE(complaints().empty());
}

TEST(ModuleEntry, FirstStartOpensTheSessionShowsTheWindowAndSavesFirst0) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");

  const auto session = plugin.session();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->gapMs, 1100);
  EXPECT_TRUE(session->automatic);
  EXPECT_TRUE(fs::exists(Plugin::queueFolder("Untitled") / "session.lock"));
  const auto control = plugin.control();
  EXPECT_TRUE(control.exists);
  EXPECT_TRUE(control.visible);
  EXPECT_EQ(control.created, 1);
  EXPECT_EQ(control.shown, 1);
  EXPECT_EQ(readFile(Plugin::settingsFile()), kDefaultSettings);
  EXPECT_EQ(plugin.runtimeMessage(), "");
  EXPECT_TRUE(complaints().empty());
}

TEST(ModuleEntry, LaterStartsCreateTheWindowHiddenAndKeepTheSettings) {
  writeFile(Plugin::settingsFile(), "gap_ms=2000\nautomatic=0\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Untitled");

  const auto session = plugin.session();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->gapMs, 2000);
  EXPECT_FALSE(session->automatic);
  const auto control = plugin.control();
  EXPECT_TRUE(control.exists);
  EXPECT_FALSE(control.visible);
  EXPECT_EQ(control.shown, 0);
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=2000\nautomatic=0\nfirst=0\n");

  // The Tools menu item shows the existing window without creating another.
  ASSERT_TRUE(plugin.frontend().chooseTool("Tallyvane"));
  EXPECT_TRUE(plugin.control().visible);
  EXPECT_EQ(plugin.control().created, 1);
}

TEST(ModuleEntry, ACollectionHeldElsewhereLeavesTheMessageTheWindowAndNoSave) {
  // Another process holds the collection: its lock file is open and locked.
  fs::create_directories(Plugin::queueFolder("Untitled"));
  platform::FileLock other(Plugin::queueFolder("Untitled") / "session.lock");
  ASSERT_TRUE(other.held());

  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  EXPECT_FALSE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), kInUse);
  EXPECT_TRUE(plugin.control().exists);
  EXPECT_TRUE(plugin.control().visible);  // no "first=0" yet
  EXPECT_FALSE(fs::exists(Plugin::settingsFile()));

  // Once the other process lets go, switching collections opens the queue.
  other.release();
  plugin.frontend().switchCollection("Other");
  plugin.frontend().switchCollection("Untitled");
  EXPECT_TRUE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), "");
}

TEST(ModuleEntry, NoDataFolderLeavesTheOpenFailure) {
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  EXPECT_FALSE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), kOpenFailed);
  EXPECT_TRUE(plugin.control().exists);
  EXPECT_TRUE(plugin.control().visible);
}

TEST(ModuleEntry, AQueueFolderThatCannotBeMadeLeavesTheOpenFailure) {
  writeFile(Plugin::dataFolder() / "queue", "a file where the folder belongs");
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  EXPECT_FALSE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), kOpenFailed);
}

TEST(ModuleEntry, ToolsMenuBeforeLoadingFinishedCreatesAndShowsTheWindow) {
  Plugin plugin;
  ASSERT_TRUE(plugin.frontend().chooseTool("Tallyvane"));
  auto control = plugin.control();
  EXPECT_TRUE(control.exists);
  EXPECT_TRUE(control.visible);
  EXPECT_EQ(control.created, 1);
  EXPECT_EQ(control.shown, 1);

  // FINISHED_LOADING then finds the window already there.
  plugin.frontend().startUp("Untitled");
  control = plugin.control();
  EXPECT_EQ(control.created, 1);
  EXPECT_TRUE(plugin.session());
}

TEST(ModuleEntry, SwitchingCollectionsMovesTheSessionAndItsLock) {
  Plugin plugin;
  plugin.frontend().startUp("First");
  ASSERT_TRUE(plugin.session());
  const fs::path firstLock = Plugin::queueFolder("First") / "session.lock";
  EXPECT_EQ(platform::FileLock(firstLock).status(), platform::FileLock::Status::InUse);

  plugin.frontend().switchCollection("Second");
  ASSERT_TRUE(plugin.session());
  EXPECT_EQ(platform::FileLock(firstLock).status(), platform::FileLock::Status::Held);
  EXPECT_EQ(platform::FileLock(Plugin::queueFolder("Second") / "session.lock").status(),
            platform::FileLock::Status::InUse);

  // CHANGING alone closes; CHANGED opens; CHANGED again changes nothing.
  plugin.frontend().emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING);
  EXPECT_FALSE(plugin.session());
  plugin.frontend().emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED);
  EXPECT_TRUE(plugin.session());
  plugin.frontend().emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED);
  EXPECT_TRUE(plugin.session());
  plugin.frontend().emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP);
  EXPECT_FALSE(plugin.session());
}

TEST(ModuleEntry, RenamingMovesTheQueueFolderToTheNewKey) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_TRUE(plugin.session());
  writeFile(Plugin::queueFolder("Untitled") / "marker", "kept");

  plugin.frontend().renameCollection("Без названия");
  EXPECT_TRUE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), "");
  EXPECT_FALSE(fs::exists(Plugin::queueFolder("Untitled")));
  EXPECT_EQ(readFile(Plugin::queueFolder("Без названия") / "marker"), "kept");
  EXPECT_EQ(platform::FileLock(Plugin::queueFolder("Без названия") / "session.lock").status(),
            platform::FileLock::Status::InUse);
}

TEST(ModuleEntry, RenamingOntoAnExistingFolderFailsAndAsksForTheOldName) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_TRUE(plugin.session());
  fs::create_directories(Plugin::queueFolder("Taken"));  // empty: still never replaced

  plugin.frontend().renameCollection("Taken");
  EXPECT_FALSE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), kMoveFailed);
  EXPECT_TRUE(fs::exists(Plugin::queueFolder("Untitled")));
}

TEST(ModuleEntry, RenamingToTheSameKeyDoesNothing) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_TRUE(plugin.session());
  plugin.frontend().emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_RENAMED);  // name unchanged
  EXPECT_TRUE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), "");
}

TEST(ModuleEntry, AfterExitNothingOpensASessionAgain) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_TRUE(plugin.session());

  plugin.frontend().emit(OBS_FRONTEND_EVENT_EXIT);
  EXPECT_FALSE(plugin.session());
  EXPECT_FALSE(plugin.control().exists);
  EXPECT_EQ(plugin.control().closed, 1);
  EXPECT_EQ(platform::FileLock(Plugin::queueFolder("Untitled") / "session.lock").status(),
            platform::FileLock::Status::Held);

  for (const auto event :
       {OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED, OBS_FRONTEND_EVENT_SCENE_COLLECTION_RENAMED,
        OBS_FRONTEND_EVENT_FINISHED_LOADING}) {
    plugin.frontend().emit(event);
    EXPECT_FALSE(plugin.session()) << event;
  }
  EXPECT_FALSE(plugin.control().exists);
}

TEST(ModuleEntry, OBSsOwnExitSequenceClosesEverythingWithoutComplaint) {
  Plugin plugin;
  plugin.frontend().startUp("Untitled");
  ASSERT_TRUE(plugin.session());
  plugin.frontend().exit();  // SCRIPTING_SHUTDOWN, CLEANUP, EXIT; the frontend API goes away
  EXPECT_FALSE(plugin.session());
  EXPECT_FALSE(plugin.control().exists);
  EXPECT_EQ(platform::FileLock(Plugin::queueFolder("Untitled") / "session.lock").status(),
            platform::FileLock::Status::Held);
  EXPECT_TRUE(complaints().empty());
  // The module is unloaded by obs_shutdown at the end of the program, after the frontend API
  // is gone; the environment then finds no leaked OBS object.
}

}  // namespace
