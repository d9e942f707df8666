// The shell the module drives the host with, called on OBS's user-interface thread: the Win32
// control window in the Windows tree (control_window.cpp); natively a control that keeps the
// window's life cycle as state and puts the Qt dock into OBS Studio's main window
// (control_headless.cpp, dock.cpp).
//
// controlInit(show) creates the shell once, showing it at once when `show` is true;
// controlShow() creates it if needed, shows it and brings it to the front; controlClose()
// closes it and frees what controlInit created.

#pragma once

namespace entry {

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

}  // namespace entry
