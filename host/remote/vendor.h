// The module's obs-websocket vendor "Tallyvane": scripts, Stream Deck and other control surfaces
// drive the queue through obs-websocket's CallVendorRequest, with the same host functions and
// the same messages as the control window, and hear of changes through the vendor event
// "ViewChanged". Without obs-websocket nothing of this exists and nothing is logged as an error.

#pragma once

namespace host {

// Registers the vendor, its requests and the view watcher. Called from obs_module_post_load,
// once every module is loaded: obs-websocket accepts vendors only then.
void remoteStart();

// Stops the watcher and withdraws the requests; a request already under way is answered with
// "OBS закрывается". Called when OBS announces its exit (obs-websocket is still loaded then)
// and again at unloading, where it does nothing more.
void remoteStop();

}  // namespace host
