// What the plugin knows of OBS's browser source, the widget it takes over.

#pragma once

#include <obs.h>

namespace host {

inline constexpr char kBrowserSourceId[] = "browser_source";

// A source whose unversioned type id is "browser_source".
bool isBrowserSource(obs_source_t* source);

// Sets the browser settings reroute_audio, shutdown and restart_when_active to the wanted
// values with one source update, and only when at least one of them differs.
void setBrowserAudioFlags(obs_source_t* source, bool reroute, bool shutdown, bool restart);

// Gives the browser source back the audio that an output source's settings `saved` recorded
// before it was connected: mixers, monitoring and the three flags above.
void restoreBrowserAudio(obs_source_t* source, obs_data_t* saved);

}  // namespace host
