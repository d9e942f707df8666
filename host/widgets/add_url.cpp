/*
 * Turns a typed name and link into a browser source that is placed and connected. The text checks,
 * the duplicate scan and the scene lookup come first, and nothing is created until all of them
 * have passed. The source goes into the scene before connectSource runs, because connectSource
 * refuses a source without a placement.
 */
#include "host/widgets/add_url.h"

#include <obs.hpp>

#include "host/core/link_form.h"
#include "host/core/messages.h"
#include "host/obs/browser_source.h"
#include "host/obs/obs_refs.h"
#include "host/obs/scene_inventory.h"
#include "host/widgets/connect.h"

namespace host {
namespace {

inline constexpr long long kFallbackWidth = 1920;  // when OBS reports no canvas
inline constexpr long long kFallbackHeight = 1080;

// Whether a placed browser source already shows `link` as its web address.
bool placedAlready(const std::string& link) {
  const SceneInventory inventory = buildSceneInventory();
  for (const Placement& placement : inventory.placements) {
    obs_source_t* source = obs_sceneitem_get_source(placement.item);
    if (!isBrowserSource(source))
      continue;
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    // The url value counts only while is_local_file is off, the same split that addressKey makes
    // in connect.cpp.
    if (!obs_data_get_bool(settings, "is_local_file") &&
        link == obs_data_get_string(settings, "url"))
      return true;
  }
  return false;
}

}  // namespace

std::string addUrl(const std::string& name, const std::string& link, const std::string& sceneName) {
  if (std::string refusal = checkWidgetName(name); !refusal.empty())
    return refusal;
  if (std::string refusal = checkWidgetLink(link); !refusal.empty())
    return refusal;
  if (placedAlready(link))
    return text::kWidgetExists;
  OBSSourceAutoRelease sceneSource = obs_get_source_by_name(sceneName.c_str());
  obs_scene_t* scene = obs_scene_from_source(sceneSource);
  if (!scene)
    return text::kChooseScene;

  obs_video_info video{};
  obs_get_video_info(&video);
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_string(settings, "url", link.c_str());
  obs_data_set_bool(settings, "reroute_audio", true);
  // video starts zeroed, so a base_width that OBS did not fill in is 0 and gives 1920, while a
  // 2560-wide canvas gives 2560.
  obs_data_set_int(settings, "width", video.base_width ? video.base_width : kFallbackWidth);
  obs_data_set_int(settings, "height", video.base_height ? video.base_height : kFallbackHeight);
  const SourceRef widget = adoptSource(
      obs_source_create(kBrowserSourceId, uniqueSourceName(name).c_str(), settings, nullptr));
  // OBS returns a source object even for a type id that is not registered, so a non-null pointer
  // does not prove that the browser type exists. Such a placeholder offers no properties.
  if (!widget || !obs_source_configurable(widget.get())) {
    if (widget)
      obs_source_remove(widget.get());
    return text::kBrowserMissing;
  }

  obs_sceneitem_t* item = obs_scene_add(scene, widget.get());
  if (!item) {
    obs_source_remove(widget.get());
    return text::kNotAddedToScene;
  }
  std::string message = connectSource(widget, true);
  // connectSource has undone its own scene changes by now, so only the item and the source made
  // here are left to remove.
  if (!message.empty()) {
    obs_sceneitem_remove(item);
    obs_source_remove(widget.get());
  }
  return message;
}

}  // namespace host
