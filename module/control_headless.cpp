// The native control: the same life cycle as the Win32 window (created once, shown or hidden,
// closed), kept as plain state, and the dock (dock.h) that stands for the window in OBS
// Studio's main window.

#include "module/control.h"
#include "module/dock.h"

namespace entry {
namespace {

// Touched only on OBS's user-interface thread, like the window it stands for.
ControlState state;

}  // namespace

void controlInit(bool show) {
  if (state.exists)
    return;
  state.exists = true;
  ++state.created;
  if (show) {
    state.visible = true;
    ++state.shown;
  }
  dockAdd(show);
}

void controlShow() {
  if (!state.exists)
    controlInit(false);
  if (!state.exists)
    return;
  state.visible = true;
  ++state.shown;
  dockShow();
}

void controlClose() {
  if (!state.exists)
    return;
  state.exists = false;
  state.visible = false;
  ++state.closed;
  dockRemove();
}

ControlState controlState() {
  return state;
}

}  // namespace entry
