// What the control window shows: a fresh host::View turned into the lists, texts and button
// states. A control is touched only where what it shows changes, so the refresh every 900 ms
// neither flickers nor loses the user's selection and scroll position.

#include <algorithm>
#include <utility>

#include "host/commands.h"
#include "host/view/status_line.h"
#include "ui/model/ids.h"
#include "ui/model/text.h"
#include "ui/win32/window_state.h"

namespace ui {
namespace {

// The local time of day of a row id (microseconds since 1970 UTC); zero when Windows cannot
// convert it.
ClockTime localClock(std::uint64_t idMicros) {
  const ULONGLONG ticks = idMicros * 10 + 116444736000000000ULL;  // 100 ns since 1601
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local{};
  SYSTEMTIME time{};
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &time);
  return {time.wHour, time.wMinute, time.wSecond};
}

int selectionOf(int controlId) {
  const UINT message = controlId == id::kSceneBox ? CB_GETCURSEL : LB_GETCURSEL;
  return static_cast<int>(SendMessageW(control(controlId), message, 0, 0));
}

// Refills a list (or the scene box) when its lines or the wanted selection changed, or when
// the window asked for a refill; leaves it alone otherwise.
void updateList(int controlId, const ListPlan& plan, std::vector<std::u16string>& cache) {
  HWND list = control(controlId);
  const bool combo = controlId == id::kSceneBox;
  const ListUpdate update =
      decideListUpdate(plan.lines, cache, state().refill, selectionOf(controlId), plan.wanted);
  if (!update.refill)
    return;
  const bool visible = (GetWindowLongPtrW(list, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible)
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  for (const std::u16string& line : plan.lines)
    SendMessageW(list, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(wide(line)));
  SendMessageW(list, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(update.select), 0);
  if (visible)
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  cache = plan.lines;
}

void enable(int controlId, bool on) {
  EnableWindow(control(controlId), on ? TRUE : FALSE);
}

}  // namespace

std::u16string getText(int controlId) {
  HWND handle = control(controlId);
  const int length = GetWindowTextLengthW(handle);
  std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
  const int got = GetWindowTextW(handle, reinterpret_cast<wchar_t*>(text.data()),
                                 static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

void setText(int controlId, const std::u16string& text) {
  if (getText(controlId) != text)
    SetWindowTextW(control(controlId), wide(text));
}

int selectedSource() {
  const int index = selectionOf(id::kSourceList);
  return index >= 0 && static_cast<std::size_t>(index) < state().view.sources.size() ? index : -1;
}

int selectedRow() {
  const int index = selectionOf(id::kQueueList);
  return index >= 0 && static_cast<std::size_t>(index) < state().view.rows.size() ? index : -1;
}

void refresh() {
  WindowState& s = state();
  if (!s.window)
    return;
  const Remembered remembered =
      remember(s.view, selectedSource(), selectedRow(), getText(id::kSceneBox));

  host::View fresh;
  try {
    fresh = host::view();
  } catch (...) {
    return;  // no snapshot this time: the controls keep what they show
  }
  const ListPlans plans = planLists(fresh, remembered, localClock);
  updateList(id::kSourceList, plans.sources, s.sourceCache);
  updateList(id::kQueueList, plans.rows, s.rowCache);
  updateList(id::kSceneBox, plans.scenes, s.sceneCache);
  s.view = std::move(fresh);
  s.refill = false;

  SendMessageW(control(id::kAutomatic), BM_SETCHECK, s.view.automatic ? BST_CHECKED : BST_UNCHECKED,
               0);
  HWND gapBox = control(id::kGapBox);
  if (SendMessageW(gapBox, CB_GETDROPPEDSTATE, 0, 0) == 0)
    SendMessageW(gapBox, CB_SETCURSEL, static_cast<WPARAM>(gapIndex(s.view.gapMs)), 0);
  setText(id::kHeading, heading(s.tab));
  setText(id::kHint, hint(s.tab));

  const Buttons shown = buttons(s.view, selectedSource(), selectedRow());
  setText(id::kPriority, shown.priorityText);
  setText(id::kStart, shown.startText);
  setText(id::kStatus, widen(host::statusLine(s.view)));
  enable(id::kConnect, shown.connect);
  enable(id::kReturn, shown.restore);
  enable(id::kPriority, shown.priority);
  enable(id::kStart, shown.start);
  enable(id::kSkip, shown.skip);
  enable(id::kRemove, shown.remove);
  enable(id::kNext, shown.next);
  enable(id::kPutBack, shown.recover);
}

}  // namespace ui
