/*
 * Finds the control window by its class name each time a helper needs it and drives it with window
 * messages, mostly sent synchronously, so a helper returns once the window has handled them.
 * Message boxes and the tray menu run modal loops inside such a call, so their answers are
 * prepared beforehand: a hook answers boxes for the live Dialogs object, and a timer works the
 * menu. Both callbacks reach their data through variables of this file, and the change counter is
 * shared too, so use one of each at a time, on the window's own thread.
 */
#include "tests/ui/window_driver.h"

#include <shellapi.h>

#include "ui/model/ids.h"
#include "ui/model/texts.h"

namespace uitest {
namespace {

// A hook procedure gets no user pointer, so it finds the live Dialogs object here; while this is
// null, boxes are left unanswered.
Dialogs* current = nullptr;

const wchar_t* wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

}  // namespace

HWND mainWindow() {
  return FindWindowW(wide(ui::text::kWindowClass), nullptr);
}

HWND controlOf(int id) {
  return GetDlgItem(mainWindow(), id);
}

// The size passed counts the terminator but the result does not, hence the extra character and the
// final resize. A failed call returns 0 and gives an empty string.
std::u16string textOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

std::u16string textOf(int id) {
  return textOf(controlOf(id));
}

bool visible(int id) {
  return IsWindowVisible(controlOf(id)) != FALSE;
}

bool enabled(int id) {
  return IsWindowEnabled(controlOf(id)) != FALSE;
}

RECT placeOf(int id) {
  RECT rect{};
  GetWindowRect(controlOf(id), &rect);
  // A RECT is laid out as two POINTs, so a count of 2 converts both corners at once.
  MapWindowPoints(HWND_DESKTOP, mainWindow(), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void click(int id) {
  SendMessageW(controlOf(id), BM_CLICK, 0, 0);
}

void command(int id, int notification) {
  SendMessageW(mainWindow(), WM_COMMAND, MAKEWPARAM(id, notification),
               reinterpret_cast<LPARAM>(controlOf(id)));
}

void selectItem(int listId, int index) {
  // LB_SETCURSEL sends no notification to the parent, so the window hears of the choice only
  // through the command that follows.
  SendMessageW(controlOf(listId), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  command(listId, LBN_SELCHANGE);
}

std::vector<std::u16string> listLines(int listId) {
  HWND list = controlOf(listId);
  std::vector<std::u16string> lines;
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, i, 0));
    std::u16string line(static_cast<std::size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(length));
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::u16string> comboLines(int comboId) {
  HWND box = controlOf(comboId);
  std::vector<std::u16string> lines;
  const int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(SendMessageW(box, CB_GETLBTEXTLEN, i, 0));
    std::u16string line(static_cast<std::size_t>(length) + 1, u'\0');
    SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(length));
    lines.push_back(line);
  }
  return lines;
}

void pump(int ms) {
  // The loop tests the signed difference, which survives the tick count's wrap: with end at 5 and
  // the clock at 0xFFFFFFFB, 10 ms remain.
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// --- Message boxes ---------------------------------------------------------------------------

Dialogs::Dialogs() {
  current = this;
  hook_ = SetWindowsHookExW(WH_CBT, hook, nullptr, GetCurrentThreadId());
}

Dialogs::~Dialogs() {
  UnhookWindowsHookEx(hook_);
  current = nullptr;
}

LRESULT CALLBACK Dialogs::hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && current) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    GetClassNameW(box, className, 16);
    // The system's window class for dialogs, which message boxes use.
    if (std::wstring(className) == L"#32770") {
      Shown shown;
      shown.caption = textOf(box);
      shown.text = textOf(GetDlgItem(box, 0xFFFF));  // the message's static text
      shown.question = GetDlgItem(box, IDYES) != nullptr;
      int answer = shown.question ? IDNO : IDOK;
      // The number of boxes already shown is the index of this one's answer, so it must be read
      // before push_back. With the plan {IDYES}, the first box gets IDYES and a second falls back
      // to the default.
      if (current->shown_.size() < current->plan_.size())
        answer = current->plan_[current->shown_.size()];
      current->shown_.push_back(shown);
      // Posted, not sent: the box is still being activated, and its own loop picks the answer up.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// --- The tray ----------------------------------------------------------------------------------

namespace {

struct MenuVisit {
  int choose = 0;
  std::vector<std::u16string> items;
  bool done = false;
} menuVisit;

// Runs inside TrackPopupMenu's loop: reads the open menu and chooses from it with the keyboard.
void CALLBACK onMenuTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND menuWindow = FindWindowW(L"#32768", nullptr);
  // The timer keeps ticking until the menu window exists. The done flag also stops a tick that was
  // queued before KillTimer.
  if (!menuWindow || menuVisit.done)
    return;
  KillTimer(nullptr, timer);
  menuVisit.done = true;
  HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    menuVisit.items.push_back(reinterpret_cast<const char16_t*>(text));
  }
  if (menuVisit.choose == 0) {
    EndMenu();
    return;
  }
  // Each Down moves the highlight one item, so choosing 2 posts Down twice and then Return.
  for (int i = 0; i < menuVisit.choose; ++i)
    PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
}

}  // namespace

std::vector<std::u16string> trayMenu(int choose) {
  menuVisit = MenuVisit{};
  menuVisit.choose = choose;
  // Set before the click is sent, because that call does not return until the menu has closed.
  SetTimer(nullptr, 0, 50, onMenuTimer);
  SendMessageW(mainWindow(), ui::id::kTrayCallback, ui::id::kTrayIcon, WM_RBUTTONUP);
  return menuVisit.items;
}

bool trayIconPresent() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = mainWindow();
  data.uID = ui::id::kTrayIcon;
  data.uFlags = 0;
  // A modify request without flags changes nothing and fails if the icon does not exist.
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// --- Counting changes ------------------------------------------------------------------------

int ChangeCounter::count_ = 0;

ChangeCounter::ChangeCounter(std::vector<int> ids) {
  count_ = 0;
  for (int id : ids) {
    HWND window = controlOf(id);
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    subclassed_.emplace_back(window, previous);
    // The replacement procedure receives only the window handle, so the original one travels with
    // the window as a property.
    SetPropW(window, L"tv.previous", reinterpret_cast<HANDLE>(previous));
  }
}

ChangeCounter::~ChangeCounter() {
  for (const auto& [window, previous] : subclassed_) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    // Removed only after the original procedure is back, since proc reads the property on each
    // message.
    RemovePropW(window, L"tv.previous");
  }
}

LRESULT CALLBACK ChangeCounter::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
    case WM_SETREDRAW:
    case LB_RESETCONTENT:
    case LB_ADDSTRING:
    case LB_SETCURSEL:
    case CB_RESETCONTENT:
    case CB_ADDSTRING:
    case CB_SETCURSEL:
      ++count_;
      break;
    default:
      break;
  }
  // Counted or not, the message goes on to the control, which therefore behaves as usual.
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, L"tv.previous"));
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace uitest
