// The refresh's decisions, apart from Win32: what the lists show and select, which buttons are
// enabled with which texts, the gap box's index, the heading, hint and status line. The shell
// (the Win32 window of ui/win32, the dock of ui/qt) reads its controls, asks these functions,
// and touches a control only where the answer differs from what it shows.

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/view/view.h"
#include "ui/model/lines.h"

namespace ui {

enum class Tab { Queue, Sources };

std::u16string heading(Tab tab);
// The tab a shell opens on: the queue once any source is connected, else the sources.
Tab openingTab(const host::View& view);
std::u16string hint(Tab tab);

// What the user had selected before the refresh, read from the old view and the scene box.
struct Remembered {
  std::string sourceUuid;   // "" when no source was selected
  std::uint64_t rowId = 0;  // 0 when no row was selected
  std::u16string sceneText;
};

// What is selected in the lists that show `shown`: the source and the row at the selected
// indexes (none when negative or out of range) and the scene box's text.
Remembered remember(const host::View& shown, int selectedSource, int selectedRow,
                    std::u16string sceneText);

// One list's lines and the index the refresh wants selected (negative: nothing matched).
struct ListPlan {
  std::vector<std::u16string> lines;
  int wanted = -1;
};

struct ListPlans {
  ListPlan sources;  // the source list (115)
  ListPlan rows;     // the queue list (109)
  ListPlan scenes;   // the scene box (125)
};

// Maps a row id (microseconds since 1970 UTC) to the local time of day.
using LocalClock = std::function<ClockTime(std::uint64_t idMicros)>;

// The three lists of `view`, each with the entry that matches what was remembered: the source
// by uuid, the row by id, the scene by name (the last match if names repeat).
ListPlans planLists(const host::View& view, const Remembered& remembered, const LocalClock& clock);

// Whether a list must be refilled, and what to select then.
struct ListUpdate {
  bool refill = false;  // false: leave the control as it is
  int select = -1;      // the index to select after refilling (negative: none)
};
// `cache` holds the lines last put into the control, `refillAll` is the window's refill flag,
// `current` the control's selection now.
ListUpdate decideListUpdate(const std::vector<std::u16string>& lines,
                            const std::vector<std::u16string>& cache, bool refillAll, int current,
                            int wanted);

// The buttons' states for the selected source and row (indexes into the view's sources and
// rows; none when negative or out of range).
struct Buttons {
  bool connect = false;   // 116
  bool restore = false;   // 117
  bool priority = false;  // 118
  std::u16string priorityText;
  bool start = false;  // 111
  std::u16string startText;
  bool skip = false;     // 112
  bool remove = false;   // 108
  bool next = false;     // 113
  bool recover = false;  // 114
};
Buttons buttons(const host::View& view, int selectedSource, int selectedRow);

// The gap box: item index of a gap (4, selecting nothing, for any other value), and the gap of
// an item index (none outside 0 to 3).
int gapIndex(std::uint32_t gapMs);
std::optional<int> gapMsOfIndex(int index);

// The tray menu's second item for the current automatic mode.
std::u16string automaticMenuText(bool automatic);

}  // namespace ui
