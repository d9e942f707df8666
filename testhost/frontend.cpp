/*
 * Plays the part of OBS's main window for a plugin under test: it keeps one scene collection in
 * libobs, stores it as JSON and reports changes to registered callbacks. Switching saves the old
 * collection, clears it and loads the new one, with events around these steps in a fixed order.
 * The obs_frontend_* methods answer the plugin's API calls from the same scene list, current scene
 * and callback list that the test drives directly. install() comes first and exit() last, since
 * exit() destroys the object.
 */
#include "testhost/frontend.h"

#include <obs-frontend-api.h>
#include <util/bmem.h>
#include <util/darray.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tvtest {
namespace {

// Not an owner: the API library deletes the frontend, and exit() resets this pointer just before
// that happens.
Frontend* current = nullptr;

bool removeSource(void*, obs_source_t* source) {
  obs_source_remove(source);
  return true;
}

}  // namespace

Frontend::Frontend(std::filesystem::path configDir)
    : scenesDir_(std::move(configDir) / "basic" / "scenes") {
  std::filesystem::create_directories(scenesDir_);
}

Frontend& Frontend::install(const std::filesystem::path& configDir) {
  auto* frontend = new Frontend(configDir);
  obs_frontend_set_callbacks_internal(frontend);  // the API library owns it from here
  current = frontend;
  return *frontend;
}

Frontend* Frontend::installed() {
  return current;
}

std::filesystem::path Frontend::collectionFile(const std::string& name) const {
  return scenesDir_ / (name + ".json");
}

// Once exiting_ is set, only the cleanup and exit events pass; the others are neither recorded in
// events_ nor delivered.
void Frontend::emit(obs_frontend_event event) {
  if (exiting_ && event != OBS_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP &&
      event != OBS_FRONTEND_EVENT_EXIT)
    return;
  events_.push_back(event);
  // The most recently added callback first, as OBS calls them; a copy, so that a callback may
  // remove itself.
  const auto callbacks = callbacks_;
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it)
    it->first(event, it->second);
}

// The output channel and the scene list let go of their scenes before the cleanup event, in which
// callbacks drop what they hold. Only then can waiting for the destroy queue see the sources
// really go. The wait repeats because destroying one source can queue others.
void Frontend::clear() {
  obs_set_output_source(0, nullptr);
  current_ = nullptr;
  obs_enum_scenes(removeSource, nullptr);
  obs_enum_sources(removeSource, nullptr);
  scenes_.clear();
  emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP);
  // As OBS does: whatever the collection's sources held goes before anything new is loaded
  // (a loaded source may take the name and UUID of one that is still being destroyed).
  while (obs_wait_for_destroy_queue()) {
  }
}

// The first scene of an empty collection also becomes the current one, so its SCENE_CHANGED goes
// out before SCENE_LIST_CHANGED. The returned pointer is borrowed and holds until clear() drops
// the list.
obs_scene_t* Frontend::addScene(const std::string& name) {
  OBSSceneAutoRelease scene = obs_scene_create(name.c_str());
  obs_source_t* source = obs_scene_get_source(scene);
  scenes_.emplace_back(source);
  if (!current_)
    setCurrentScene(scene);
  emit(OBS_FRONTEND_EVENT_SCENE_LIST_CHANGED);
  return scene;  // the collection's reference keeps it alive
}

// A null scene empties the output channel and still emits the event.
void Frontend::setCurrentScene(obs_scene_t* scene) {
  obs_source_t* source = scene ? obs_scene_get_source(scene) : nullptr;
  current_ = source;
  obs_set_output_source(0, source);
  emit(OBS_FRONTEND_EVENT_SCENE_CHANGED);
}

void Frontend::save() {
  OBSDataAutoRelease data = obs_data_create();
  OBSDataArrayAutoRelease order = obs_data_array_create();
  for (const OBSSource& scene : scenes_) {
    OBSDataAutoRelease entry = obs_data_create();
    obs_data_set_string(entry, "name", obs_source_get_name(scene));
    obs_data_array_push_back(order, entry);
  }
  // Groups go into an array of their own, apart from scenes and other sources; load() joins the
  // two again.
  OBSDataArrayAutoRelease sources = obs_save_sources_filtered(
      [](void*, obs_source_t* source) { return !obs_source_is_group(source); }, nullptr);
  OBSDataArrayAutoRelease groups = obs_save_sources_filtered(
      [](void*, obs_source_t* source) { return obs_source_is_group(source); }, nullptr);
  const char* currentName = current_ ? obs_source_get_name(current_) : "";
  obs_data_set_string(data, "current_scene", currentName);
  obs_data_set_string(data, "current_program_scene", currentName);
  obs_data_set_array(data, "scene_order", order);
  obs_data_set_string(data, "name", collection_.c_str());
  obs_data_set_array(data, "sources", sources);
  obs_data_set_array(data, "groups", groups);
  const std::string file = collectionFile(collection_).string();
  // The data is written to a temporary file that then replaces the old one, which stays as the
  // backup load() can fall back on.
  obs_data_save_json_safe(data, file.c_str(), "tmp", "bak");
}

// A name without a readable file becomes a new collection with one scene, saved at once. For an
// existing file, the current scene is set directly rather than through setCurrentScene(), so no
// SCENE_CHANGED is emitted here.
void Frontend::load(const std::string& name) {
  clear();
  collection_ = name;
  const std::string file = collectionFile(name).string();
  OBSDataAutoRelease data = obs_data_create_from_json_file_safe(file.c_str(), "bak");
  if (!data) {
    addScene("Scene");
    save();
    return;
  }
  OBSDataArrayAutoRelease sources = obs_data_get_array(data, "sources");
  OBSDataArrayAutoRelease groups = obs_data_get_array(data, "groups");
  // Groups and sources are loaded in one call, so that scene items can find the groups they refer
  // to.
  if (!sources) {
    sources = std::move(groups);
  } else if (groups) {
    obs_data_array_push_back_array(sources, groups);
  }
  // libobs lets go of every loaded source after loading: as OBS's scene list does, the
  // frontend keeps the scenes (their items keep the rest).
  std::vector<OBSSource> loaded;
  if (sources) {
    obs_load_sources(
        sources,
        [](void* param, obs_source_t* source) {
          if (obs_source_is_scene(source))
            static_cast<std::vector<OBSSource>*>(param)->emplace_back(source);
        },
        &loaded);
  }

  // The scene list: scene_order first, then any other loaded scene.
  OBSDataArrayAutoRelease order = obs_data_get_array(data, "scene_order");
  const std::size_t count = order ? obs_data_array_count(order) : 0;
  // With a saved order of B, A and loaded scenes A, B, C, this loop gives B, A and the next one
  // adds C. Names without a loaded scene are passed over, and a repeated name adds nothing.
  for (std::size_t i = 0; i < count; ++i) {
    OBSDataAutoRelease entry = obs_data_array_item(order, i);
    const char* wanted = obs_data_get_string(entry, "name");
    for (const OBSSource& scene : loaded) {
      if (std::strcmp(obs_source_get_name(scene), wanted) == 0 &&
          std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end())
        scenes_.push_back(scene);
    }
  }
  for (const OBSSource& scene : loaded) {
    if (std::find(scenes_.begin(), scenes_.end(), scene) == scenes_.end())
      scenes_.push_back(scene);
  }
  OBSSourceAutoRelease program =
      obs_get_source_by_name(obs_data_get_string(data, "current_program_scene"));
  // A saved program scene that is gone, or is no scene, gives way to the first in the list, or to
  // no scene when the list is empty.
  obs_source_t* start = program && obs_source_is_scene(program) ? program.Get()
                        : scenes_.empty()                       ? nullptr
                                                                : scenes_.front().Get();
  current_ = start;
  obs_set_output_source(0, start);
}

void Frontend::startUp(const std::string& name) {
  load(name);
  emit(OBS_FRONTEND_EVENT_FINISHED_LOADING);
}

// save() must precede load(), because collection_ still holds the old name until load() replaces
// it. Passing the current name therefore writes the collection and reads it back.
void Frontend::switchCollection(const std::string& name) {
  emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING);
  save();
  load(name);
  emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_LIST_CHANGED);
  emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED);
}

void Frontend::renameCollection(const std::string& name) {
  const std::filesystem::path old = collectionFile(collection_);
  collection_ = name;
  // The new file is written before the old one is removed, and a failed removal is ignored.
  save();
  std::error_code ignored;
  std::filesystem::remove(old, ignored);
  emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_LIST_CHANGED);
  emit(OBS_FRONTEND_EVENT_SCENE_COLLECTION_RENAMED);
}

// The save needs the scenes still in place, and the scripting event must go out before exiting_ is
// set, or emit() would drop it. No member may be touched after the last line.
void Frontend::exit() {
  save();
  emit(OBS_FRONTEND_EVENT_SCRIPTING_SHUTDOWN);
  exiting_ = true;
  clear();
  emit(OBS_FRONTEND_EVENT_EXIT);
  current = nullptr;
  obs_frontend_set_callbacks_internal(nullptr);  // deletes this object
}

std::vector<std::string> Frontend::toolsMenu() const {
  std::vector<std::string> labels;
  for (const ToolsItem& item : tools_)
    labels.push_back(item.label);
  return labels;
}

// Runs the first item with this label and returns straight away, so a callback that changes the
// menu does not disturb the loop.
bool Frontend::chooseTool(const std::string& label) {
  for (const ToolsItem& item : tools_) {
    if (item.label == label) {
      item.callback(item.data);
      return true;
    }
  }
  return false;
}

std::vector<std::string> Frontend::collectionNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scenesDir_)) {
    // "Main.json" is listed as "Main", while its backup "Main.json.bak" has the extension ".bak"
    // and is left out.
    if (entry.path().extension() == ".json")
      names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Frontend::obs_frontend_get_scenes(obs_frontend_source_list* sources) {
  for (const OBSSource& scene : scenes_) {
    // Each reference added here belongs to the caller, who frees it with the list.
    obs_source_t* source = obs_source_get_ref(scene);
    if (source)
      da_push_back(sources->sources, &source);
  }
}

// The caller receives a reference of its own and has to release it.
obs_source_t* Frontend::obs_frontend_get_current_scene() {
  return current_ ? obs_source_get_ref(current_) : nullptr;
}

void Frontend::obs_frontend_set_current_scene(obs_source_t* scene) {
  setCurrentScene(obs_scene_from_source(scene));
}

void Frontend::obs_frontend_get_scene_collections(std::vector<std::string>& strings) {
  strings = collectionNames();
}

char* Frontend::obs_frontend_get_current_scene_collection() {
  // The copy comes from libobs's allocator, so the caller frees it with bfree().
  return bstrdup(collection_.c_str());
}

// A null name or the current one does nothing, whereas switchCollection() itself would save and
// reload.
void Frontend::obs_frontend_set_current_scene_collection(const char* collection) {
  if (collection && collection_ != collection)
    switchCollection(collection);
}

// Needs no creation step: load() builds a new collection when the name has no file yet, and
// otherwise loads the one found.
bool Frontend::obs_frontend_add_scene_collection(const char* name) {
  if (!name)
    return false;
  switchCollection(name);
  return true;
}

void Frontend::obs_frontend_add_tools_menu_item(const char* name, obs_frontend_cb callback,
                                                void* private_data) {
  tools_.push_back({name ? name : "", callback, private_data});
}

void Frontend::obs_frontend_add_event_callback(obs_frontend_event_cb callback, void* private_data) {
  callbacks_.emplace_back(callback, private_data);
}

// Function and data must both match, so the same function registered with other data stays. An
// unknown pair is ignored, and of equal pairs only the oldest goes.
void Frontend::obs_frontend_remove_event_callback(obs_frontend_event_cb callback,
                                                  void* private_data) {
  const auto entry =
      std::find(callbacks_.begin(), callbacks_.end(), std::make_pair(callback, private_data));
  if (entry != callbacks_.end())
    callbacks_.erase(entry);
}

}  // namespace tvtest
