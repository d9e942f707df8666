// Where sources stand in the open collection: every scene item, in every scene and inside every
// group. Built on demand on OBS's user-interface thread, used within one operation, then
// dropped.

#pragma once

#include <obs.hpp>
#include <set>
#include <string>
#include <vector>

namespace host {

// One scene item. `scene` is the scene whose item list holds the item: for an item inside a
// group, the group's inner scene. Copies share the counted reference to the item.
struct Placement {
  obs_scene_t* scene = nullptr;  // not referenced: the open collection keeps it alive
  OBSSceneItem item;
  std::string path;  // "Main" at the top level, "Main / Alerts" inside group Alerts, ...
};

struct SceneInventory {
  std::vector<std::string> sceneNames;  // in the frontend's order; "" for a nameless scene
  std::set<obs_scene_t*> visited;       // scenes whose items were enumerated
  std::vector<Placement> placements;    // in enumeration order
};

// Scenes in the frontend's order; items bottom first; a group's own item before the items
// inside it, depth first. A nested scene (a scene used as a source, not a group) is not
// descended into: its items are listed once, under its own scene.
SceneInventory buildSceneInventory();

// The placements whose item shows `source` (by handle), in inventory order.
std::vector<Placement> placementsOf(const SceneInventory& inventory, obs_source_t* source);

}  // namespace host
