// Returning a connected widget through the loaded module (host::restore, reached through the
// probe), and the two commands on connected sources: what the scenes, the widget's audio, the
// queue and the saved collection file look like afterwards, and the refusals that leave all of
// it as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <obs.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testhost/alert_scene.h"
#include "testhost/child.h"
#include "testhost/collection_view.h"
#include "testhost/plugin.h"
#include "testhost/program_recorder.h"
#include "testhost/snapshot.h"

namespace {

using namespace tvtest;

constexpr char kOutputName[] = "Tallyvane \xC2\xB7 Alerts";
constexpr char kChooseConnected[] = "Выберите подключённый источник";
constexpr char kPlacementNotFound[] =
    "Не найдено исходное размещение. Проверьте копию коллекции. Очередь сохранена";
constexpr char kPairChanged[] =
    "Пара источников изменилась. Верните исходную сцену из копии. Очередь сохранена";
constexpr char kSettings[] = "gap_ms=500\nautomatic=1\nfirst=0\n";

// Records one alert of widget `name` while its output is off air, and waits until it is queued.
bool queueAlert(const Plugin& plugin, const std::string& name, std::size_t rowsAfter = 1) {
  Alert alert = donationLook();
  alert.lengthMs = 300;
  playAlerts({{name, alert}}, 100);
  return eventually([&] {
    const auto rows = plugin.rows();
    return rows.size() == rowsAfter && !rows.back().recording;
  });
}

// The output item placed directly above `widgetItem` in `scene`.
obs_sceneitem_t* outputAbove(obs_scene_t* scene, obs_sceneitem_t* widgetItem) {
  const auto items = itemsOf(scene);
  const std::size_t position =
      static_cast<std::size_t>(obs_sceneitem_get_order_position(widgetItem));
  return position + 1 < items.size() ? items[position + 1] : nullptr;
}

// The saved items of every scene and group, each as its full JSON text.
std::map<std::string, std::vector<std::string>> savedItemTexts(const std::string& file) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [scene, items] : savedItems(file))
    for (const OBSDataAutoRelease& item : items)
      out[scene].push_back(json(item));
  return out;
}

// The widget's audio as saved: mixers, monitoring and the three browser flags.
std::string savedAudio(const std::string& file, const std::string& name) {
  OBSDataAutoRelease source = savedSource(file, name);
  if (!source)
    return "missing";
  OBSDataAutoRelease settings = obs_data_get_obj(source, "settings");
  return "mixers=" + std::to_string(obs_data_get_int(source, "mixers")) +
         " monitoring=" + std::to_string(obs_data_get_int(source, "monitoring_type")) +
         " reroute=" + std::to_string(obs_data_get_bool(settings, "reroute_audio")) +
         " shutdown=" + std::to_string(obs_data_get_bool(settings, "shutdown")) +
         " restart=" + std::to_string(obs_data_get_bool(settings, "restart_when_active"));
}

std::vector<std::string> savedSourceTypes(const std::string& file) {
  std::vector<std::string> types;
  OBSDataAutoRelease data = obs_data_create_from_json_file(file.c_str());
  OBSDataArrayAutoRelease sources = obs_data_get_array(data, "sources");
  for (std::size_t i = 0; i < obs_data_array_count(sources); ++i) {
    OBSDataAutoRelease source = obs_data_array_item(sources, i);
    types.emplace_back(obs_data_get_string(source, "id"));
  }
  std::sort(types.begin(), types.end());
  return types;
}

// --- A widget connected in three placements, across a restart of OBS, and returned -----------

// The first OBS: the widget stands in Scene (on air), inside a group in Second, and hidden in
// Third, with audio settings of its own. It saves the collection as it stood (before.json),
// connects the widget, gives it priority, closes and loads the collection again, then exits.
const RegisterChild connectThreePlacements("connect-three-placements", [] {
  writeFile(Plugin::settingsFile(), kSettings);
  Plugin plugin;
  Frontend& frontend = plugin.frontend();
  frontend.startUp("Alerts");
  OBSSourceAutoRelease widget = makeWidget("Alerts", "https://alerts.example/a");
  OBSSourceAutoRelease backdrop = makeWidget("Backdrop", "https://alerts.example/backdrop");
  giveOwnAudio(widget);
  obs_scene_t* scene = sceneNamed("Scene");
  obs_scene_add(scene, backdrop);
  obs_sceneitem_set_locked(obs_scene_add(scene, widget), true);
  obs_sceneitem_t* group = obs_scene_add_group2(frontend.addScene("Second"), "Group", true);
  obs_scene_add(obs_sceneitem_group_get_scene(group), backdrop);
  obs_scene_add(obs_sceneitem_group_get_scene(group), widget);
  obs_sceneitem_set_visible(obs_scene_add(frontend.addScene("Third"), widget), false);
  frontend.save();
  std::filesystem::copy_file(frontend.collectionFile("Alerts"), ObsHost::scratch() / "before.json");

  const std::string uuid = obs_source_get_uuid(widget);
  if (!plugin.connect(uuid).empty())
    return 3;
  plugin.setPriority(uuid, true);
  widget = nullptr;
  backdrop = nullptr;
  frontend.switchCollection("Alerts");  // closed and loaded again: the link comes back by itself
  return plugin.state().links == 1 ? 0 : 4;
});

TEST(ReturnAfterRestart, TheLinkComesBackAlertsPlayAndReturningRestoresTheSavedLayout) {
  ASSERT_EQ(startChild("connect-three-placements")->wait(), 0);
  const std::string before = (ObsHost::scratch() / "before.json").string();
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  const std::string file = plugin.frontend().collectionFile("Alerts").string();
  OBSSourceAutoRelease widget = widgetNamed("Alerts");
  ASSERT_TRUE(widget);
  const std::string uuid = obs_source_get_uuid(widget);

  // A new OBS on the same data folder: the link and the priority are back.
  EXPECT_EQ(plugin.state().links, 1u);
  const ViewState view = plugin.view();
  const auto alerts = std::find_if(view.sources.begin(), view.sources.end(),
                                   [&](const ViewSource& source) { return source.uuid == uuid; });
  ASSERT_NE(alerts, view.sources.end());
  EXPECT_EQ(alerts->places, "Scene, Second / Group, Third");
  EXPECT_EQ(alerts->flags.rfind("connected priority onScene", 0), 0u) << alerts->flags;
  EXPECT_EQ(savedSourceTypes(file),
            (std::vector<std::string>{"browser_source", "browser_source", "scene", "scene", "scene",
                                      "tallyvane_output"}));

  // An alert of the widget plays through its output on air.
  ProgramRecorder program({donationLook()});
  playAlerts({{"Alerts", timed(donationLook(), 0, 500)}});
  ASSERT_TRUE(eventually([&] {
    const auto frames = program.frames();
    return !runsOf(frames, 0).empty() && plugin.rows().empty() && !frames.back().shown[0];
  }));
  EXPECT_EQ(runsOf(program.frames(), 0).size(), 1u);

  ASSERT_EQ(plugin.restore(uuid), "");

  // The saved collection is the one from before connecting: the same items, each with the
  // same visibility, transform and lock; the same audio; no output source.
  EXPECT_EQ(savedItemTexts(file), savedItemTexts(before));
  EXPECT_EQ(savedAudio(file, "Alerts"), savedAudio(before, "Alerts"));
  EXPECT_EQ(savedAudio(file, "Alerts"), "mixers=5 monitoring=2 reroute=0 shutdown=1 restart=1");
  EXPECT_EQ(savedSourceTypes(file), savedSourceTypes(before));
  EXPECT_EQ(plugin.state().links, 0u);
  EXPECT_EQ(obs_source_get_audio_mixers(widget), 0x5u);
  EXPECT_EQ(obs_source_get_monitoring_type(widget), OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);

  // Capture has ended: the widget's next alert shows on air directly and is not queued.
  playAlerts({{"Alerts", timed(donationLook(), 0, 500)}}, 100);
  ASSERT_TRUE(eventually([&] { return history(widget).size() == 1; }));
  EXPECT_TRUE(plugin.rows().empty());
  EXPECT_TRUE(eventually([&] { return runsOf(program.frames(), 0).size() == 2; }));
  EXPECT_TRUE(plugin.rows().empty());
}

// --- Returns that succeed ----------------------------------------------------------------

class ReturnTest : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(Plugin::settingsFile(), kSettings);
    plugin_ = std::make_unique<Plugin>();
    plugin_->frontend().startUp("Alerts");
  }

  Frontend& frontend() { return plugin_->frontend(); }

  std::unique_ptr<Plugin> plugin_;
};

TEST_F(ReturnTest, EveryOutputItemGoesAndEachWidgetItemGetsItsOwnVisibilityBack) {
  // Side (off air): the widget, visible. Second: hidden. Third: visible, but the user deleted
  // its output item. Fourth: an output item the user added by hand, with no record.
  OBSSourceAutoRelease widget = makeWidget("Alerts", "https://alerts.example/a");
  obs_scene_t* side = frontend().addScene("Side");
  obs_scene_t* second = frontend().addScene("Second");
  obs_scene_t* third = frontend().addScene("Third");
  obs_scene_t* fourth = frontend().addScene("Fourth");
  obs_sceneitem_t* inSide = obs_scene_add(side, widget);
  obs_sceneitem_t* inSecond = obs_scene_add(second, widget);
  obs_sceneitem_set_visible(inSecond, false);
  obs_sceneitem_t* inThird = obs_scene_add(third, widget);
  const std::string uuid = obs_source_get_uuid(widget);
  ASSERT_EQ(plugin_->connect(uuid), "");
  OBSSourceAutoRelease output = obs_get_source_by_name(kOutputName);
  obs_sceneitem_remove(outputAbove(third, inThird));
  obs_scene_add(fourth, output);
  output = nullptr;
  ASSERT_TRUE(queueAlert(*plugin_, "Alerts"));

  ASSERT_EQ(plugin_->restore(uuid), "");

  EXPECT_EQ(namesIn(side), std::vector<std::string>{"Alerts"});
  EXPECT_EQ(namesIn(second), std::vector<std::string>{"Alerts"});
  EXPECT_EQ(namesIn(third), std::vector<std::string>{"Alerts"});
  EXPECT_TRUE(namesIn(fourth).empty());
  EXPECT_TRUE(obs_sceneitem_visible(inSide));
  EXPECT_FALSE(obs_sceneitem_visible(inSecond));
  EXPECT_FALSE(obs_sceneitem_visible(inThird));  // its pairing was gone: left hidden
  // The queue forgot the waiting alert, and the widget is captured no more.
  EXPECT_TRUE(plugin_->rows().empty());
  EXPECT_EQ(plugin_->state().links, 0u);
  playAlerts({{"Alerts", timed(donationLook(), 0, 300)}}, 100);
  ASSERT_TRUE(eventually([&] { return history(widget).size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(plugin_->rows().empty());
  // With its items gone and the link released, OBS drops the output source.
  EXPECT_TRUE(eventually([] {
    OBSSourceAutoRelease still = obs_get_source_by_name(kOutputName);
    return !still;
  }));
}

TEST_F(ReturnTest, PriorityOfAConnectedSourceIsSavedAndOfAnyOtherChangesNothing) {
  OBSSourceAutoRelease widget = makeWidget("Alerts", "https://alerts.example/a");
  OBSSourceAutoRelease loose = makeWidget("Loose", "https://alerts.example/loose");
  obs_scene_add(sceneNamed("Scene"), widget);
  obs_scene_add(sceneNamed("Scene"), loose);
  const std::string uuid = obs_source_get_uuid(widget);
  ASSERT_EQ(plugin_->connect(uuid), "");
  const std::string file = frontend().collectionFile("Alerts").string();

  const std::string before = readFile(file);
  plugin_->setPriority(obs_source_get_uuid(loose), true);
  plugin_->setPriority("6a1f4a4e-3a53-4a6e-9d4b-2c64b1a0e0f1", true);
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(plugin_->view().sources[0].flags.find("priority"), std::string::npos);

  plugin_->setPriority(uuid, true);
  EXPECT_NE(savedSettings(file, kOutputName).find("\"priority\":true"), std::string::npos);
  EXPECT_NE(plugin_->view().sources[0].flags.find("priority"), std::string::npos);
  plugin_->setPriority(uuid, false);
  EXPECT_EQ(savedSettings(file, kOutputName).find("\"priority\":true"), std::string::npos);
  EXPECT_EQ(plugin_->view().sources[0].flags.find("priority"), std::string::npos);
}

// --- Refusals: everything stays connected, queued and saved as it was ------------------------

// The widget "Alerts" stands in Side (off air) and Second, is connected, and has one alert
// queued. Returns its UUID.
std::string connectedWithAQueuedAlert(Plugin& plugin) {
  OBSSourceAutoRelease widget = makeWidget("Alerts", "https://alerts.example/a");
  obs_scene_add(plugin.frontend().addScene("Side"), widget);
  obs_scene_add(plugin.frontend().addScene("Second"), widget);
  const std::string uuid = obs_source_get_uuid(widget);
  if (!plugin.connect(uuid).empty() || !queueAlert(plugin, "Alerts"))
    throw std::runtime_error("the widget was not connected with an alert queued");
  return uuid;
}

// The private settings of the output item placed in scene `scene` (the first one there).
OBSDataAutoRelease outputRecord(const std::string& scene) {
  for (obs_sceneitem_t* item : itemsOf(sceneNamed(scene)))
    if (std::string(obs_source_get_name(obs_sceneitem_get_source(item))) == kOutputName)
      return obs_sceneitem_get_private_settings(item);
  throw std::runtime_error("no output item in " + scene);
}

void removeOutputItems(const std::string& scene) {
  for (obs_sceneitem_t* item : itemsOf(sceneNamed(scene)))
    if (std::string(obs_source_get_name(obs_sceneitem_get_source(item))) == kOutputName)
      obs_sceneitem_remove(item);
}

struct ReturnRefusal {
  const char* name;
  // Arranges the collection; returns the UUID to return.
  std::function<std::string(Plugin&)> arrange;
  const char* message;
  bool session = true;  // false: the queue folder cannot be made, so no session opens
};

const ReturnRefusal kReturnRefusals[] = {
    {"NoSession",
     [](Plugin&) {
       OBSSourceAutoRelease widget = makeWidget("Alerts", "https://alerts.example/a");
       obs_scene_add(sceneNamed("Scene"), widget);
       return std::string(obs_source_get_uuid(widget));
     },
     kChooseConnected, false},
    {"NotConnected",
     [](Plugin& plugin) {
       connectedWithAQueuedAlert(plugin);
       OBSSourceAutoRelease other = makeWidget("Other", "https://alerts.example/other");
       obs_scene_add(sceneNamed("Scene"), other);
       return std::string(obs_source_get_uuid(other));
     },
     kChooseConnected},
    {"UnknownUuid",
     [](Plugin& plugin) {
       connectedWithAQueuedAlert(plugin);
       return std::string("6a1f4a4e-3a53-4a6e-9d4b-2c64b1a0e0f1");
     },
     kChooseConnected},
    {"EveryOutputItemDeleted",
     [](Plugin& plugin) {
       const std::string uuid = connectedWithAQueuedAlert(plugin);
       removeOutputItems("Side");
       removeOutputItems("Second");
       return uuid;
     },
     kPlacementNotFound},
    {"OnlyAnOutputItemAddedByHand",
     [](Plugin& plugin) {
       const std::string uuid = connectedWithAQueuedAlert(plugin);
       removeOutputItems("Side");
       removeOutputItems("Second");
       OBSSourceAutoRelease output = obs_get_source_by_name(kOutputName);
       obs_scene_add(plugin.frontend().addScene("Elsewhere"), output);  // off air too
       return uuid;
     },
     kPlacementNotFound},
    {"WidgetItemDeletedInOneScene",
     [](Plugin& plugin) {
       const std::string uuid = connectedWithAQueuedAlert(plugin);
       obs_sceneitem_remove(itemsOf(sceneNamed("Second"))[0]);
       return uuid;
     },
     kPairChanged},
    {"RecordNamesAnotherSourcesItem",
     [](Plugin& plugin) {
       const std::string uuid = connectedWithAQueuedAlert(plugin);
       OBSSourceAutoRelease other = makeWidget("Other", "https://alerts.example/other");
       obs_sceneitem_t* item = obs_scene_add(sceneNamed("Second"), other);
       OBSDataAutoRelease record = outputRecord("Second");
       obs_data_set_int(record, "tallyvane_original_item", obs_sceneitem_get_id(item));
       return uuid;
     },
     kPairChanged},
    {"TwoOutputItemsNameOneWidgetItem",
     [](Plugin& plugin) {
       const std::string uuid = connectedWithAQueuedAlert(plugin);
       OBSSourceAutoRelease output = obs_get_source_by_name(kOutputName);
       obs_sceneitem_t* copy = obs_scene_add(sceneNamed("Second"), output);
       OBSDataAutoRelease record = outputRecord("Second");
       OBSDataAutoRelease copyRecord = obs_sceneitem_get_private_settings(copy);
       obs_data_apply(copyRecord, record);
       return uuid;
     },
     kPairChanged},
    {"RecordWithoutVisibility",
     [](Plugin& plugin) {
       const std::string uuid = connectedWithAQueuedAlert(plugin);
       OBSDataAutoRelease record = outputRecord("Second");
       obs_data_unset_user_value(record, "tallyvane_original_visible");
       return uuid;
     },
     kPairChanged},
    {"RecordWithoutCreatedFlag",
     [](Plugin& plugin) {
       const std::string uuid = connectedWithAQueuedAlert(plugin);
       OBSDataAutoRelease record = outputRecord("Side");
       obs_data_unset_user_value(record, "tallyvane_created");
       return uuid;
     },
     kPairChanged},
};

void PrintTo(const ReturnRefusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class ReturnRefusalTest : public testing::TestWithParam<ReturnRefusal> {};

TEST_P(ReturnRefusalTest, LeavesTheSourceConnectedQueuedAndTheCollectionAsItWas) {
  const ReturnRefusal& refusal = GetParam();
  prepareDataFolder(refusal.session);
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  ASSERT_EQ(plugin.session().has_value(), refusal.session);
  const std::string uuid = refusal.arrange(plugin);
  plugin.frontend().save();
  const Snapshot before = snapshot(plugin);

  EXPECT_EQ(plugin.restore(uuid), refusal.message);
  expectUnchanged(plugin, before);
  if (before.links == 0)
    return;
  // Capture goes on: the widget's next alert joins the queue.
  ASSERT_TRUE(queueAlert(plugin, "Alerts", before.rows.size() + 1));
}

INSTANTIATE_TEST_SUITE_P(Return, ReturnRefusalTest, testing::ValuesIn(kReturnRefusals),
                         [](const testing::TestParamInfo<ReturnRefusal>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
