/*
 * Swaps a browser source for an output source in each of its placements and records what a later
 * return needs. connectSource makes its refusals first, then builds the output source from the
 * browser's settings and audio state, then mirrors the placements one by one. The collection is
 * saved only when each placement has its output item and attachLink has accepted the pair;
 * otherwise the items made so far are undone. connect is the way in for a source that already
 * exists, known by its UUID.
 */
#include "host/widgets/connect.h"

#include <obs-frontend-api.h>

#include <algorithm>
#include <cstdint>
#include <obs.hpp>
#include <set>
#include <vector>

#include "host/capture/output_source.h"
#include "host/core/messages.h"
#include "host/obs/browser_source.h"
#include "host/obs/scene_inventory.h"
#include "host/session.h"

namespace host {
namespace {

// The settings key that holds a widget's address: local_file or url, by is_local_file.
const char* addressKey(obs_data_t* settings) {
  return obs_data_get_bool(settings, "is_local_file") ? "local_file" : "url";
}

// Whether another browser source placed in the scenes shows the same non-empty address.
bool hasCopy(const SceneInventory& inventory, obs_source_t* source, obs_data_t* settings) {
  // Mode and address must both match, so a local_file path never equals a url with the same text.
  // Because the mode is compared first, the key chosen for this source is also the right one for
  // the other.
  const bool local = obs_data_get_bool(settings, "is_local_file");
  const char* key = addressKey(settings);
  const std::string address = obs_data_get_string(settings, key);
  if (address.empty())
    return false;
  // A source placed several times turns up once per placement; the set makes sure its settings are
  // read only once.
  std::set<obs_source_t*> considered;
  for (const Placement& placement : inventory.placements) {
    obs_source_t* other = obs_sceneitem_get_source(placement.item);
    if (other == source || !isBrowserSource(other) || !considered.insert(other).second)
      continue;
    OBSDataAutoRelease otherSettings = obs_source_get_settings(other);
    if (obs_data_get_bool(otherSettings, "is_local_file") == local &&
        address == obs_data_get_string(otherSettings, key))
      return true;
  }
  return false;
}

// The largest of the setting, the current size and 1, so the result is never 0: 800 and 1920 give
// 1920, 0 and 0 give 1.
long long side(long long setting, std::uint32_t current) {
  return std::max<long long>({setting, static_cast<long long>(current), 1});
}

}  // namespace

std::string uniqueSourceName(const std::string& name) {
  const auto taken = [](const std::string& candidate) {
    OBSSourceAutoRelease existing = obs_get_source_by_name(candidate.c_str());
    return existing != nullptr;
  };
  if (!taken(name))
    return name;
  // With "Chat" and "Chat (2)" both taken, the result is "Chat (3)".
  for (unsigned long long n = 2;; ++n) {
    std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!taken(candidate))
      return candidate;
  }
}

std::string connectSource(SourceRef source, bool created) {
  const auto run = currentRun();
  if (!run || !source || !isBrowserSource(source.get()))
    return text::kChooseBrowserSource;
  obs_source_t* browser = source.get();

  const char* uuid = obs_source_get_uuid(browser);
  // A std::string must not be built from a null pointer, so a missing UUID becomes an empty id.
  const std::string id = uuid ? uuid : "";
  if (run->findLink(id))
    return text::kAlreadyConnected;

  const SceneInventory inventory = buildSceneInventory();
  // Collected before any output item is added and not rebuilt later, so the loops below see only
  // the browser's own items.
  const std::vector<Placement> placements = placementsOf(inventory, browser);
  if (placements.empty())
    return text::kNotInScenes;

  OBSDataAutoRelease settings = obs_data_create();
  OBSDataAutoRelease browserSettings = obs_source_get_settings(browser);
  if (hasCopy(inventory, browser, browserSettings))
    return text::kTwoCopies;

  // These original_ values are read before attachLink is called. The same object serves the
  // rollback, where restoreBrowserAudio gets it.
  obs_data_set_string(settings, "original_uuid", id.c_str());
  obs_data_set_int(settings, "width",
                   side(obs_data_get_int(browserSettings, "width"), obs_source_get_width(browser)));
  obs_data_set_int(
      settings, "height",
      side(obs_data_get_int(browserSettings, "height"), obs_source_get_height(browser)));
  obs_data_set_bool(settings, "original_reroute",
                    obs_data_get_bool(browserSettings, "reroute_audio"));
  obs_data_set_bool(settings, "original_shutdown", obs_data_get_bool(browserSettings, "shutdown"));
  obs_data_set_bool(settings, "original_restart",
                    obs_data_get_bool(browserSettings, "restart_when_active"));
  const std::uint32_t mixers = obs_source_get_audio_mixers(browser);
  const obs_monitoring_type monitor = obs_source_get_monitoring_type(browser);
  obs_data_set_int(settings, "original_mixers", mixers);
  obs_data_set_int(settings, "original_monitor", monitor);

  const std::string name =
      uniqueSourceName(std::string(text::kOutputNamePrefix) + obs_source_get_name(browser));
  const SourceRef output =
      adoptSource(obs_source_create(kOutputSourceId, name.c_str(), settings, nullptr));
  if (!output.get())
    return text::kOutputNotCreated;

  // The audio state is copied before the first item is added, so the output source never stands in
  // a scene with default volume or mixers.
  obs_source_set_audio_mixers(output.get(), mixers);
  obs_source_set_volume(output.get(), obs_source_get_volume(browser));
  obs_source_set_muted(output.get(), obs_source_muted(browser));
  obs_source_set_sync_offset(output.get(), obs_source_get_sync_offset(browser));
  obs_source_set_monitoring_type(output.get(), monitor);

  // Each OBSSceneItem holds a reference, which keeps the item valid for the rollback. The loop
  // stops at the first failure instead of skipping it, so made[i] always belongs to placements[i].
  std::vector<OBSSceneItem> made;
  for (const Placement& placement : placements) {
    obs_sceneitem_t* widgetItem = placement.item;
    obs_sceneitem_t* item = obs_scene_add(placement.scene, output.get());
    if (!item)
      break;
    const bool visible = obs_sceneitem_visible(widgetItem);
    // This is the item's own settings object and not a copy, so the values set on it need no
    // writing back.
    OBSDataAutoRelease record = obs_sceneitem_get_private_settings(item);
    obs_data_set_int(record, "tallyvane_original_item", obs_sceneitem_get_id(widgetItem));
    obs_data_set_bool(record, "tallyvane_original_visible", visible);
    obs_data_set_bool(record, "tallyvane_created", created);

    obs_transform_info transform{};
    obs_sceneitem_crop crop{};
    obs_sceneitem_get_info2(widgetItem, &transform);
    obs_sceneitem_get_crop(widgetItem, &crop);
    // Between begin and end OBS holds back the recalculation of the item's transform, so these
    // changes take effect together.
    obs_sceneitem_defer_update_begin(item);
    obs_sceneitem_set_info2(item, &transform);
    obs_sceneitem_set_crop(item, &crop);
    obs_sceneitem_set_scale_filter(item, obs_sceneitem_get_scale_filter(widgetItem));
    obs_sceneitem_set_blending_method(item, obs_sceneitem_get_blending_method(widgetItem));
    obs_sceneitem_set_blending_mode(item, obs_sceneitem_get_blending_mode(widgetItem));
    obs_sceneitem_defer_update_end(item);

    obs_sceneitem_set_locked(item, obs_sceneitem_locked(widgetItem));
    obs_sceneitem_set_visible(item, visible);
    // A widget at position 3 puts its output item at 4, directly above it. The widget is hidden
    // only after that, and its earlier visibility is already in the record.
    obs_sceneitem_set_order_position(item, obs_sceneitem_get_order_position(widgetItem) + 1);
    obs_sceneitem_set_visible(widgetItem, false);
    made.emplace_back(item);
  }

  if (made.size() == placements.size() && attachLink(source, output)) {
    obs_frontend_save();
    return {};
  }

  // Only placements that got an output item were changed, so the walk ends at made.size(). The
  // visibility is read from the record before the item that carries it is removed.
  for (std::size_t i = 0; i < made.size(); ++i) {
    OBSDataAutoRelease record = obs_sceneitem_get_private_settings(made[i]);
    obs_sceneitem_set_visible(placements[i].item,
                              obs_data_get_bool(record, "tallyvane_original_visible"));
    obs_sceneitem_remove(made[i]);
  }
  restoreBrowserAudio(browser, settings);
  return text::kConnectRolledBack;
}

std::string connect(const std::string& uuid) {
  // The false marks the widget as one the user made, so restore shows its items again instead of
  // removing them.
  return connectSource(adoptSource(obs_get_source_by_uuid(uuid.c_str())), false);
}

}  // namespace host
