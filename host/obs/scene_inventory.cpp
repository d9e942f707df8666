/*
 * Walks the frontend's scenes and collects their items into one flat list, which is then filtered
 * by source. The walk is a mutual recursion: enumerate starts libobs's item loop, visitItem
 * records each item and calls enumerate again for a group. The shared `visited` set keeps a scene
 * from being listed twice.
 */
#include "host/obs/scene_inventory.h"

#include <obs-frontend-api.h>

namespace host {
namespace {

struct Enumeration {
  SceneInventory& inventory;
  std::string path;
};

void enumerate(SceneInventory& inventory, obs_scene_t* scene, const std::string& path);

bool visitItem(obs_scene_t* scene, obs_sceneitem_t* item, void* data) {
  auto& walk = *static_cast<Enumeration*>(data);
  // OBSSceneItem takes its own reference, so the item outlives the enumeration; the scene pointer
  // is stored bare.
  walk.inventory.placements.push_back(Placement{scene, OBSSceneItem(item), walk.path});
  if (obs_sceneitem_is_group(item)) {
    const char* name = obs_source_get_name(obs_sceneitem_get_source(item));
    // A nameless group still adds a level: inside "Main" its items get the path "Main / ".
    const std::string inner = walk.path + " / " + (name ? name : "");
    obs_scene_t* group = obs_sceneitem_group_get_scene(item);
    // The scene is marked before its items are walked, so meeting it again cannot start a second
    // walk.
    if (group && walk.inventory.visited.insert(group).second)
      enumerate(walk.inventory, group, inner);
  }
  // True keeps libobs enumerating; false would drop the remaining items.
  return true;
}

void enumerate(SceneInventory& inventory, obs_scene_t* scene, const std::string& path) {
  Enumeration walk{inventory, path};
  obs_scene_enum_items(scene, visitItem, &walk);
}

// The frontend's scene list, released with the list whatever happens.
struct FrontendScenes {
  obs_frontend_source_list list = {};
  FrontendScenes() { obs_frontend_get_scenes(&list); }
  ~FrontendScenes() { obs_frontend_source_list_free(&list); }
  // A copy would free the same list twice.
  FrontendScenes(const FrontendScenes&) = delete;
  FrontendScenes& operator=(const FrontendScenes&) = delete;
};

}  // namespace

SceneInventory buildSceneInventory() {
  SceneInventory inventory;
  FrontendScenes scenes;
  for (std::size_t i = 0; i < scenes.list.sources.num; ++i) {
    obs_source_t* source = scenes.list.sources.array[i];
    const char* name = obs_source_get_name(source);
    inventory.sceneNames.emplace_back(name ? name : "");
    obs_scene_t* scene = obs_scene_from_source(source);
    // A source that is no scene keeps its name in sceneNames but adds no placements.
    if (scene && inventory.visited.insert(scene).second)
      enumerate(inventory, scene, inventory.sceneNames.back());
  }
  return inventory;
}

std::vector<Placement> placementsOf(const SceneInventory& inventory, obs_source_t* source) {
  std::vector<Placement> found;
  for (const Placement& placement : inventory.placements) {
    if (obs_sceneitem_get_source(placement.item) == source)
      found.push_back(placement);
  }
  return found;
}

}  // namespace host
