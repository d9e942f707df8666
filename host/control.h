// The control window's entry points, called by the module on OBS's user-interface thread.
//
// controlInit(show) creates the window and its notification-area icon once, showing the window
// at once when `show` is true; controlShow() creates it if needed, shows it and brings it to
// the front; controlClose() closes it and frees what controlInit created. Until the Win32
// window is built in, both trees use the headless control, which keeps only the state a
// window would have.

#pragma once

namespace host {

void controlInit(bool show);
void controlShow();
void controlClose();

// What the headless control has been asked to do; read by the native test probe.
struct ControlState {
  bool exists = false;
  bool visible = false;
  int created = 0;  // windows created since load
  int shown = 0;    // times the window was shown and brought to the front
  int closed = 0;   // windows closed
};
ControlState controlState();

}  // namespace host
