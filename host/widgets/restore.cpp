#include "host/widgets/restore.h"

#include <obs-frontend-api.h>

#include <obs.hpp>
#include <set>
#include <utility>
#include <vector>

#include "host/capture/link.h"
#include "host/core/messages.h"
#include "host/obs/browser_source.h"
#include "host/obs/scene_inventory.h"
#include "host/session.h"

namespace host {
namespace {

// The widget item that output item `record` names in `scene`, when it still shows `browser`.
obs_sceneitem_t* widgetItem(obs_scene_t* scene, obs_data_t* record, obs_source_t* browser) {
  obs_sceneitem_t* item =
      obs_scene_find_sceneitem_by_id(scene, obs_data_get_int(record, "tallyvane_original_item"));
  return item && obs_sceneitem_get_source(item) == browser ? item : nullptr;
}

// Whether the connection still stands as connecting recorded it: the empty string, or the
// message that refuses the return.
std::string checkPlacements(const std::vector<Placement>& placements, obs_source_t* browser) {
  std::set<std::pair<obs_scene_t*, std::int64_t>> met;
  for (const Placement& placement : placements) {
    OBSDataAutoRelease record = obs_sceneitem_get_private_settings(placement.item);
    if (!obs_data_has_user_value(record, "tallyvane_original_item"))
      continue;  // an item of the output source added by hand
    const std::int64_t id = obs_data_get_int(record, "tallyvane_original_item");
    if (!widgetItem(placement.scene, record, browser) ||
        !obs_data_has_user_value(record, "tallyvane_original_visible") ||
        !obs_data_has_user_value(record, "tallyvane_created") ||
        !met.emplace(placement.scene, id).second)
      return text::kPairChanged;
  }
  return met.empty() ? text::kPlacementNotFound : "";
}

}  // namespace

std::string restore(const std::string& uuid) {
  const auto run = currentRun();
  if (!run)
    return text::kChooseConnected;
  const LinkRef link = run->findLink(uuid);
  if (!link)
    return text::kChooseConnected;
  obs_source_t* browser = link->browser.get();

  OBSDataAutoRelease saved = obs_source_get_settings(link->output.get());
  const SceneInventory inventory = buildSceneInventory();
  const std::vector<Placement> placements = placementsOf(inventory, link->output.get());
  if (placements.empty())
    return text::kPlacementNotFound;
  if (std::string refusal = checkPlacements(placements, browser); !refusal.empty())
    return refusal;

  if (const auto open = currentRun())
    open->detach(uuid);

  bool created = false;
  for (const Placement& placement : placements) {
    OBSDataAutoRelease record = obs_sceneitem_get_private_settings(placement.item);
    obs_sceneitem_t* widget = obs_data_has_user_value(record, "tallyvane_original_item")
                                  ? widgetItem(placement.scene, record, browser)
                                  : nullptr;
    if (widget && obs_data_get_bool(record, "tallyvane_created")) {
      obs_sceneitem_remove(widget);
      created = true;
    } else if (widget) {
      obs_sceneitem_set_visible(widget, obs_data_get_bool(record, "tallyvane_original_visible"));
    }
    obs_sceneitem_remove(placement.item);
  }
  restoreBrowserAudio(browser, saved);

  // The output source, and a widget the plugin made that no scene shows any more, leave OBS as
  // a source the user deletes does: at once, so the collection saved next no longer holds them,
  // although references (the return's own, OBS's audio mixer) may still be let go later.
  obs_source_remove(link->output.get());
  if (created && placementsOf(buildSceneInventory(), browser).empty())
    obs_source_remove(browser);
  obs_frontend_save();
  return {};
}

void recover(std::uint64_t id) {
  const auto run = currentRun();
  if (!run)
    return;
  for (const vane::Row& row : run->queue().rows()) {
    if (row.id != id || !run->findLink(row.source))
      continue;
    run->queue().repeatInterrupted(id);
    return;
  }
}

void setPriority(const std::string& uuid, bool on) {
  const auto run = currentRun();
  if (!run)
    return;
  const LinkRef link = run->findLink(uuid);
  if (!link)
    return;
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_bool(settings, "priority", on);
  obs_source_update(link->output.get(), settings);
  run->queue().priority(uuid, on);
  obs_frontend_save();
}

}  // namespace host
