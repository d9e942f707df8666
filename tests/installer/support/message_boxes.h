// Message boxes of the calling thread, read and dismissed as they open: caption, text and icon.

#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tvtest {

// Lets a test run code that opens a blocking message box without anyone at the screen. While an
// object lives, a hook on the thread that made it sees windows being activated, records each
// dialog in shown_ and presses OK, so the blocked call returns. The hook is a static function and
// finds the object through the single pointer in current(), so only one object may exist at a
// time. Check hooked(), open the box on that same thread, then read the records with take().
class MessageBoxes {
 public:
  enum class Icon { None, Information, Error, Other };
  struct Shown {
    std::wstring caption;
    std::wstring text;
    Icon icon = Icon::None;
  };

  MessageBoxes() {
    // Set before the hook is installed, so the hook has an object to record into from its first
    // call.
    current() = this;
    hook_ = ::SetWindowsHookExW(WH_CBT, &MessageBoxes::hook, nullptr, ::GetCurrentThreadId());
  }
  ~MessageBoxes() {
    ::UnhookWindowsHookEx(hook_);
    current() = nullptr;
  }
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  std::vector<Shown> take() { return std::exchange(shown_, {}); }

 private:
  static MessageBoxes*& current() {
    static MessageBoxes* instance = nullptr;
    return instance;
  }
  static std::wstring textOf(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
  }
  // The box's icon: the one static control that shows an icon.
  static BOOL CALLBACK findIcon(HWND child, LPARAM found) {
    const HICON icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    wchar_t className[16] = {};
    ::GetClassNameW(child, className, 16);
    // The class is checked as well, since another kind of control may answer the same message
    // number with something else. Comparing handles works because LoadIconW returns the same
    // shared handle for a system icon each time.
    if (std::wstring(className) == L"Static" && icon) {
      *reinterpret_cast<Icon*>(found) = icon == ::LoadIconW(nullptr, IDI_INFORMATION)
                                            ? Icon::Information
                                        : icon == ::LoadIconW(nullptr, IDI_ERROR) ? Icon::Error
                                                                                  : Icon::Other;
      return FALSE;
    }
    return TRUE;
  }
  static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && current()) {
      const HWND box = reinterpret_cast<HWND>(wParam);
      wchar_t className[16] = {};
      ::GetClassNameW(box, className, 16);
      if (std::wstring(className) == L"#32770") {
        Shown shown;
        shown.caption = textOf(box);
        shown.text = textOf(::GetDlgItem(box, 0xFFFF));  // the message's static text
        ::EnumChildWindows(box, &MessageBoxes::findIcon, reinterpret_cast<LPARAM>(&shown.icon));
        // The click is posted, not sent, so the box handles it in its own message loop after this
        // activation has finished.
        current()->shown_.push_back(shown);
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }

  HHOOK hook_ = nullptr;
  std::vector<Shown> shown_;
};

}  // namespace tvtest
