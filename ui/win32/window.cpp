// The control window's construction: the window class and icon, the controls and fonts, the
// DPI rule and the layout of both tabs, the tray icon, and the three entry points the module
// calls. What the controls show is refresh.cpp; what they do is commands.cpp.

#include "ui/win32/window.h"

#include "host/core/link_form.h"
#include "ui/model/icon.h"
#include "ui/model/ids.h"
#include "ui/model/layout.h"
#include "ui/model/texts.h"
#include "ui/win32/window_state.h"

// clang-format off
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

// One child window of the control window. onCreate() walks the table and makes a control from each
// row; position and visibility are left to layout().
struct ControlRow {
  // Serves as the child window's identifier, as the key in WindowState::controls and as the number
  // that WM_COMMAND reports back to command().
  int id;
  const wchar_t* windowClass;
  const char16_t* text;
  DWORD style;  // besides WS_CHILD
  DWORD exStyle;
};

// In creation order, which is also the z-order.
const ControlRow kControls[] = {
    {id::kCheck, L"BUTTON", text::kCheckButton, WS_TABSTOP, 0},
    {id::kGapLabel, L"STATIC", text::kGapLabel, 0, 0},
    {id::kGapBox, L"COMBOBOX", u"", WS_TABSTOP | CBS_DROPDOWNLIST, 0},
    {id::kRemove, L"BUTTON", text::kRemoveButton, WS_TABSTOP, 0},
    {id::kQueueTab, L"BUTTON", text::kQueueTab, WS_TABSTOP, 0},
    {id::kSourcesTab, L"BUTTON", text::kSourcesTab, WS_TABSTOP, 0},
    {id::kHeading, L"STATIC", u"", 0, 0},
    {id::kHint, L"STATIC", u"", 0, 0},
    {id::kQueueList, L"LISTBOX", u"", WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
     WS_EX_CLIENTEDGE},
    {id::kAutomatic, L"BUTTON", text::kAutomaticBox, WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {id::kStart, L"BUTTON", text::kStart, WS_TABSTOP, 0},
    {id::kSkip, L"BUTTON", text::kSkip, WS_TABSTOP, 0},
    {id::kNext, L"BUTTON", text::kPlayNext, WS_TABSTOP, 0},
    {id::kPutBack, L"BUTTON", text::kPutBack, WS_TABSTOP, 0},
    {id::kSourceList, L"LISTBOX", u"", WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
     WS_EX_CLIENTEDGE},
    {id::kConnect, L"BUTTON", text::kConnect, WS_TABSTOP, 0},
    {id::kReturn, L"BUTTON", text::kReturn, WS_TABSTOP, 0},
    {id::kPriority, L"BUTTON", text::kRaisePriority, WS_TABSTOP, 0},
    {id::kLinkHeading, L"STATIC", text::kLinkFormHeading, 0, 0},
    {id::kNameLabel, L"STATIC", text::kNameLabel, 0, 0},
    {id::kNameField, L"EDIT", u"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {id::kLinkLabel, L"STATIC", text::kLinkLabel, 0, 0},
    {id::kLinkField, L"EDIT", u"", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE},
    {id::kSceneLabel, L"STATIC", text::kSceneLabel, 0, 0},
    {id::kSceneBox, L"COMBOBOX", u"", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 0},
    {id::kAdd, L"BUTTON", text::kAddButton, WS_TABSTOP, 0},
    {id::kStatus, L"STATIC", u"", 0, 0},
};

// The vertical DPI of the window's device context (the screen's before the window exists).
int dpi() {
  // Null before onCreate() has run, and GetDC(nullptr) then gives the screen's device context.
  HWND window = state().window;
  HDC dc = GetDC(window);
  const int value = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(window, dc);
  // 96 is Windows' value for 100 % scaling; the fallback keeps a failed query from reaching the
  // size calculations as zero.
  return value > 0 ? value : 96;
}

// Points become pixels at 72 points to the inch: 10 points at 144 DPI are 10 * 144 / 72 = 20. The
// minus sign asks for that character height rather than the height of the whole cell. The caller
// owns the font; onDestroy() deletes both.
HFONT makeFont(int points, int weight, int dpiY) {
  return CreateFontW(-mulDiv(points, dpiY, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

// The generated icon; the system's application icon when its bitmap cannot be made.
HICON makeIcon() {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = kIconSide;
  header.bV5Height = -kIconSide;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // With BI_BITFIELDS the masks below say where each channel sits in the 32-bit pixel: 0xFF0000FF
  // is opaque blue. iconPixels() must deliver its pixels in this form.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  // Set by CreateDIBSection to the bitmap's own memory, which goes away with the bitmap and is not
  // freed separately.
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) {
    if (colour)
      DeleteObject(colour);
    // The system's icon is shared and must not be destroyed. The copy belongs to us, so
    // windowClose() can call DestroyIcon whichever way the icon was made.
    return CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
  }
  const auto pixels = iconPixels();
  // The bitmap has room for kIconSide * kIconSide * 4 bytes, and what iconPixels() returns must be
  // exactly that size.
  std::memcpy(bits, pixels.data(), sizeof pixels);
  HBITMAP mask = CreateBitmap(kIconSide, kIconSide, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so ours are released whether or not it succeeded.
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

void place(const Placement& placement, int dpiY) {
  HWND handle = control(placement.id);
  if (!handle)
    return;
  // SW_SHOWNA shows the control without activating it. Showing belongs here because layout() hides
  // the controls of both tabs before it places those of the current one.
  ShowWindow(handle, SW_SHOWNA);
  // A window smaller than the layout (a minimized one is 0 x 0) gets empty controls rather
  // than negative sizes.
  MoveWindow(handle, toPixels(placement.x, dpiY), toPixels(placement.y, dpiY),
             std::max(0, toPixels(placement.width, dpiY)),
             std::max(0, toPixels(placement.height, dpiY)), TRUE);
}

void onCreate(HWND window) {
  WindowState& s = state();
  // WM_CREATE arrives inside CreateWindowExW, before that call returns. The handle is stored first
  // because dpi() below reads it, and windowInit() later tests this field to see whether the
  // window came to be.
  s.window = window;
  s.refill = true;  // new, empty lists: what the caches say was put in belongs to an old window
  const int dpiY = dpi();
  s.textFont = makeFont(10, FW_NORMAL, dpiY);
  s.headingFont = makeFont(17, FW_SEMIBOLD, dpiY);
  for (const ControlRow& row : kControls) {
    // Without WS_VISIBLE and at 1 x 1 pixel, a control stays unseen until layout() places it. For
    // a child window the menu parameter carries its identifier.
    HWND handle = CreateWindowExW(
        row.exStyle, row.windowClass, wide(row.text), WS_CHILD | row.style, 0, 0, 1, 1, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), s.module, nullptr);
    s.controls[row.id] = handle;
    const HFONT font = row.id == id::kHeading ? s.headingFont : s.textFont;
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (row.id == id::kGapBox) {
      for (const char16_t* item : text::kGapItems)
        SendMessageW(handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item)));
    }
  }
  // The limits hold for what the user types or pastes, not for text set by code.
  SendMessageW(control(id::kLinkField), EM_LIMITTEXT, host::kLinkMaxUnits, 0);
  SendMessageW(control(id::kNameField), EM_LIMITTEXT, id::kNameLimit, 0);
  // Without a callback function the ticks arrive as WM_TIMER in handleMessage().
  SetTimer(window, id::kTimer, id::kTimerPeriodMs, nullptr);
}

void onDestroy() {
  WindowState& s = state();
  // The timer and the tray icon are both identified by the window's handle, so they go while
  // s.window is still set.
  KillTimer(s.window, id::kTimer);
  trayIcon(NIM_DELETE);
  s.controls.clear();
  DeleteObject(s.textFont);
  DeleteObject(s.headingFont);
  s.textFont = s.headingFont = nullptr;
  // Cleared last. refresh(), layout() and showAndRefresh() do nothing while it is null, and
  // windowInit() takes null as leave to build a new window.
  s.window = nullptr;
}

LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState& s = state();
  // The number is registered at run time and so cannot be a case label. Zero means that none is
  // registered; without the first test, message 0 (WM_NULL) would match it.
  if (s.taskbarMessage != 0 && message == s.taskbarMessage) {
    trayIcon(NIM_ADD);  // Explorer restarted: the new taskbar has lost the icon
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      onCreate(window);
      return 0;
    case WM_DESTROY:
      onDestroy();
      return 0;
    case WM_SIZE:
      layout();
      return 0;
    case WM_CLOSE:
      // Closing only hides the window, which lives on behind the tray icon. The link field is
      // emptied because its text would otherwise stay in the hidden window and be there again when
      // it reopens.
      SetWindowTextW(control(id::kLinkField), L"");
      ShowWindow(window, SW_HIDE);
      return 0;
    case WM_GETMINMAXINFO: {
      // This message can arrive before WM_CREATE, when s.window is still null; dpi() then answers
      // for the screen.
      const Size minimum = minTrackSize(dpi());
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = minimum.width;
      info->ptMinTrackSize.y = minimum.height;
      return 0;
    }
    case WM_COMMAND:
      command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      // A hidden window is not refreshed; showAndRefresh() catches up when it opens.
      if (IsWindowVisible(window))
        refresh();
      return 0;
    case id::kTrayCallback:
      trayCallback(lParam);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Every message, the tray icon's included, comes through here. Nothing may unwind through
// user32 into OBS, which would end it: a command that throws is reported in a "Tallyvane" box
// and the window goes on working.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return handleMessage(window, message, wParam, lParam);
  } catch (...) {
    MessageBoxW(state().window, wide(text::kCommandFailed), wide(text::kMessageCaption),
                MB_ICONWARNING);
    return 0;
  }
}

}  // namespace

WindowState& state() {
  // Built at the first call and shared by the window's construction, refresh and commands.
  static WindowState instance;
  return instance;
}

HWND control(int controlId) {
  const auto& controls = state().controls;
  // find() rather than operator[], so that asking for an unknown id gives null and adds no empty
  // entry.
  const auto found = controls.find(controlId);
  return found == controls.end() ? nullptr : found->second;
}

void layout() {
  WindowState& s = state();
  // The status line is the last row of kControls, so once it exists onCreate() has been through
  // the whole table. A WM_SIZE before that is ignored.
  if (!s.window || !control(id::kStatus))
    return;
  RECT client{};
  GetClientRect(s.window, &client);
  const int dpiY = dpi();
  // The layout functions calculate in units that do not depend on the DPI; place() turns their
  // results back into pixels.
  const int width = toUnits(client.right, dpiY);
  const int height = toUnits(client.bottom, dpiY);
  for (const Placement& placement : commonLayout(width, height))
    place(placement, dpiY);
  // Hides the controls of both tabs, after which only the current tab's are placed and shown. This
  // needs their ids to lie in one unbroken range: a tab's control outside it would stay visible on
  // the other tab.
  for (int controlId = kFirstTabControl; controlId <= kLastTabControl; ++controlId)
    ShowWindow(control(controlId), SW_HIDE);
  for (const Placement& placement : tabLayout(s.tab, width, height))
    place(placement, dpiY);
  place(statusLayout(width, height), dpiY);
}

void trayIcon(DWORD code) {
  WindowState& s = state();
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  // The window and uID together identify the icon, so NIM_DELETE must be given the same pair as
  // NIM_ADD.
  data.hWnd = s.window;
  data.uID = id::kTrayIcon;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = id::kTrayCallback;
  data.hIcon = s.icon;
  // Cuts a text that is too long for szTip and still ends it with a null.
  lstrcpynW(data.szTip, wide(text::kTrayTip), ARRAYSIZE(data.szTip));
  Shell_NotifyIconW(code, &data);
}

void showAndRefresh() {
  HWND window = state().window;
  if (!window)
    return;
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  refresh();
}

void windowInit(bool show) {
  ui::WindowState& s = ui::state();
  // A second call changes nothing, and does not show the window either; windowShow() is for that.
  if (s.window)
    return;
  HMODULE module = nullptr;
  // Finds the module that contains this function, where a plain GetModuleHandle(nullptr) would
  // give the host program's. The reference count is left unchanged, so no FreeLibrary is owed.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&windowInit), &module);
  s.module = module;
  if (!s.icon)
    s.icon = ui::makeIcon();

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ui::windowProc;
  windowClass.hInstance = module;
  windowClass.hIcon = s.icon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = ui::wide(ui::text::kWindowClass);
  RegisterClassW(&windowClass);
  s.taskbarMessage = RegisterWindowMessageW(L"TaskbarCreated");

  const ui::Size size = ui::windowSize(ui::dpi());
  CreateWindowExW(WS_EX_APPWINDOW, ui::wide(ui::text::kWindowClass),
                  ui::wide(ui::text::kWindowTitle), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                  CW_USEDEFAULT, size.width, size.height, nullptr, nullptr, module, nullptr);
  // Filled in by onCreate() during the call above; still null when the creation failed.
  if (!s.window)
    return;
  ui::trayIcon(NIM_ADD);
  // The order matters: refresh() fills s.view, openingTab() chooses by it, and layout() places the
  // controls of the tab chosen.
  ui::refresh();
  s.tab = ui::openingTab(s.view);
  ui::layout();
  // The further refresh also writes the heading and hint of the tab just chosen, since the one
  // above still used the earlier s.tab.
  if (show)
    ui::showAndRefresh();
}

void windowShow() {
  // Created hidden, as the call below shows it. If the creation fails, showAndRefresh() finds no
  // window and returns.
  if (!ui::state().window)
    windowInit(false);
  ui::showAndRefresh();
}

void windowClose() {
  ui::WindowState& s = ui::state();
  // DestroyWindow runs onDestroy() before it returns, which removes the tray icon. Only then can
  // the class go, since it cannot be unregistered while a window of it exists, and the icon that
  // both used goes last.
  if (s.window)
    DestroyWindow(s.window);
  // Set only by windowInit(), so a close without a window ever made, or a second close, skips
  // this.
  if (s.module) {
    UnregisterClassW(ui::wide(ui::text::kWindowClass), s.module);
    s.module = nullptr;
  }
  if (s.icon) {
    DestroyIcon(s.icon);
    s.icon = nullptr;
  }
}

}  // namespace ui
