// What the control window's commands do: each calls one operation of the runtime, shows the
// message that some of them return, and refreshes the window. Rows and sources are found by
// the list's selection in the current view, read before anything else happens (a question's
// nested message loop may refresh the view meanwhile).

#include "host/commands.h"

#include <string>

#include "ui/model/ids.h"
#include "ui/model/pre_air_check.h"
#include "ui/model/text.h"
#include "ui/model/texts.h"
#include "ui/win32/window_state.h"

namespace ui {
namespace {

// Shows a non-empty message in a "Tallyvane" box, then refills and refreshes.
void showResult(const std::string& message) {
  WindowState& s = state();
  if (!message.empty())
    MessageBoxW(s.window, wide(widen(message)), wide(text::kMessageCaption), MB_ICONINFORMATION);
  s.refill = true;
  refresh();
}

// A Yes/No question with No as the default; true only for Yes.
bool ask(const char16_t* caption, const char16_t* question) {
  return MessageBoxW(state().window, wide(question), wide(caption),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Automatic mode and the gap are saved as they change; a save that throws (no data folder) is
// reported as such, and the window goes on.
template <typename Change>
void changeSetting(Change change) {
  try {
    change();
  } catch (...) {
    MessageBoxW(state().window, wide(text::kSettingsSaveFailed), wide(text::kMessageCaption),
                MB_ICONWARNING);
  }
}

void switchTab(Tab tab) {
  state().tab = tab;
  layout();
  refresh();
}

void preAirCheck() {
  const std::u16string report = preAirCheckText(host::view());
  MessageBoxW(state().window, wide(report), wide(text::kCheckCaption), MB_ICONINFORMATION);
}

void linkForm() {
  const std::string scene = narrow(getText(id::kSceneBox));
  const std::string link = narrow(getText(id::kLinkField));
  const std::string name = narrow(getText(id::kNameField));
  const std::string message = host::addUrl(name, link, scene);
  if (message.empty()) {
    SetWindowTextW(control(id::kLinkField), L"");
    SetWindowTextW(control(id::kNameField), L"");
  }
  showResult(message);
}

void trayMenu() {
  WindowState& s = state();
  POINT cursor{};
  GetCursorPos(&cursor);
  refresh();  // so that the second item reads the mode as it is now
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, id::kMenuOpen, wide(text::kTrayOpen));
  AppendMenuW(menu, MF_STRING, id::kMenuAutomatic, wide(automaticMenuText(s.view.automatic)));
  SetForegroundWindow(s.window);  // the menu closes when the user clicks elsewhere
  const int choice = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                     cursor.x, cursor.y, 0, s.window, nullptr));
  DestroyMenu(menu);
  if (choice == id::kMenuOpen) {
    showAndRefresh();
  } else if (choice == id::kMenuAutomatic) {
    const bool on = !host::view().automatic;
    changeSetting([on] { host::automatic(on); });
    refresh();
  }
}

}  // namespace

void command(int controlId, int notification) {
  WindowState& s = state();
  const int sourceIndex = selectedSource();
  const int rowIndex = selectedRow();
  const host::Source* source =
      sourceIndex >= 0 ? &s.view.sources[static_cast<std::size_t>(sourceIndex)] : nullptr;
  const vane::Row* row = rowIndex >= 0 ? &s.view.rows[static_cast<std::size_t>(rowIndex)] : nullptr;
  const std::string uuid = source ? source->uuid : "";
  const bool priority = source && source->priority;
  const std::uint64_t rowId = row ? row->id : 0;

  switch (controlId) {
    case id::kQueueTab:
      switchTab(Tab::Queue);
      return;
    case id::kSourcesTab:
      switchTab(Tab::Sources);
      return;
    case id::kCheck:
      preAirCheck();
      return;
    case id::kGapBox:
      if (notification != CBN_SELCHANGE)
        return;
      if (const auto ms = gapMsOfIndex(
              static_cast<int>(SendMessageW(control(id::kGapBox), CB_GETCURSEL, 0, 0))))
        changeSetting([ms] { host::gap(*ms); });
      refresh();
      return;
    case id::kRemove:
      if (!row || row->playing)
        return;
      if (ask(text::kMessageCaption, text::kRemoveQuestion))
        host::removeWaiting(rowId);
      refresh();
      return;
    case id::kQueueList:
    case id::kSourceList:
      if (notification == LBN_SELCHANGE)
        refresh();
      return;
    case id::kAutomatic:
      changeSetting([on = SendMessageW(control(id::kAutomatic), BM_GETCHECK, 0, 0) == BST_CHECKED] {
        host::automatic(on);
      });
      refresh();
      return;
    case id::kStart:
      host::step();
      refresh();
      return;
    case id::kSkip:
      if (!s.view.rows.empty() && s.view.rows.front().playing)
        host::skip(s.view.rows.front().id);
      refresh();
      return;
    case id::kNext:
      if (row)
        host::next(rowId);
      refresh();
      return;
    case id::kPutBack:
      if (row)
        host::recover(rowId);
      refresh();
      return;
    case id::kConnect:
      if (source)
        showResult(host::connect(uuid));
      return;
    case id::kReturn:
      if (!source || uuid.empty())
        return;
      if (ask(text::kReturnCaption, text::kReturnQuestion))
        showResult(host::restore(uuid));
      return;
    case id::kPriority:
      if (source)
        host::setPriority(uuid, !priority);
      refresh();
      return;
    case id::kAdd:
      linkForm();
      return;
    default:
      return;  // labels, fields, the scene box
  }
}

void trayCallback(LPARAM mouseMessage) {
  switch (static_cast<UINT>(mouseMessage)) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      showAndRefresh();
      return;
    case WM_RBUTTONUP:
      trayMenu();
      return;
    default:
      return;
  }
}

}  // namespace ui
