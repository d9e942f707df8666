// Reading a collection back, in libobs and in its saved file: the items of a scene, the saved
// items and settings of the collection file. And the scripted widget a connection test places.

#pragma once

#include <cstdint>
#include <map>
#include <obs.hpp>
#include <string>
#include <vector>

#include "testhost/obs_host.h"
#include "testhost/widget_source.h"

namespace tvtest {

// A scripted widget with the given address and size settings (its current size).
inline OBSSourceAutoRelease makeWidget(const std::string& name, const std::string& url,
                                       long long width = kCanvasWidth,
                                       long long height = kCanvasHeight) {
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_int(settings, "width", width);
  obs_data_set_int(settings, "height", height);
  obs_data_set_string(settings, "url", url.c_str());
  return obs_source_create(kWidgetSourceId, name.c_str(), settings, nullptr);
}

// Gives a widget audio settings of its own, all different from what connecting sets: sound on
// tracks 1 and 3, monitored and output, shut down when hidden and restarted when shown.
inline void giveOwnAudio(obs_source_t* widget) {
  obs_source_set_audio_mixers(widget, 0x5);
  obs_source_set_monitoring_type(widget, OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
  OBSDataAutoRelease flags = obs_data_create();
  obs_data_set_bool(flags, "shutdown", true);
  obs_data_set_bool(flags, "restart_when_active", true);
  obs_source_update(widget, flags);
}

// A scene's items, bottom first.
inline std::vector<obs_sceneitem_t*> itemsOf(obs_scene_t* scene) {
  std::vector<obs_sceneitem_t*> items;
  obs_scene_enum_items(
      scene,
      [](obs_scene_t*, obs_sceneitem_t* item, void* param) {
        static_cast<std::vector<obs_sceneitem_t*>*>(param)->push_back(item);
        return true;
      },
      &items);
  return items;
}

// The names of a scene's sources, bottom first.
inline std::vector<std::string> namesIn(obs_scene_t* scene) {
  std::vector<std::string> names;
  for (obs_sceneitem_t* item : itemsOf(scene))
    names.emplace_back(obs_source_get_name(obs_sceneitem_get_source(item)));
  return names;
}

inline std::string json(obs_data_t* data) {
  return obs_data_get_json(data);
}

// The saved scene items of a collection file, scenes and groups alike, by scene name.
inline std::map<std::string, std::vector<OBSDataAutoRelease>> savedItems(const std::string& file) {
  std::map<std::string, std::vector<OBSDataAutoRelease>> out;
  OBSDataAutoRelease data = obs_data_create_from_json_file(file.c_str());
  for (const char* list : {"sources", "groups"}) {
    OBSDataArrayAutoRelease sources = obs_data_get_array(data, list);
    for (std::size_t i = 0; i < obs_data_array_count(sources); ++i) {
      OBSDataAutoRelease source = obs_data_array_item(sources, i);
      OBSDataAutoRelease settings = obs_data_get_obj(source, "settings");
      OBSDataArrayAutoRelease items = obs_data_get_array(settings, "items");
      auto& scene = out[obs_data_get_string(source, "name")];
      for (std::size_t j = 0; j < obs_data_array_count(items); ++j)
        scene.emplace_back(obs_data_array_item(items, j));
    }
  }
  return out;
}

// The saved source `name` of a collection file (null when it is not there).
inline OBSDataAutoRelease savedSource(const std::string& file, const std::string& name) {
  OBSDataAutoRelease data = obs_data_create_from_json_file(file.c_str());
  OBSDataArrayAutoRelease sources = obs_data_get_array(data, "sources");
  for (std::size_t i = 0; i < obs_data_array_count(sources); ++i) {
    OBSDataAutoRelease source = obs_data_array_item(sources, i);
    if (name == obs_data_get_string(source, "name"))
      return source;
  }
  return nullptr;
}

// The saved settings of source `name` in a collection file ("" when it is not there).
inline std::string savedSettings(const std::string& file, const std::string& name) {
  OBSDataAutoRelease source = savedSource(file, name);
  if (!source)
    return "";
  OBSDataAutoRelease settings = obs_data_get_obj(source, "settings");
  return json(settings);
}

}  // namespace tvtest
