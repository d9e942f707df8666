// The Linux module's dock in OBS Studio's main window: the panel of ui/qt under the id
// "tallyvane", fed by the process's view watcher. Called on OBS's user-interface thread by the
// native control (control_headless.cpp). Where OBS has no Qt main window (the test host's
// frontend) nothing is made.

#pragma once

namespace entry {

// Adds the dock once (OBS keeps it hidden until shown), showing it when `show` is true.
void dockAdd(bool show);
// Shows the dock and brings it to the front.
void dockShow();
// Stops feeding the panel and removes the dock, which OBS deletes with the panel.
void dockRemove();

}  // namespace entry
