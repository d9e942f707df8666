// Writes the connection record of a widget into the collection, exactly as connecting a source
// writes it: an output source of type "tallyvane_output" whose settings name the widget and
// keep its audio settings, an item of it directly above every given widget item with the
// private keys of the record, and the widget items hidden. The plugin finds it when the
// collection is loaded, as after a restart of OBS.

#pragma once

#include <obs.hpp>
#include <string>
#include <vector>

namespace tvtest {

// Returns the output source (the scenes hold it; the returned reference is the caller's).
inline OBSSourceAutoRelease writeConnection(obs_source_t* widget,
                                            const std::vector<obs_sceneitem_t*>& widgetItems,
                                            bool priority = false) {
  OBSDataAutoRelease browser = obs_source_get_settings(widget);
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_string(settings, "original_uuid", obs_source_get_uuid(widget));
  const auto side = [](long long setting, std::uint32_t current) {
    return std::max<long long>({setting, static_cast<long long>(current), 1});
  };
  obs_data_set_int(settings, "width",
                   side(obs_data_get_int(browser, "width"), obs_source_get_width(widget)));
  obs_data_set_int(settings, "height",
                   side(obs_data_get_int(browser, "height"), obs_source_get_height(widget)));
  obs_data_set_bool(settings, "original_reroute", obs_data_get_bool(browser, "reroute_audio"));
  obs_data_set_bool(settings, "original_shutdown", obs_data_get_bool(browser, "shutdown"));
  obs_data_set_bool(settings, "original_restart",
                    obs_data_get_bool(browser, "restart_when_active"));
  obs_data_set_int(settings, "original_mixers", obs_source_get_audio_mixers(widget));
  obs_data_set_int(settings, "original_monitor", obs_source_get_monitoring_type(widget));
  if (priority)
    obs_data_set_bool(settings, "priority", true);

  const std::string name = std::string("Tallyvane \xC2\xB7 ") + obs_source_get_name(widget);
  OBSSourceAutoRelease output =
      obs_source_create("tallyvane_output", name.c_str(), settings, nullptr);
  for (obs_sceneitem_t* widgetItem : widgetItems) {
    obs_scene_t* scene = obs_sceneitem_get_scene(widgetItem);
    obs_sceneitem_t* item = obs_scene_add(scene, output);
    OBSDataAutoRelease record = obs_sceneitem_get_private_settings(item);
    obs_data_set_int(record, "tallyvane_original_item", obs_sceneitem_get_id(widgetItem));
    obs_data_set_bool(record, "tallyvane_original_visible", obs_sceneitem_visible(widgetItem));
    obs_data_set_bool(record, "tallyvane_created", false);
    obs_transform_info transform{};
    obs_sceneitem_get_info2(widgetItem, &transform);
    obs_sceneitem_set_info2(item, &transform);
    obs_sceneitem_set_visible(item, obs_sceneitem_visible(widgetItem));
    obs_sceneitem_set_order_position(item, obs_sceneitem_get_order_position(widgetItem) + 1);
    obs_sceneitem_set_visible(widgetItem, false);
  }
  return output;
}

}  // namespace tvtest
