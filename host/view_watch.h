// The process's one view watcher (host/view/view_watcher.h) bound to OBS: its checks run on
// OBS's user-interface thread and gather the session's view (view()), every 250 ms, so a live
// shell hears of a change at most four times a second. The vendor's "ViewChanged" and the dock
// listen to it; the thread runs while anyone listens.

#pragma once

#include "host/view/view_watcher.h"

namespace host {

// On OBS's user-interface thread. watchView returns the key that unwatchView takes.
int watchView(ViewWatcher::Listener listener);
void unwatchView(int key);

}  // namespace host
