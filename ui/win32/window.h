// The control window's entry points, called on OBS's user-interface thread.
//
// windowInit(show) creates the window and its notification-area icon once, showing the window
// at once when `show` is true; windowShow() creates it if needed, shows it and brings it to
// the front; windowClose() closes it and frees what windowInit created.

#pragma once

namespace ui {

void windowInit(bool show);
void windowShow();
void windowClose();

}  // namespace ui
