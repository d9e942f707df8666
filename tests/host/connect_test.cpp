// Connecting a widget through the loaded module (host::connect, reached through the probe): the
// scenes it leaves behind, the connection record in OBS's data and in the saved collection
// file, the widget's audio, and the refusals and the rollback that leave the collection as it
// was.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testhost/alert_scene.h"
#include "testhost/collection_view.h"
#include "testhost/plugin.h"
#include "testhost/program_recorder.h"
#include "testhost/snapshot.h"

namespace {

using namespace tvtest;

constexpr char kOutputName[] = "Tallyvane \xC2\xB7 Alerts";
constexpr char kChooseBrowser[] = "Откройте коллекцию сцен и выберите браузерный источник";
constexpr char kAlreadyConnected[] = "Источник уже подключён";
constexpr char kNotInScenes[] = "Источник отсутствует в сценах этой коллекции";
constexpr char kTwoCopies[] =
    "В коллекции две независимые копии одного виджета. Оставьте один источник и добавьте его в "
    "другие сцены через «Добавить существующий»";
constexpr char kRolledBack[] =
    "Не удалось подключить все размещения. OBS вернул исходное состояние";

std::string outputSettingsJson(const std::string& uuid, long long width, long long height,
                               bool reroute, bool shutdown, bool restart, long long mixers,
                               long long monitor) {
  char text[512];
  std::snprintf(text, sizeof text,
                "{\"original_uuid\":\"%s\",\"width\":%lld,\"height\":%lld,"
                "\"original_reroute\":%s,\"original_shutdown\":%s,\"original_restart\":%s,"
                "\"original_mixers\":%lld,\"original_monitor\":%lld}",
                uuid.c_str(), width, height, reroute ? "true" : "false",
                shutdown ? "true" : "false", restart ? "true" : "false", mixers, monitor);
  return text;
}

std::string recordJson(std::int64_t widgetItemId, bool visible) {
  return "{\"tallyvane_original_item\":" + std::to_string(widgetItemId) +
         ",\"tallyvane_original_visible\":" + (visible ? "true" : "false") +
         ",\"tallyvane_created\":false}";
}

struct Transform {
  obs_transform_info info{};
  obs_sceneitem_crop crop{};
  obs_scale_type filter = OBS_SCALE_DISABLE;
  obs_blending_method method = OBS_BLEND_METHOD_DEFAULT;
  obs_blending_type mode = OBS_BLEND_NORMAL;
  bool locked = false;
};

void apply(obs_sceneitem_t* item, const Transform& t) {
  obs_sceneitem_set_info2(item, &t.info);
  obs_sceneitem_set_crop(item, &t.crop);
  obs_sceneitem_set_scale_filter(item, t.filter);
  obs_sceneitem_set_blending_method(item, t.method);
  obs_sceneitem_set_blending_mode(item, t.mode);
  obs_sceneitem_set_locked(item, t.locked);
}

// Every field of the two items' placement is equal.
void expectSamePlacement(obs_sceneitem_t* widget, obs_sceneitem_t* output, const char* where) {
  SCOPED_TRACE(where);
  obs_transform_info a{}, b{};
  obs_sceneitem_get_info2(widget, &a);
  obs_sceneitem_get_info2(output, &b);
  EXPECT_EQ(a.pos.x, b.pos.x);
  EXPECT_EQ(a.pos.y, b.pos.y);
  EXPECT_EQ(a.rot, b.rot);
  EXPECT_EQ(a.scale.x, b.scale.x);
  EXPECT_EQ(a.scale.y, b.scale.y);
  EXPECT_EQ(a.alignment, b.alignment);
  EXPECT_EQ(a.bounds_type, b.bounds_type);
  EXPECT_EQ(a.bounds_alignment, b.bounds_alignment);
  EXPECT_EQ(a.bounds.x, b.bounds.x);
  EXPECT_EQ(a.bounds.y, b.bounds.y);
  EXPECT_EQ(a.crop_to_bounds, b.crop_to_bounds);
  obs_sceneitem_crop ca{}, cb{};
  obs_sceneitem_get_crop(widget, &ca);
  obs_sceneitem_get_crop(output, &cb);
  EXPECT_EQ(ca.left, cb.left);
  EXPECT_EQ(ca.top, cb.top);
  EXPECT_EQ(ca.right, cb.right);
  EXPECT_EQ(ca.bottom, cb.bottom);
  EXPECT_EQ(obs_sceneitem_get_scale_filter(widget), obs_sceneitem_get_scale_filter(output));
  EXPECT_EQ(obs_sceneitem_get_blending_method(widget), obs_sceneitem_get_blending_method(output));
  EXPECT_EQ(obs_sceneitem_get_blending_mode(widget), obs_sceneitem_get_blending_mode(output));
  EXPECT_EQ(obs_sceneitem_locked(widget), obs_sceneitem_locked(output));
}

class ConnectTest : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
    plugin_ = std::make_unique<Plugin>();
    plugin_->frontend().startUp("Alerts");
  }

  Frontend& frontend() { return plugin_->frontend(); }
  std::string collectionFile() { return frontend().collectionFile("Alerts").string(); }

  std::unique_ptr<Plugin> plugin_;
};

TEST_F(ConnectTest, AWidgetInThreeScenesIsTakenOverInEachPlacement) {
  OBSSourceAutoRelease widget = makeWidget("Alerts", "https://alerts.example/a");
  OBSSourceAutoRelease backdrop = makeWidget("Backdrop", "https://alerts.example/backdrop");
  // Its audio before: sound on tracks 1 and 3, monitored and output, volume and sync changed,
  // and the browser flags the other way round from what a connection needs.
  giveOwnAudio(widget);
  obs_source_set_volume(widget, 0.5f);
  obs_source_set_sync_offset(widget, 25'000'000);

  // Scene (on air): backdrop, widget, backdrop. Second: a group holding backdrop and widget.
  // Third: the widget alone, hidden. Each widget item placed differently.
  obs_scene_t* scene = sceneNamed("Scene");
  obs_scene_t* second = frontend().addScene("Second");
  obs_scene_t* third = frontend().addScene("Third");
  obs_scene_add(scene, backdrop);
  obs_sceneitem_t* inScene = obs_scene_add(scene, widget);
  obs_scene_add(scene, backdrop);
  obs_sceneitem_t* groupItem = obs_scene_add_group2(second, "Group", true);
  obs_scene_t* group = obs_sceneitem_group_get_scene(groupItem);
  obs_scene_add(group, backdrop);
  obs_sceneitem_t* inGroup = obs_scene_add(group, widget);
  obs_sceneitem_t* inThird = obs_scene_add(third, widget);
  obs_sceneitem_set_visible(inThird, false);

  Transform onAir;  // untouched geometry, so the program shows the alert where the widget does
  onAir.info.scale = {1.0f, 1.0f};
  onAir.info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
  onAir.crop = {0, 0, 10, 6};
  onAir.filter = OBS_SCALE_BILINEAR;
  onAir.locked = true;
  Transform grouped;
  grouped.info.pos = {31.5f, 47.25f};
  grouped.info.rot = 12.5f;
  grouped.info.scale = {0.75f, 1.5f};
  grouped.info.alignment = OBS_ALIGN_CENTER;
  grouped.info.bounds_type = OBS_BOUNDS_SCALE_INNER;
  grouped.info.bounds_alignment = OBS_ALIGN_RIGHT | OBS_ALIGN_BOTTOM;
  grouped.info.bounds = {300.0f, 200.0f};
  grouped.info.crop_to_bounds = true;
  grouped.crop = {3, 4, 5, 6};
  grouped.filter = OBS_SCALE_LANCZOS;
  grouped.method = OBS_BLEND_METHOD_SRGB_OFF;
  grouped.mode = OBS_BLEND_ADDITIVE;
  Transform alone;
  alone.info.pos = {-20.0f, 100.0f};
  alone.info.rot = 270.0f;
  alone.info.scale = {2.0f, 2.0f};
  alone.info.bounds_type = OBS_BOUNDS_STRETCH;
  alone.info.bounds = {64.0f, 36.0f};
  alone.crop = {1, 0, 0, 2};
  alone.filter = OBS_SCALE_POINT;
  alone.mode = OBS_BLEND_SCREEN;
  apply(inScene, onAir);
  apply(inGroup, grouped);
  apply(inThird, alone);
  const std::string uuid = obs_source_get_uuid(widget);

  ASSERT_EQ(plugin_->connect(uuid), "");

  // Each output item directly above its widget item, in the widget item's scene or group.
  OBSSourceAutoRelease output = obs_get_source_by_name(kOutputName);
  ASSERT_TRUE(output);
  EXPECT_STREQ(obs_source_get_id(output), "tallyvane_output");
  EXPECT_EQ(namesIn(scene),
            (std::vector<std::string>{"Backdrop", "Alerts", kOutputName, "Backdrop"}));
  EXPECT_EQ(namesIn(second), std::vector<std::string>{"Group"});
  EXPECT_EQ(namesIn(group), (std::vector<std::string>{"Backdrop", "Alerts", kOutputName}));
  EXPECT_EQ(namesIn(third), (std::vector<std::string>{"Alerts", kOutputName}));
  const struct {
    obs_scene_t* scene;
    obs_sceneitem_t* widget;
    bool visible;
    const char* where;
  } placements[] = {{scene, inScene, true, "Scene"},
                    {group, inGroup, true, "Second / Group"},
                    {third, inThird, false, "Third"}};
  std::map<std::int64_t, bool> records;  // widget item id -> visible, as written
  for (const auto& p : placements) {
    SCOPED_TRACE(p.where);
    const auto items = itemsOf(p.scene);
    const int position = obs_sceneitem_get_order_position(p.widget);
    ASSERT_LT(position + 1, static_cast<int>(items.size()));
    obs_sceneitem_t* item = items[position + 1];
    ASSERT_EQ(obs_sceneitem_get_source(item), output.Get());
    expectSamePlacement(p.widget, item, p.where);
    EXPECT_FALSE(obs_sceneitem_visible(p.widget));
    EXPECT_EQ(obs_sceneitem_visible(item), p.visible);
    OBSDataAutoRelease record = obs_sceneitem_get_private_settings(item);
    EXPECT_EQ(json(record), recordJson(obs_sceneitem_get_id(p.widget), p.visible));
    records[obs_sceneitem_get_id(p.widget)] = p.visible;
  }

  // The output source: its settings record the widget's audio before, and it took that audio.
  const std::string settings = outputSettingsJson(uuid, 640, 360, false, true, true, 5, 2);
  OBSDataAutoRelease outputSettings = obs_source_get_settings(output);
  EXPECT_EQ(json(outputSettings), settings);
  EXPECT_EQ(obs_source_get_audio_mixers(output), 5u);
  EXPECT_EQ(obs_source_get_monitoring_type(output), OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
  EXPECT_EQ(obs_source_get_volume(output), 0.5f);
  EXPECT_FALSE(obs_source_muted(output));
  EXPECT_EQ(obs_source_get_sync_offset(output), 25'000'000);

  // The widget's sound goes to the plugin only, and the link is attached.
  EXPECT_EQ(obs_source_get_audio_mixers(widget), 0u);
  EXPECT_EQ(obs_source_get_monitoring_type(widget), OBS_MONITORING_TYPE_NONE);
  OBSDataAutoRelease browser = obs_source_get_settings(widget);
  EXPECT_TRUE(obs_data_get_bool(browser, "reroute_audio"));
  EXPECT_FALSE(obs_data_get_bool(browser, "shutdown"));
  EXPECT_FALSE(obs_data_get_bool(browser, "restart_when_active"));
  EXPECT_EQ(plugin_->state().links, 1u);

  // The collection was saved with the record.
  EXPECT_EQ(savedSettings(collectionFile(), kOutputName), settings);
  const auto saved = savedItems(collectionFile());
  int outputs = 0;
  for (const char* name : {"Scene", "Group", "Third"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(saved.count(name), 1u);
    for (const OBSDataAutoRelease& item : saved.at(name)) {
      const std::string source = obs_data_get_string(item, "name");
      if (source == "Alerts") {
        EXPECT_FALSE(obs_data_get_bool(item, "visible"));
      }
      if (source != kOutputName)
        continue;
      ++outputs;
      OBSDataAutoRelease record = obs_data_get_obj(item, "private_settings");
      const std::int64_t original = obs_data_get_int(record, "tallyvane_original_item");
      ASSERT_EQ(records.count(original), 1u);
      EXPECT_EQ(json(record), recordJson(original, records[original]));
      EXPECT_EQ(obs_data_get_bool(item, "visible"), records[original]);
    }
  }
  EXPECT_EQ(outputs, 3);

  // An alert of the widget now plays through the output on air, sound included.
  ProgramRecorder program({donationLook()});
  Alert alert = donationLook();
  alert.lengthMs = 700;
  playAlerts({{"Alerts", alert}});
  const auto shownFrames = [&] {
    std::size_t shown = 0;
    for (const ProgramFrame& frame : program.frames())
      shown += frame.shown[0] ? 1 : 0;
    return shown;
  };
  // Recorded, then shown from the queue, and gone from it.
  ASSERT_TRUE(eventually([&] {
    const auto frames = program.frames();
    return shownFrames() > 0 && plugin_->rows().empty() && !frames.back().shown[0];
  }));
  EXPECT_EQ(history(widget).size(), 1u);
  EXPECT_GE(shownFrames(), 15u);  // of the alert's 21 frames
  double toneSeconds = 0;
  for (const ProgramAudio& block : program.audio())
    if (block.tones[0] > 0.1)  // 0.4 at volume 0.5: an RMS of about 0.14
      toneSeconds += block.frames / 48000.0;
  EXPECT_NEAR(toneSeconds, 0.7, 0.1);
}

TEST_F(ConnectTest, TheOutputTakesTheLargerOfTheWidgetsSettingAndCurrentSizeAndAtLeastOne) {
  // The widget draws at the size it was last updated with; a size written into its settings
  // afterwards is one the page has not applied yet, so the two can differ.
  const struct {
    long long settingWidth, settingHeight;
    long long currentWidth, currentHeight;
    long long width, height;
  } cases[] = {
      {800, 600, 0, 0, 800, 600},     {0, 0, 0, 0, 1, 1},           {100, 50, 320, 240, 320, 240},
      {800, 100, 300, 200, 800, 200}, {0, 720, 1280, 0, 1280, 720},
  };
  obs_scene_t* scene = sceneNamed("Scene");
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Widget " + std::to_string(++n);
    SCOPED_TRACE(name);
    OBSSourceAutoRelease widget = makeWidget(name, "", c.currentWidth, c.currentHeight);
    OBSDataAutoRelease settings = obs_source_get_settings(widget);
    obs_data_set_int(settings, "width", c.settingWidth);
    obs_data_set_int(settings, "height", c.settingHeight);
    ASSERT_EQ(obs_source_get_width(widget), static_cast<std::uint32_t>(c.currentWidth));
    ASSERT_EQ(obs_source_get_height(widget), static_cast<std::uint32_t>(c.currentHeight));
    obs_scene_add(scene, widget);

    ASSERT_EQ(plugin_->connect(obs_source_get_uuid(widget)), "");
    OBSSourceAutoRelease output = obs_get_source_by_name(("Tallyvane \xC2\xB7 " + name).c_str());
    ASSERT_TRUE(output);
    OBSDataAutoRelease outputSettings = obs_source_get_settings(output);
    EXPECT_EQ(obs_data_get_int(outputSettings, "width"), c.width);
    EXPECT_EQ(obs_data_get_int(outputSettings, "height"), c.height);
    // (The output's drawn size then follows the widget's as capture sees it, and connecting
    // updates the widget, which applies its size setting: no fixed size to check here.)
  }
}

TEST_F(ConnectTest, OutputNamesTakenByEarlierOutputsGetANumber) {
  // Three widgets in turn named Alerts (each renamed once connected), none with an address:
  // empty addresses are no copies of each other.
  obs_scene_t* scene = sceneNamed("Scene");
  const char* expected[] = {"Tallyvane \xC2\xB7 Alerts", "Tallyvane \xC2\xB7 Alerts (2)",
                            "Tallyvane \xC2\xB7 Alerts (3)"};
  int n = 0;
  for (const char* name : expected) {
    SCOPED_TRACE(name);
    OBSSourceAutoRelease widget = makeWidget("Alerts", "");
    obs_scene_add(scene, widget);
    ASSERT_EQ(plugin_->connect(obs_source_get_uuid(widget)), "");
    OBSSourceAutoRelease output = obs_get_source_by_name(name);
    ASSERT_TRUE(output);
    OBSDataAutoRelease settings = obs_source_get_settings(output);
    EXPECT_STREQ(obs_data_get_string(settings, "original_uuid"), obs_source_get_uuid(widget));
    obs_source_set_name(widget, ("Connected " + std::to_string(++n)).c_str());
  }
  EXPECT_EQ(plugin_->state().links, 3u);
}

// --- Refusals: the collection stays as it was -----------------------------------------------

struct Refusal {
  const char* name;
  // Builds the collection in the scene "Scene" and returns the UUID to connect; `keep` holds
  // sources that no scene holds.
  std::function<std::string(Plugin&, std::vector<OBSSource>& keep)> arrange;
  const char* message;
  bool session = true;  // false: the queue folder cannot be made, so no session opens
};

std::string placedWidget(const std::string& name, const std::string& url) {
  OBSSourceAutoRelease widget = makeWidget(name, url);
  obs_scene_add(sceneNamed("Scene"), widget);
  return obs_source_get_uuid(widget);
}

const Refusal kRefusals[] = {
    {"NoSession", [](Plugin&, auto&) { return placedWidget("Alerts", "https://alerts.example/a"); },
     kChooseBrowser, false},
    {"UnknownUuid",
     [](Plugin&, auto&) {
       placedWidget("Alerts", "https://alerts.example/a");
       return std::string("6a1f4a4e-3a53-4a6e-9d4b-2c64b1a0e0f1");
     },
     kChooseBrowser},
    {"NotABrowserSource",
     [](Plugin&, auto&) {
       placedWidget("Alerts", "https://alerts.example/a");
       OBSSourceAutoRelease scene = obs_get_source_by_name("Scene");
       return std::string(obs_source_get_uuid(scene));
     },
     kChooseBrowser},
    {"AlreadyConnected",
     [](Plugin& plugin, auto&) {
       const std::string uuid = placedWidget("Alerts", "https://alerts.example/a");
       if (!plugin.connect(uuid).empty())
         throw std::runtime_error("the first connect failed");
       return uuid;
     },
     kAlreadyConnected},
    {"InNoScene",
     [](Plugin&, std::vector<OBSSource>& keep) {
       placedWidget("Placed", "https://alerts.example/placed");
       OBSSourceAutoRelease loose = makeWidget("Alerts", "https://alerts.example/a");
       keep.emplace_back(loose.Get());
       return std::string(obs_source_get_uuid(loose));
     },
     kNotInScenes},
    {"TwoCopies",
     [](Plugin&, auto&) {
       placedWidget("Other", "https://alerts.example/a");
       return placedWidget("Alerts", "https://alerts.example/a");
     },
     kTwoCopies},
    {"TwoCopiesOneConnected",
     [](Plugin& plugin, auto&) {
       if (!plugin.connect(placedWidget("Other", "https://alerts.example/a")).empty())
         throw std::runtime_error("the first connect failed");
       return placedWidget("Alerts", "https://alerts.example/a");
     },
     kTwoCopies},
    {"TwoCopiesOfALocalFile",
     [](Plugin&, auto&) {
       std::string uuid;
       for (const char* name : {"Other", "Alerts"}) {
         uuid = placedWidget(name, std::string("https://alerts.example/") + name);
         OBSDataAutoRelease local = obs_data_create();
         obs_data_set_bool(local, "is_local_file", true);
         obs_data_set_string(local, "local_file", "/alerts/page.html");
         OBSSourceAutoRelease source = obs_get_source_by_name(name);
         obs_source_update(source, local);
       }
       return uuid;
     },
     kTwoCopies},
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, LeavesTheCollectionAsItWas) {
  const Refusal& refusal = GetParam();
  prepareDataFolder(refusal.session);
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  ASSERT_EQ(plugin.session().has_value(), refusal.session);
  std::vector<OBSSource> keep;
  const std::string uuid = refusal.arrange(plugin, keep);
  plugin.frontend().save();
  const std::string file = plugin.frontend().collectionFile("Alerts").string();
  const std::string before = readFile(file);
  const std::vector<std::string> names = namesIn(sceneNamed("Scene"));
  const std::size_t links = plugin.state().links;

  EXPECT_EQ(plugin.connect(uuid), refusal.message);
  EXPECT_EQ(readFile(file), before);
  EXPECT_EQ(namesIn(sceneNamed("Scene")), names);
  EXPECT_EQ(plugin.state().links, links);
}

INSTANTIATE_TEST_SUITE_P(Connect, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& param) {
                           return std::string(param.param.name);
                         });

// --- Rollback ----------------------------------------------------------------------------

TEST_F(ConnectTest, AnOutputItemRefusedForTheSecondPlacementUndoesTheFirst) {
  OBSSourceAutoRelease widget = makeWidget("Alerts", "https://alerts.example/a");
  obs_source_set_audio_mixers(widget, 0x3);
  obs_source_set_monitoring_type(widget, OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
  obs_scene_t* scene = sceneNamed("Scene");
  obs_scene_t* second = frontend().addScene("Second");
  obs_scene_t* third = frontend().addScene("Third");
  obs_sceneitem_t* first = obs_scene_add(scene, widget);
  obs_scene_add(second, widget);
  obs_scene_add(third, widget);
  obs_sceneitem_set_visible(obs_scene_add(third, widget), false);

  // As the first output item lands in Scene, the output source is removed (as a user deleting
  // it would): OBS refuses to add a removed source to the next scene.
  const auto onItemAdd = [](void*, calldata_t* data) {
    auto* item = static_cast<obs_sceneitem_t*>(calldata_ptr(data, "item"));
    obs_source_t* source = obs_sceneitem_get_source(item);
    if (std::string(obs_source_get_id(source)) == "tallyvane_output")
      obs_source_remove(source);
  };
  signal_handler_t* signals = obs_source_get_signal_handler(obs_scene_get_source(scene));
  signal_handler_connect(signals, "item_add", onItemAdd, nullptr);
  frontend().save();
  const std::string file = frontend().collectionFile("Alerts").string();
  const std::string before = readFile(file);
  ObsHost::clearLog();

  EXPECT_EQ(plugin_->connect(obs_source_get_uuid(widget)), kRolledBack);
  signal_handler_disconnect(signals, "item_add", onItemAdd, nullptr);
  // OBS itself refused the item, once: for the second placement.
  int refused = 0;
  for (const LogLine& line : ObsHost::log())
    refused += line.text == "Tried to add a removed source to a scene" ? 1 : 0;
  EXPECT_EQ(refused, 1);

  EXPECT_EQ(namesIn(scene), std::vector<std::string>{"Alerts"});
  EXPECT_EQ(namesIn(second), std::vector<std::string>{"Alerts"});
  EXPECT_EQ(namesIn(third), (std::vector<std::string>{"Alerts", "Alerts"}));
  EXPECT_TRUE(obs_sceneitem_visible(first));
  for (obs_scene_t* s : {second, third})
    EXPECT_TRUE(obs_sceneitem_visible(itemsOf(s)[0]));
  EXPECT_FALSE(obs_sceneitem_visible(itemsOf(third)[1]));
  OBSSourceAutoRelease output = obs_get_source_by_name(kOutputName);
  EXPECT_FALSE(output);
  EXPECT_EQ(plugin_->state().links, 0u);
  EXPECT_EQ(readFile(file), before);
  // The widget's audio as before.
  EXPECT_EQ(obs_source_get_audio_mixers(widget), 0x3u);
  EXPECT_EQ(obs_source_get_monitoring_type(widget), OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
  OBSDataAutoRelease browser = obs_source_get_settings(widget);
  EXPECT_FALSE(obs_data_get_bool(browser, "reroute_audio"));
}

}  // namespace
