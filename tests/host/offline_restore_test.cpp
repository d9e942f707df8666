// The offline restore meets OBS: a connected collection, rewritten with OBS closed (as the
// uninstaller and tallyvane-restore do), loads into libobs exactly as the same collection does
// after its widgets were returned one by one in OBS.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <obs.hpp>
#include <string>
#include <vector>

#include "installer/restore/collection_restore.h"
#include "testhost/alert_scene.h"
#include "testhost/collection_view.h"
#include "testhost/plugin.h"

namespace {

using namespace tvtest;

// Every scene's and group's items (source, type, id, visibility, lock, position, scale), and
// every browser source's audio, of the collection libobs has loaded.
struct Layout {
  std::map<std::string, std::vector<std::string>> scenes;
  std::map<std::string, std::string> widgets;

  bool operator==(const Layout&) const = default;
};

Layout loadedLayout() {
  Layout layout;
  obs_enum_scenes(
      [](void* param, obs_source_t* sceneSource) {
        obs_scene_t* scene = obs_scene_from_source(sceneSource);
        if (!scene)
          scene = obs_group_from_source(sceneSource);
        auto& items = static_cast<Layout*>(param)->scenes[obs_source_get_name(sceneSource)];
        for (obs_sceneitem_t* item : itemsOf(scene)) {
          obs_source_t* source = obs_sceneitem_get_source(item);
          vec2 pos{}, scale{};
          obs_sceneitem_get_pos(item, &pos);
          obs_sceneitem_get_scale(item, &scale);
          items.push_back(std::string(obs_source_get_name(source)) + " " +
                          obs_source_get_id(source) +
                          " id=" + std::to_string(obs_sceneitem_get_id(item)) +
                          " visible=" + std::to_string(obs_sceneitem_visible(item)) +
                          " locked=" + std::to_string(obs_sceneitem_locked(item)) +
                          " pos=" + std::to_string(pos.x) + "," + std::to_string(pos.y) +
                          " scale=" + std::to_string(scale.x) + "," + std::to_string(scale.y));
        }
        return true;
      },
      &layout);
  obs_enum_sources(
      [](void* param, obs_source_t* source) {
        if (std::string(obs_source_get_id(source)) != kWidgetSourceId)
          return true;
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        static_cast<Layout*>(param)->widgets[obs_source_get_name(source)] =
            "mixers=" + std::to_string(obs_source_get_audio_mixers(source)) +
            " monitoring=" + std::to_string(obs_source_get_monitoring_type(source)) +
            " reroute=" + std::to_string(obs_data_get_bool(settings, "reroute_audio")) +
            " shutdown=" + std::to_string(obs_data_get_bool(settings, "shutdown")) +
            " restart=" + std::to_string(obs_data_get_bool(settings, "restart_when_active"));
        return true;
      },
      &layout);
  return layout;
}

TEST(OfflineRestore, ARestoredCollectionLoadsAsTheOneReturnedInOBS) {
  const std::filesystem::path fixtures = TALLYVANE_COLLECTION_FIXTURES;
  writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  Plugin plugin;
  Frontend& frontend = plugin.frontend();
  const std::filesystem::path restored = frontend.collectionFile("Restored");
  std::filesystem::create_directories(restored.parent_path());
  std::filesystem::copy_file(fixtures / "connected.json", restored);
  std::filesystem::copy_file(fixtures / "returned.json", frontend.collectionFile("Returned"));

  // OBS closed: the folder is rewritten; only the connected collection changes.
  const auto plans = actions::restoreCollectionFolder(restored.parent_path());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].path, restored);
  EXPECT_EQ(readFile(plans[0].backup), readFile(fixtures / "connected.json"));

  frontend.startUp("Returned");
  const Layout returned = loadedLayout();
  frontend.switchCollection("Restored");
  const Layout offline = loadedLayout();

  EXPECT_EQ(offline.scenes, returned.scenes);
  EXPECT_EQ(offline.widgets, returned.widgets);
  // Nothing of the plugin is left to load: no output source, no link.
  for (const auto& [scene, items] : offline.scenes)
    for (const std::string& item : items)
      EXPECT_EQ(item.find("tallyvane_output"), std::string::npos) << scene << ": " << item;
  EXPECT_EQ(plugin.state().links, 0u);
  EXPECT_EQ(offline.widgets.at("Alerts"), "mixers=5 monitoring=2 reroute=0 shutdown=1 restart=1");
}

}  // namespace
