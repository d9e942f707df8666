// Driving the real control window from a test, as a user and Windows would: real messages to
// the real controls, message boxes answered through a CBT hook, the tray menu read and chosen
// from inside its own modal loop.

#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <string>
#include <vector>

namespace uitest {

HWND mainWindow();
HWND controlOf(int id);
std::u16string textOf(HWND window);
std::u16string textOf(int id);
bool visible(int id);
bool enabled(int id);

// The control's rectangle in the main window's client coordinates, in pixels.
RECT placeOf(int id);

// A click on a visible, enabled button (BM_CLICK); any control's command (WM_COMMAND).
void click(int id);
void command(int id, int notification = 0);
// Selects item `index` of a list box as the user would: LB_SETCURSEL, then LBN_SELCHANGE.
void selectItem(int listId, int index);
std::vector<std::u16string> listLines(int listId);
std::vector<std::u16string> comboLines(int comboId);

// Dispatches this thread's messages for `ms` milliseconds.
void pump(int ms);

// Message boxes shown while it lives, answered in order with the planned answers (IDOK for a
// box without a plan, IDNO for an unplanned question).
class Dialogs {
 public:
  struct Shown {
    std::u16string caption, text;
    bool question = false;
  };

  Dialogs();
  ~Dialogs();
  void answer(int id) { plan_.push_back(id); }
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam);
  HHOOK hook_ = nullptr;
  std::vector<int> plan_;
  std::vector<Shown> shown_;
};

// Opens the tray menu (the tray icon's right click) and, from inside the menu's loop, reads
// its item texts and chooses item `choose` (1-based; 0 closes the menu without a choice).
std::vector<std::u16string> trayMenu(int choose);

// Whether the window's tray icon is in the notification area.
bool trayIconPresent();

// Counts the messages a control receives that change what it shows.
class ChangeCounter {
 public:
  explicit ChangeCounter(std::vector<int> ids);
  ~ChangeCounter();
  int count() const { return count_; }

 private:
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::vector<std::pair<HWND, WNDPROC>> subclassed_;
  static int count_;
};

}  // namespace uitest
