// What an operation that refuses must leave alone, taken before and compared after.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <obs.hpp>
#include <string>
#include <vector>

#include "testhost/alert_scene.h"
#include "testhost/collection_view.h"
#include "testhost/plugin.h"

namespace tvtest {

// What a refusal must leave alone: the saved file, every scene's items and visibility, every
// source's audio and settings, the links and the queue.
struct Snapshot {
  std::string file;
  std::map<std::string, std::vector<std::string>> scenes;  // name -> "source:visible" items
  std::map<std::string, std::string> sources;              // name -> audio and settings
  std::size_t links = 0;
  std::vector<std::uint64_t> rows;

  bool operator==(const Snapshot&) const = default;
};

// The data folder of a refusal test: the settings file, and without `session` a file where the
// queue folder belongs, so that no session opens.
inline void prepareDataFolder(bool session) {
  writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  if (!session)
    writeFile(Plugin::dataFolder() / "queue", "a file where the queue folder belongs");
}

inline Snapshot snapshot(Plugin& plugin) {
  Snapshot s;
  s.file = readFile(plugin.frontend().collectionFile("Alerts"));
  obs_enum_scenes(
      [](void* param, obs_source_t* source) {
        obs_scene_t* scene = obs_scene_from_source(source);
        if (!scene)
          scene = obs_group_from_source(source);
        auto& items = (*static_cast<Snapshot*>(param)).scenes[obs_source_get_name(source)];
        for (obs_sceneitem_t* item : itemsOf(scene))
          items.push_back(std::string(obs_source_get_name(obs_sceneitem_get_source(item))) + ":" +
                          (obs_sceneitem_visible(item) ? "1" : "0"));
        return true;
      },
      &s);
  obs_enum_sources(
      [](void* param, obs_source_t* source) {
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        (*static_cast<Snapshot*>(param)).sources[obs_source_get_name(source)] =
            std::to_string(obs_source_get_audio_mixers(source)) + " " +
            std::to_string(obs_source_get_monitoring_type(source)) + " " + json(settings);
        return true;
      },
      &s);
  s.links = plugin.state().links;
  for (const tallyvane_probe_row& row : plugin.rows())
    s.rows.push_back(row.id);
  return s;
}

// The collection is as `before`. A source dropped by OBS leaves its list on libobs's
// destruction thread, so the comparison waits a moment for that.
inline void expectUnchanged(Plugin& plugin, const Snapshot& before) {
  if (eventually([&] { return snapshot(plugin) == before; }, 5))
    return;
  const Snapshot after = snapshot(plugin);
  EXPECT_EQ(after.file, before.file);
  EXPECT_EQ(after.scenes, before.scenes);
  EXPECT_EQ(after.sources, before.sources);
  EXPECT_EQ(after.links, before.links);
  EXPECT_EQ(after.rows, before.rows);
}

}  // namespace tvtest
