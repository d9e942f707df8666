// The control window's state, one per process, and the operations its three files share
// (window.cpp: construction, layout and tray icon; refresh.cpp: what the controls show;
// commands.cpp: what the user's actions do). Everything runs on OBS's user-interface thread
// and takes no lock.

#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <map>
#include <string>
#include <vector>

#include "host/view/view.h"
#include "ui/model/refresh_model.h"

namespace ui {

struct WindowState {
  HWND window = nullptr;       // set on WM_CREATE, cleared on WM_DESTROY
  HINSTANCE module = nullptr;  // the plugin module, which owns the window class
  HICON icon = nullptr;        // the generated icon of the class and the tray
  UINT taskbarMessage = 0;     // "TaskbarCreated"
  HFONT textFont = nullptr;
  HFONT headingFont = nullptr;
  std::map<int, HWND> controls;  // by control id
  Tab tab = Tab::Queue;
  host::View view;  // the last snapshot shown
  std::vector<std::u16string> sourceCache, rowCache, sceneCache;
  bool refill = true;  // the next refresh refills all three lists
};

WindowState& state();

// The control with id `id`, or null.
HWND control(int id);

// UTF-16 text for Win32 calls (wchar_t is 16 bits on Windows).
inline const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline const wchar_t* wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// window.cpp
void layout();
void trayIcon(DWORD code);  // NIM_ADD or NIM_DELETE
void showAndRefresh();      // SW_SHOWNORMAL, to the front, refresh

// refresh.cpp
void refresh();
std::u16string getText(int id);
void setText(int id, const std::u16string& text);
// The list's selection as an index into the current view's sources or rows; -1 for none.
int selectedSource();
int selectedRow();

// commands.cpp
void command(int id, int notification);
void trayCallback(LPARAM mouseMessage);

}  // namespace ui
