// A widget made from a link through the loaded module (host::addUrl, reached through the probe):
// the browser source it creates, its connection, its return, and every refusal, each of which
// leaves no trace of the new widget.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <obs.hpp>
#include <ostream>
#include <string>

#include "testhost/alert_scene.h"
#include "testhost/child.h"
#include "testhost/collection_view.h"
#include "testhost/plugin.h"
#include "testhost/snapshot.h"

namespace {

using namespace tvtest;

constexpr char kSettings[] = "gap_ms=500\nautomatic=1\nfirst=0\n";
constexpr char kLink[] = "https://alerts.example/widget/alerts?token=ab12";
constexpr char kEnterName[] = "Введите название без ссылки, до 80 символов";
constexpr char kPasteFullLink[] = "Вставьте полную HTTPS-ссылку виджета для OBS";
constexpr char kCheckAddress[] = "Проверьте адрес виджета. Нужна HTTPS-ссылка без логина и пароля";
constexpr char kWidgetExists[] =
    "Такой виджет уже есть в коллекции. Выберите его в списке источников";
constexpr char kChooseScene[] = "Выберите сцену OBS";
constexpr char kBrowserMissing[] = "Компонент «Браузер» OBS недоступен";
constexpr char kNotAddedToScene[] = "Не удалось добавить виджет в сцену";
constexpr char kRolledBack[] =
    "Не удалось подключить все размещения. OBS вернул исходное состояние";
constexpr char kChooseBrowser[] = "Откройте коллекцию сцен и выберите браузерный источник";

std::string itemRecord(obs_sceneitem_t* item) {
  OBSDataAutoRelease record = obs_sceneitem_get_private_settings(item);
  return json(record);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(AddUrl, CreatesTheWidgetAtCanvasSizeConnectsItAndReturningRemovesIt) {
  writeFile(Plugin::settingsFile(), kSettings);
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  const std::string file = plugin.frontend().collectionFile("Alerts").string();
  obs_scene_t* scene = sceneNamed("Scene");

  // A link with a login and password is refused, and never stored anywhere.
  EXPECT_EQ(plugin.addUrl("Secret", "https://streamer:hunter2@alerts.example/w", "Scene"),
            kCheckAddress);
  // A widget with the same address that stands in no scene is no copy.
  OBSSourceAutoRelease loose = makeWidget("Loose", kLink);

  ASSERT_EQ(plugin.addUrl("Donations", kLink, "Scene"), "");
  loose = nullptr;

  OBSSourceAutoRelease widget = obs_get_source_by_name("Donations");
  ASSERT_TRUE(widget);
  EXPECT_STREQ(obs_source_get_id(widget), "browser_source");
  OBSDataAutoRelease settings = obs_source_get_settings(widget);
  EXPECT_STREQ(obs_data_get_string(settings, "url"), kLink);
  EXPECT_TRUE(obs_data_get_bool(settings, "reroute_audio"));
  EXPECT_EQ(obs_data_get_int(settings, "width"), kCanvasWidth);
  EXPECT_EQ(obs_data_get_int(settings, "height"), kCanvasHeight);
  EXPECT_FALSE(obs_data_get_bool(settings, "is_local_file"));  // the type's default

  // Placed on top of the scene, hidden, with its output item above it marked as created.
  ASSERT_EQ(namesIn(scene),
            (std::vector<std::string>{"Donations", "Tallyvane \xC2\xB7 Donations"}));
  const auto items = itemsOf(scene);
  EXPECT_FALSE(obs_sceneitem_visible(items[0]));
  EXPECT_TRUE(obs_sceneitem_visible(items[1]));
  const std::string record =
      "{\"tallyvane_original_item\":" + std::to_string(obs_sceneitem_get_id(items[0])) +
      ",\"tallyvane_original_visible\":true,\"tallyvane_created\":true}";
  EXPECT_EQ(itemRecord(items[1]), record);
  EXPECT_EQ(plugin.state().links, 1u);
  const auto saved = savedItems(file);
  ASSERT_EQ(saved.at("Scene").size(), 2u);
  OBSDataAutoRelease savedRecord = obs_data_get_obj(saved.at("Scene")[1], "private_settings");
  EXPECT_EQ(json(savedRecord), record);

  // A second widget of the same name gets a number.
  ASSERT_EQ(plugin.addUrl("Donations", "https://alerts.example/second", "Scene"), "");
  OBSSourceAutoRelease second = obs_get_source_by_name("Donations (2)");
  ASSERT_TRUE(second);

  // Returning the first removes its widget item with its output item; OBS drops the widget.
  const std::string uuid = obs_source_get_uuid(widget);
  widget = nullptr;
  ASSERT_EQ(plugin.restore(uuid), "");
  EXPECT_EQ(namesIn(scene),
            (std::vector<std::string>{"Donations (2)", "Tallyvane \xC2\xB7 Donations (2)"}));
  EXPECT_TRUE(eventually([] {
    OBSSourceAutoRelease gone = obs_get_source_by_name("Donations");
    return !gone;
  }));
  // The collection the return saved holds neither of the two.
  EXPECT_TRUE(savedSettings(file, "Donations").empty());
  EXPECT_TRUE(savedSettings(file, "Tallyvane \xC2\xB7 Donations").empty());
  EXPECT_FALSE(contains(readFile(file), kLink));

  // The login never reached the collection, the plugin's settings or OBS's log.
  EXPECT_FALSE(contains(readFile(file), "hunter2"));
  EXPECT_FALSE(contains(readFile(Plugin::settingsFile()), "hunter2"));
  for (const LogLine& line : ObsHost::log())
    EXPECT_FALSE(contains(line.text, "hunter2")) << line.text;
}

// --- A large canvas ----------------------------------------------------------------------

// Checks `ok`; on failure says what failed and yields false.
bool check(bool ok, const char* what) {
  if (!ok)
    std::fprintf(stderr, "failed: %s\n", what);
  return ok;
}

const RegisterChild largeCanvas(
    "add-url-on-a-large-canvas",
    [] {
      writeFile(Plugin::settingsFile(), kSettings);
      Plugin plugin;
      plugin.frontend().startUp("Alerts");
      if (!check(plugin.addUrl("Donations", kLink, "Scene").empty(), "addUrl"))
        return 3;
      OBSSourceAutoRelease widget = obs_get_source_by_name("Donations");
      OBSSourceAutoRelease output = obs_get_source_by_name("Tallyvane \xC2\xB7 Donations");
      OBSDataAutoRelease settings = obs_source_get_settings(widget);
      OBSDataAutoRelease outputSettings = obs_source_get_settings(output);
      const bool ok =
          check(obs_data_get_int(settings, "width") == 2560, "widget width") &&
          check(obs_data_get_int(settings, "height") == 1440, "widget height") &&
          check(obs_data_get_int(outputSettings, "width") >= 2560, "output width setting") &&
          check(obs_data_get_int(outputSettings, "height") >= 1440, "output height setting") &&
          check(obs_source_get_width(output) >= 2560, "output width") &&
          check(obs_source_get_height(output) >= 1440, "output height");
      return ok ? 0 : 4;
    },
    2560, 1440);

TEST(AddUrl, OnA2560By1440CanvasTheWidgetAndItsOutputAreThatLarge) {
  EXPECT_EQ(startChild("add-url-on-a-large-canvas")->wait(), 0);
}

// --- Without OBS's Browser component --------------------------------------------------------

TEST(AddUrl, WithoutTheBrowserComponentNothingIsLeftBehind) {
  ObsHost::expectLoggedError("Source ID 'browser_source' not found");
  ObsHost::expectLoggedError("Failed to create source 'Alerts'!");
  writeFile(Plugin::settingsFile(), kSettings);
  Plugin plugin(false);
  plugin.frontend().startUp("Alerts");
  plugin.frontend().save();
  const Snapshot before = snapshot(plugin);
  ObsHost::clearLog();

  EXPECT_EQ(plugin.addUrl("Alerts", kLink, "Scene"), kBrowserMissing);
  expectUnchanged(plugin, before);
  // OBS itself said why, once.
  const auto logged = [](const std::string& text) {
    const auto log = ObsHost::log();
    return std::count_if(log.begin(), log.end(),
                         [&](const LogLine& line) { return line.text == text; });
  };
  EXPECT_EQ(logged("Source ID 'browser_source' not found"), 1);
  EXPECT_EQ(logged("Failed to create source 'Alerts'!"), 1);
}

// --- Refusals ------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  std::string widgetName, link, scene;
  // Arranges the collection; returns what undoes a signal handler it connected (or nothing).
  std::function<std::function<void()>(Plugin&)> arrange;
  const char* message;
  bool session = true;  // false: the queue folder cannot be made, so no session opens
};

std::function<void()> nothing(Plugin&) {
  return {};
}

// Another widget placed in Scene, showing kLink; connected when `connect` is true.
std::function<void()> placedWithTheLink(Plugin& plugin, bool connect, bool inGroup) {
  OBSSourceAutoRelease widget = makeWidget("Existing", kLink);
  obs_scene_t* scene = sceneNamed("Scene");
  if (inGroup)
    scene = obs_sceneitem_group_get_scene(obs_scene_add_group2(scene, "Group", true));
  obs_scene_add(scene, widget);
  if (connect && !plugin.connect(obs_source_get_uuid(widget)).empty())
    throw std::runtime_error("the existing widget was not connected");
  return {};
}

// As each new source of type `type` is created, it is removed again (as a script or another
// plugin might): OBS then refuses to add it to a scene.
std::function<void()> removeOnCreate(const char* type) {
  struct Handler {
    static void onCreate(void* type, calldata_t* data) {
      auto* source = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
      if (std::string(obs_source_get_id(source)) == static_cast<const char*>(type))
        obs_source_remove(source);
    }
  };
  signal_handler_t* signals = obs_get_signal_handler();
  signal_handler_connect(signals, "source_create", Handler::onCreate, const_cast<char*>(type));
  return [signals, type] {
    signal_handler_disconnect(signals, "source_create", Handler::onCreate, const_cast<char*>(type));
  };
}

const Refusal kRefusals[] = {
    {"EmptyName", "", kLink, "Scene", nothing, kEnterName},
    {"BlankName", " \t ", kLink, "Scene", nothing, kEnterName},
    {"LinkAsName", "https://alerts.example", kLink, "Scene", nothing, kEnterName},
    {"NameOf241Bytes", std::string(241, 'a'), kLink, "Scene", nothing, kEnterName},
    {"LinkWithATrailingLineFeed", "Alerts", std::string(kLink) + "\n", "Scene", nothing,
     kPasteFullLink},
    {"HttpLink", "Alerts", "http://alerts.example/w", "Scene", nothing, kPasteFullLink},
    // Control bytes (a NUL cannot cross the probe's C strings; the form's own test has it): the
    // placed link with one more byte would pass the duplicate check.
    {"NameWithAControlByte", "Ale\x01rts", kLink, "Scene", nothing, kEnterName},
    {"PlacedLinkFollowedByAControlByte", "Alerts", std::string(kLink) + "\x01", "Scene",
     [](Plugin& plugin) { return placedWithTheLink(plugin, false, false); }, kPasteFullLink},
    {"LinkWithADel", "Alerts", std::string(kLink) + "\x7f", "Scene", nothing, kPasteFullLink},
    {"LinkWithALogin", "Alerts", "https://user:secret@alerts.example/w", "Scene", nothing,
     kCheckAddress},
    {"LinkPlacedAlready", "Alerts", kLink, "Scene",
     [](Plugin& plugin) { return placedWithTheLink(plugin, false, false); }, kWidgetExists},
    {"LinkPlacedAndConnected", "Alerts", kLink, "Scene",
     [](Plugin& plugin) { return placedWithTheLink(plugin, true, false); }, kWidgetExists},
    {"LinkPlacedInAGroup", "Alerts", kLink, "Scene",
     [](Plugin& plugin) { return placedWithTheLink(plugin, false, true); }, kWidgetExists},
    {"NoSuchScene", "Alerts", kLink, "Nowhere", nothing, kChooseScene},
    {"SceneNameWithASpace", "Alerts", kLink, "Scene ", nothing, kChooseScene},
    {"AGroupIsNoScene", "Alerts", kLink, "Group",
     [](Plugin&) -> std::function<void()> {
       obs_scene_add_group2(sceneNamed("Scene"), "Group", true);
       return {};
     },
     kChooseScene},
    {"AWidgetIsNoScene", "Alerts", kLink, "Existing",
     [](Plugin&) -> std::function<void()> {
       OBSSourceAutoRelease widget = makeWidget("Existing", "https://alerts.example/other");
       obs_scene_add(sceneNamed("Scene"), widget);
       return {};
     },
     kChooseScene},
    {"OBSRefusesTheItem", "Alerts", kLink, "Scene",
     [](Plugin&) { return removeOnCreate("browser_source"); }, kNotAddedToScene},
    {"ConnectingFails", "Alerts", kLink, "Scene",
     [](Plugin&) { return removeOnCreate("tallyvane_output"); }, kRolledBack},
    {"NoSession", "Alerts", kLink, "Scene", nothing, kChooseBrowser, false},
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class AddUrlRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(AddUrlRefusalTest, LeavesNoTraceOfTheNewWidget) {
  const Refusal& refusal = GetParam();
  prepareDataFolder(refusal.session);
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  ASSERT_EQ(plugin.session().has_value(), refusal.session);
  const std::function<void()> undo = refusal.arrange(plugin);
  plugin.frontend().save();
  const Snapshot before = snapshot(plugin);

  EXPECT_EQ(plugin.addUrl(refusal.widgetName, refusal.link, refusal.scene), refusal.message);
  if (undo)
    undo();
  expectUnchanged(plugin, before);
}

INSTANTIATE_TEST_SUITE_P(AddUrl, AddUrlRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
