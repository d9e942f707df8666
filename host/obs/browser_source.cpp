/*
 * Recognises browser sources and changes their audio-related settings through libobs. Restoring
 * sets mixers and monitoring directly on the source, then passes the three recorded flags through
 * the same compare-then-update step that any other flag change takes.
 */
#include "host/obs/browser_source.h"

#include <cstdint>
#include <cstring>
#include <obs.hpp>

namespace host {

bool isBrowserSource(obs_source_t* source) {
  if (!source)
    return false;
  // The unversioned id stays the same when OBS registers a newer version of the source type.
  const char* id = obs_source_get_unversioned_id(source);
  return id && std::strcmp(id, kBrowserSourceId) == 0;
}

void setBrowserAudioFlags(obs_source_t* source, bool reroute, bool shutdown, bool restart) {
  OBSDataAutoRelease settings = obs_source_get_settings(source);
  // Equal values return early, so the source does not have to process an update that changes
  // nothing.
  if (obs_data_get_bool(settings, "reroute_audio") == reroute &&
      obs_data_get_bool(settings, "shutdown") == shutdown &&
      obs_data_get_bool(settings, "restart_when_active") == restart)
    return;
  OBSDataAutoRelease changes = obs_data_create();  // merged into the settings by the update
  obs_data_set_bool(changes, "reroute_audio", reroute);
  obs_data_set_bool(changes, "shutdown", shutdown);
  obs_data_set_bool(changes, "restart_when_active", restart);
  obs_source_update(source, changes);
}

void restoreBrowserAudio(obs_source_t* source, obs_data_t* saved) {
  // A key missing from `saved` reads as 0, which would take the source off every audio track;
  // `saved` must hold the recorded values.
  obs_source_set_audio_mixers(
      source, static_cast<std::uint32_t>(obs_data_get_int(saved, "original_mixers")));
  obs_source_set_monitoring_type(
      source, static_cast<obs_monitoring_type>(obs_data_get_int(saved, "original_monitor")));
  setBrowserAudioFlags(source, obs_data_get_bool(saved, "original_reroute"),
                       obs_data_get_bool(saved, "original_shutdown"),
                       obs_data_get_bool(saved, "original_restart"));
}

}  // namespace host
