// The control window's snapshot as the loaded module builds it from a real collection: the
// sources with their places and health, and the message line with real causes behind it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <obs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "testhost/alert_scene.h"
#include "testhost/child.h"
#include "testhost/plugin.h"
#include "testhost/process.h"

namespace {

using namespace tvtest;

// The \xC2\xB7 pair is the middle dot in UTF-8. The space after it also ends the hex escape:
// without it, the D of Donations would be read as one more hex digit.
const char kDonationsOutput[] = "Tallyvane \xC2\xB7 Donations";

// Returns a copy of the uuid, so the string stays valid whatever happens to the source afterwards.
std::string uuidOf(const std::string& name) {
  return obs_source_get_uuid(widgetNamed(name));
}

// An unconnected scripted widget showing `url` in `scene`.
void addLooseWidget(obs_scene_t* scene, const std::string& name, const std::string& url) {
  // Both local references are released at the end of the function; the widget lives on through the
  // one its scene item holds.
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_string(settings, "url", url.c_str());
  OBSSourceAutoRelease widget = obs_source_create(kWidgetSourceId, name.c_str(), settings, nullptr);
  obs_scene_add(scene, widget);
}

// One line per source in the view's own order, so a single comparison checks order, places and
// flags together.
std::string sourcesText(const ViewState& view) {
  std::string text;
  for (const ViewSource& source : view.sources)
    text += source.name + " [" + source.places + "] " + source.flags + "\n";
  return text;
}

class ViewTest : public testing::Test {
 protected:
  void SetUp() override {
    // Written before the plugin is constructed, so that it is there to be read. The values differ
    // from the defaults of 1100 ms and automatic on, which lets the tests tell whether the file
    // has taken effect.
    writeFile(Plugin::settingsFile(), "gap_ms=2000\nautomatic=0\nfirst=0\n");
    plugin_ = std::make_unique<Plugin>();
  }

  std::unique_ptr<Plugin> plugin_;
};

TEST_F(ViewTest, BeforeACollectionLoadsTheViewWaitsWithItsDefaults) {
  // The frontend has not been started up, so the settings file is not in force yet: the gap is
  // still 1100 although the file says 2000.
  const ViewState view = plugin_->view();
  EXPECT_TRUE(view.sources.empty());
  EXPECT_TRUE(view.scenes.empty());
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.message, "Ожидание коллекции OBS");
  EXPECT_TRUE(view.automatic);
  EXPECT_EQ(view.gapMs, 1100u);
  EXPECT_EQ(view.cacheMiB, 0u);
  EXPECT_EQ(view.freeMiB, 0u);
  EXPECT_FALSE(view.freeKnown);
}

TEST_F(ViewTest, ConnectedWidgetsWithTheirPlacesHealthAndTheConnectionWarning) {
  plugin_->frontend().startUp("Alerts");
  buildConnectedCollection(*plugin_, {{"Donations", "Scene", {}}, {"Follows", "Side", {}}});
  ASSERT_EQ(plugin_->state().links, 2u);

  // Donations is on air in the program's scene; Follows waits off air. Connecting silenced
  // both widgets and hid their items.
  ViewState view = plugin_->view();
  EXPECT_EQ(view.scenes, (std::vector<std::string>{"Scene", "Side"}));
  EXPECT_EQ(sourcesText(view),
            "Donations [Scene] connected onScene\n"
            "Follows [Side] connected\n");
  // Fatal on a mismatch, because the next lines index the sources.
  ASSERT_EQ(view.sources.size(), 2u);
  EXPECT_EQ(view.sources[0].uuid, uuidOf("Donations"));
  EXPECT_EQ(view.sources[1].uuid, uuidOf("Follows"));
  EXPECT_EQ(view.message, "");
  EXPECT_FALSE(view.automatic);
  EXPECT_EQ(view.gapMs, 2000u);
  EXPECT_TRUE(view.freeKnown);

  // Donations shown again, visibly, in Side and in a group inside Scene; an unconnected copy
  // of Follows' widget in Side; a widget in no scene is not listed.
  obs_scene_t* scene = sceneNamed("Scene");
  obs_scene_t* side = sceneNamed("Side");
  obs_scene_add(side, widgetNamed("Donations"));
  obs_sceneitem_t* group = obs_scene_add_group(scene, "Alerts");
  // A group keeps its items in a scene of its own, so the widget is added there and not to the
  // group item.
  obs_scene_add(obs_group_from_source(obs_sceneitem_get_source(group)), widgetNamed("Donations"));
  addLooseWidget(side, "Copy", "https://alerts.example/Follows");
  OBSDataAutoRelease settings = obs_data_create();
  // The local reference keeps this source alive while the view is taken, so it is missing from the
  // list only because no scene shows it.
  OBSSourceAutoRelease unplaced = obs_source_create(kWidgetSourceId, "Unplaced", settings, nullptr);

  view = plugin_->view();
  // The item inside the group is listed by its path, Scene / Alerts. Donations' new items are
  // visible, hence widgetVisible, while Follows still has only its hidden one. Copy shares
  // Follows' url, and both of them are flagged as duplicates.
  EXPECT_EQ(sourcesText(view),
            "Donations [Scene, Scene / Alerts, Side] connected onScene widgetVisible\n"
            "Follows [Side] connected duplicate\n"
            "Copy [Side] duplicate\n");
  EXPECT_EQ(view.message, "Проверьте подключения перед эфиром. Нажмите «Проверка»");
}

TEST_F(ViewTest, AnOutputRemovedFromEverySceneIsMissingAndOffAir) {
  plugin_->frontend().startUp("Alerts");
  buildConnectedCollection(*plugin_, {{"Donations", "Scene", {}}});
  ASSERT_EQ(plugin_->view().message, "");

  // Holding a reference keeps the output valid once its item is gone, so it can still be asked
  // whether it is active.
  OBSSourceAutoRelease output = widgetNamed(kDonationsOutput);
  obs_sceneitem_t* item = obs_scene_find_source(sceneNamed("Scene"), kDonationsOutput);
  ASSERT_NE(item, nullptr);
  obs_sceneitem_remove(item);
  // OBS deactivates the output some time after the removal. A view taken before that could still
  // report onScene.
  ASSERT_TRUE(eventually([&] { return !obs_source_active(output); }));

  const ViewState view = plugin_->view();
  EXPECT_EQ(sourcesText(view), "Donations [Scene] connected outputMissing\n");
  EXPECT_EQ(view.message, "Проверьте подключения перед эфиром. Нажмите «Проверка»");
}

TEST_F(ViewTest, CaptureDroppedWhileTheRuntimeIsHeldReplacesTheMessage) {
  plugin_->frontend().startUp("Alerts");
  Alert full;
  full.width = 1920, full.height = 1080, full.rgb = 0x808080, full.lengthMs = 8000;
  buildConnectedCollection(*plugin_, {{"Big", "Side", full, 1920, 1080}});
  ASSERT_EQ(plugin_->view().message, "");

  plugin_->holdFeed(true);
  playAlerts({{"Big", full}}, 0);
  const bool dropped = eventually([&] { return plugin_->state().dropped; }, 60);
  // The hold lasts until a drop is reported or the wait runs out. It is lifted before the
  // assertion, whose early return would otherwise leave the feed held.
  plugin_->holdFeed(false);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(plugin_->view().message,
            "Пропуск при захвате. Уменьшите разрешение или число активных виджетов");
}

}  // namespace

// --- A second OBS holds the collection --------------------------------------------------------

const tvtest::RegisterChild holdCollection("view-hold-collection", [] {
  // Runs in the child process. Exit code 3 means that no session was obtained, 4 that the process
  // was not killed within a minute.
  tvtest::Plugin plugin;
  plugin.frontend().startUp("Alerts");
  if (!plugin.session())
    return 3;
  // Created only once the session is held, so a parent waiting for this file cannot start its own
  // plugin too early.
  tvtest::writeFile(tvtest::ObsHost::scratch() / "holding", "yes");
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 4;
});

TEST(ViewInUse, WithoutASessionTheViewNamesTheOtherInstance) {
  using namespace tvtest;
  const auto first = startChild("view-hold-collection");
  ASSERT_TRUE(
      eventually([] { return std::filesystem::exists(ObsHost::scratch() / "holding"); }, 60));

  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  // Taken while the child is still running; killing it earlier could free the collection and
  // change the message.
  const ViewState view = plugin.view();
  first->kill();
  EXPECT_TRUE(view.sources.empty());
  EXPECT_TRUE(view.scenes.empty());
  EXPECT_EQ(view.message, "Эта коллекция уже открыта в другом экземпляре OBS");
  EXPECT_EQ(view.gapMs, 1100u);
}
