// The status line that the control window shows under its lists and the obs-websocket vendor
// sends with every view: one UTF-8 line computed from a View alone, so that the window (which
// widens it) and the vendor show the same words.

#pragma once

#include <string>

#include "host/view/view.h"

namespace host {

// The view's first row when it is playing, or null.
const vane::Row* playingRow(const View& view);
// The first row marked next, or null.
const vane::Row* nextRow(const View& view);

// In this order: the view's message; while the playing row, or the next row that would start
// (automatic mode or armed), waits for its output to go on air, where to look for it; with
// nothing connected, the hint; otherwise the summary of sources, rows and mode.
std::string statusLine(const View& view);

}  // namespace host
