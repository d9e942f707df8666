// A frontend of our own for the test host, registered with libobs's frontend API through its
// callbacks interface, as OBS Studio's main window registers itself.
//
// It keeps what OBS's frontend keeps and does what it does, in its order:
//   - event callbacks, called most recently added first, with OBS's filtering while it exits;
//   - the Tools menu items, which a test can choose;
//   - the current collection: its name, its scenes in list order, the current scene shown as
//     the program (output channel 0, so obs_source_active means "on air");
//   - collections as real files in OBS's layout (<config>/basic/scenes/<name>.json with name,
//     current_scene, current_program_scene, scene_order, sources, groups), every source saved
//     with libobs's own obs_save_sources_filtered and loaded with obs_load_sources;
//   - start-up, collection switch, rename and exit with OBS 30.2.3's event sequences.
//
// libobs's frontend library owns the installed object and deletes it when the callbacks are
// reset; exit() does that as OBS does, after its EXIT event.

#pragma once

#include <filesystem>
#include <obs-frontend-internal.hpp>
#include <obs.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tvtest {

class Frontend final : public obs_frontend_callbacks {
 public:
  // Installs a new frontend whose collection files live under `configDir`.
  static Frontend& install(const std::filesystem::path& configDir);
  // The installed frontend, or null.
  static Frontend* installed();

  // --- what OBS's main window does -------------------------------------------------------
  // Start-up: loads collection `name` from its file (or starts it with one empty scene
  // "Scene"), then FINISHED_LOADING.
  void startUp(const std::string& name);
  // CHANGING, save, clear (CLEANUP), load or create `name`, LIST_CHANGED, CHANGED.
  void switchCollection(const std::string& name);
  // Saves under the new name, removes the old file, RENAMED.
  void renameCollection(const std::string& name);
  // SCRIPTING_SHUTDOWN, clear (CLEANUP), EXIT; then resets the frontend API's callbacks,
  // which deletes this object. libobs itself stays up.
  void exit();
  // Writes the current collection's file.
  void save();

  obs_scene_t* addScene(const std::string& name);
  // Makes `scene` the current scene and the program (output channel 0); SCENE_CHANGED.
  void setCurrentScene(obs_scene_t* scene);
  // OBS's clearing of scene data: every source removed and released, CLEANUP, then libobs's
  // destruction queue drained.
  void clear();

  std::string collectionName() const { return collection_; }
  std::filesystem::path collectionFile(const std::string& name) const;
  std::vector<obs_frontend_event> events() const { return events_; }
  std::vector<std::string> toolsMenu() const;
  // Runs the action of the Tools menu item labelled `label`; false when there is none.
  bool chooseTool(const std::string& label);
  void emit(obs_frontend_event event);

  // --- the callbacks interface ----------------------------------------------------------
  void* obs_frontend_get_main_window() override { return nullptr; }
  void* obs_frontend_get_main_window_handle() override { return nullptr; }
  void* obs_frontend_get_system_tray() override { return nullptr; }
  void obs_frontend_get_scenes(obs_frontend_source_list* sources) override;
  obs_source_t* obs_frontend_get_current_scene() override;
  void obs_frontend_set_current_scene(obs_source_t* scene) override;
  void obs_frontend_get_transitions(obs_frontend_source_list*) override {}
  obs_source_t* obs_frontend_get_current_transition() override { return nullptr; }
  void obs_frontend_set_current_transition(obs_source_t*) override {}
  int obs_frontend_get_transition_duration() override { return 0; }
  void obs_frontend_set_transition_duration(int) override {}
  void obs_frontend_release_tbar() override {}
  int obs_frontend_get_tbar_position() override { return 0; }
  void obs_frontend_set_tbar_position(int) override {}
  void obs_frontend_get_scene_collections(std::vector<std::string>& strings) override;
  char* obs_frontend_get_current_scene_collection() override;
  void obs_frontend_set_current_scene_collection(const char* collection) override;
  bool obs_frontend_add_scene_collection(const char* name) override;
  void obs_frontend_get_profiles(std::vector<std::string>&) override {}
  char* obs_frontend_get_current_profile() override { return nullptr; }
  char* obs_frontend_get_current_profile_path() override { return nullptr; }
  void obs_frontend_set_current_profile(const char*) override {}
  void obs_frontend_create_profile(const char*) override {}
  void obs_frontend_duplicate_profile(const char*) override {}
  void obs_frontend_delete_profile(const char*) override {}
  void obs_frontend_streaming_start() override {}
  void obs_frontend_streaming_stop() override {}
  bool obs_frontend_streaming_active() override { return false; }
  void obs_frontend_recording_start() override {}
  void obs_frontend_recording_stop() override {}
  bool obs_frontend_recording_active() override { return false; }
  void obs_frontend_recording_pause(bool) override {}
  bool obs_frontend_recording_paused() override { return false; }
  bool obs_frontend_recording_split_file() override { return false; }
  bool obs_frontend_recording_add_chapter(const char*) override { return false; }
  void obs_frontend_replay_buffer_start() override {}
  void obs_frontend_replay_buffer_save() override {}
  void obs_frontend_replay_buffer_stop() override {}
  bool obs_frontend_replay_buffer_active() override { return false; }
  void* obs_frontend_add_tools_menu_qaction(const char*) override { return nullptr; }
  void obs_frontend_add_tools_menu_item(const char* name, obs_frontend_cb callback,
                                        void* private_data) override;
  void* obs_frontend_add_dock(void*) override { return nullptr; }
  bool obs_frontend_add_dock_by_id(const char*, const char*, void*) override { return false; }
  void obs_frontend_remove_dock(const char*) override {}
  bool obs_frontend_add_custom_qdock(const char*, void*) override { return false; }
  void obs_frontend_add_event_callback(obs_frontend_event_cb callback, void* private_data) override;
  void obs_frontend_remove_event_callback(obs_frontend_event_cb callback,
                                          void* private_data) override;
  obs_output_t* obs_frontend_get_streaming_output() override { return nullptr; }
  obs_output_t* obs_frontend_get_recording_output() override { return nullptr; }
  obs_output_t* obs_frontend_get_replay_buffer_output() override { return nullptr; }
  config_t* obs_frontend_get_profile_config() override { return nullptr; }
  config_t* obs_frontend_get_global_config() override { return nullptr; }
  void obs_frontend_open_projector(const char*, int, const char*, const char*) override {}
  void obs_frontend_save() override { save(); }
  void obs_frontend_defer_save_begin() override {}
  void obs_frontend_defer_save_end() override {}
  void obs_frontend_add_save_callback(obs_frontend_save_cb, void*) override {}
  void obs_frontend_remove_save_callback(obs_frontend_save_cb, void*) override {}
  void obs_frontend_add_preload_callback(obs_frontend_save_cb, void*) override {}
  void obs_frontend_remove_preload_callback(obs_frontend_save_cb, void*) override {}
  void obs_frontend_push_ui_translation(obs_frontend_translate_ui_cb) override {}
  void obs_frontend_pop_ui_translation() override {}
  obs_service_t* obs_frontend_get_streaming_service() override { return nullptr; }
  void obs_frontend_set_streaming_service(obs_service_t*) override {}
  void obs_frontend_save_streaming_service() override {}
  bool obs_frontend_preview_program_mode_active() override { return false; }
  void obs_frontend_set_preview_program_mode(bool) override {}
  void obs_frontend_preview_program_trigger_transition() override {}
  bool obs_frontend_preview_enabled() override { return false; }
  void obs_frontend_set_preview_enabled(bool) override {}
  obs_source_t* obs_frontend_get_current_preview_scene() override { return nullptr; }
  void obs_frontend_set_current_preview_scene(obs_source_t*) override {}
  void on_load(obs_data_t*) override {}
  void on_preload(obs_data_t*) override {}
  void on_save(obs_data_t*) override {}
  void on_event(obs_frontend_event event) override { emit(event); }
  void obs_frontend_take_screenshot() override {}
  void obs_frontend_take_source_screenshot(obs_source_t*) override {}
  obs_output_t* obs_frontend_get_virtualcam_output() override { return nullptr; }
  void obs_frontend_start_virtualcam() override {}
  void obs_frontend_stop_virtualcam() override {}
  bool obs_frontend_virtualcam_active() override { return false; }
  void obs_frontend_reset_video() override {}
  void obs_frontend_open_source_properties(obs_source_t*) override {}
  void obs_frontend_open_source_filters(obs_source_t*) override {}
  void obs_frontend_open_source_interaction(obs_source_t*) override {}
  void obs_frontend_open_sceneitem_edit_transform(obs_sceneitem_t*) override {}
  char* obs_frontend_get_current_record_output_path() override { return nullptr; }
  const char* obs_frontend_get_locale_string(const char* string) override { return string; }
  bool obs_frontend_is_theme_dark() override { return false; }
  char* obs_frontend_get_last_recording() override { return nullptr; }
  char* obs_frontend_get_last_screenshot() override { return nullptr; }
  char* obs_frontend_get_last_replay() override { return nullptr; }
  void obs_frontend_add_undo_redo_action(const char*, const undo_redo_cb, const undo_redo_cb,
                                         const char*, const char*, bool) override {}

 private:
  explicit Frontend(std::filesystem::path configDir);
  void load(const std::string& name);
  std::vector<std::string> collectionNames() const;

  std::filesystem::path scenesDir_;
  std::string collection_;
  std::vector<OBSSource> scenes_;  // the collection's scenes in list order
  OBSSource current_;              // the current scene, also the program
  std::vector<std::pair<obs_frontend_event_cb, void*>> callbacks_;
  struct ToolsItem {
    std::string label;
    obs_frontend_cb callback;
    void* data;
  };
  std::vector<ToolsItem> tools_;
  std::vector<obs_frontend_event> events_;
  bool exiting_ = false;  // OBS's disableSaving: only CLEANUP and EXIT still reach plugins
};

}  // namespace tvtest
