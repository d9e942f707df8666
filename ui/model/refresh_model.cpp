// The refresh's decisions: list lines and selections, button states, the fixed texts of the
// current tab and the gap box's index. The status line is the host's (host/view/status_line.h).

#include "ui/model/refresh_model.h"

#include <iterator>
#include <utility>

#include "host/view/status_line.h"
#include "queue/queue.h"
#include "ui/model/text.h"
#include "ui/model/texts.h"

namespace ui {
namespace {

// Turns a host::View and the current selections into what the controls should show, without
// touching a control. A selection survives a refresh by identity: remember() reads it from the
// view the lists still show, planLists() looks it up in the new view, and decideListUpdate() says
// whether the control must be refilled and what to select. Calling remember() with the new view
// would apply old indexes to different entries.
static_assert(std::size(text::kGapItems) == vane::kGapChoicesMs.size(), "one gap box item per gap");

// The element at `index`, or null when the index is negative or out of range.
template <typename T>
const T* at(const std::vector<T>& items, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size())
    return nullptr;
  // The pointer refers into the vector, so it holds only while the view is alive and unchanged.
  return &items[static_cast<std::size_t>(index)];
}

}  // namespace

std::u16string heading(Tab tab) {
  return tab == Tab::Queue ? text::kQueueHeading : text::kSourcesHeading;
}

// A view with no sources opens on the sources tab too.
Tab openingTab(const host::View& view) {
  for (const host::Source& source : view.sources)
    if (source.connected)
      return Tab::Queue;
  return Tab::Sources;
}

std::u16string hint(Tab tab) {
  return tab == Tab::Queue ? text::kQueueHint : text::kSourcesHint;
}

Remembered remember(const host::View& shown, int selectedSource, int selectedRow,
                    std::u16string sceneText) {
  Remembered remembered;
  if (const host::Source* source = at(shown.sources, selectedSource))
    remembered.sourceUuid = source->uuid;
  if (const vane::Row* row = at(shown.rows, selectedRow))
    remembered.rowId = row->id;
  remembered.sceneText = std::move(sceneText);
  return remembered;
}

ListPlans planLists(const host::View& view, const Remembered& remembered, const LocalClock& clock) {
  ListPlans plans;

  std::vector<std::u16string> names;
  names.reserve(view.sources.size());
  for (std::size_t i = 0; i < view.sources.size(); ++i) {
    const host::Source& source = view.sources[i];
    if (source.uuid == remembered.sourceUuid)
      plans.sources.wanted = static_cast<int>(i);
    names.push_back(widen(source.name));
    plans.sources.lines.push_back(sourceLine(source));
  }

  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    const vane::Row& row = view.rows[i];
    if (row.id == remembered.rowId)
      plans.rows.wanted = static_cast<int>(i);
    // The line borrows its name from `names`, which is complete by now and no longer grows, so the
    // pointer stays valid. The search stops at the first source with the row's uuid.
    const std::u16string* name = nullptr;
    for (std::size_t s = 0; s < view.sources.size() && !name; ++s)
      if (view.sources[s].uuid == row.source)
        name = &names[s];
    plans.rows.lines.push_back(queueLine(row, name, clock(row.id)));
  }

  for (std::size_t i = 0; i < view.scenes.size(); ++i) {
    std::u16string line = widen(view.scenes[i]);
    // Compared after widening, because the scene box's text was remembered in UTF-16.
    if (line == remembered.sceneText)
      plans.scenes.wanted = static_cast<int>(i);
    plans.scenes.lines.push_back(std::move(line));
  }
  return plans;
}

ListUpdate decideListUpdate(const std::vector<std::u16string>& lines,
                            const std::vector<std::u16string>& cache, bool refillAll, int current,
                            int wanted) {
  if (lines == cache && !refillAll) {
    // With nothing wanted, a selection on entry 0 counts as settled, since a refill would select 0
    // anyway. If the selection is 3 and nothing is wanted, the list is refilled and moves to 0; an
    // empty list with both at -1 is left alone.
    if (current == wanted || (wanted < 0 && current == 0))
      return {};
  }
  ListUpdate update;
  update.refill = true;
  update.select = wanted >= 0 ? wanted : (lines.empty() ? -1 : 0);
  return update;
}

Buttons buttons(const host::View& view, int selectedSource, int selectedRow) {
  const host::Source* source = at(view.sources, selectedSource);
  const vane::Row* row = at(view.rows, selectedRow);
  const bool playing = host::playingRow(view) != nullptr;
  const vane::Row* next = host::nextRow(view);

  Buttons b;
  b.connect = source && !source->connected && !source->duplicate;
  b.restore = source && source->connected;
  b.priority = source && source->connected;
  b.priorityText = source && source->priority ? text::kPriorityRaised : text::kRaisePriorityArrow;

  b.startText = next && next->armed ? text::kCancelStart : text::kStart;
  // An armed next row keeps this button enabled, because the same button then cancels the start.
  // Start and skip are never enabled together: one needs nothing playing, the other needs a
  // playing row.
  b.start = !view.automatic && !playing && next;
  b.skip = playing;
  b.remove = row && !row->playing;
  // An interrupted row can be removed but not made next; it is offered recovery below instead,
  // provided its source is still listed, connected and has its output.
  b.next = row && !row->playing && !row->interrupted;
  if (row && row->interrupted) {
    for (const host::Source& s : view.sources)
      if (s.uuid == row->source && s.connected && !s.outputMissing)
        b.recover = true;
  }
  return b;
}

int gapIndex(std::uint32_t gapMs) {
  for (std::size_t i = 0; i < vane::kGapChoicesMs.size(); ++i)
    if (vane::kGapChoicesMs[i] == gapMs)
      return static_cast<int>(i);
  return static_cast<int>(vane::kGapChoicesMs.size());
}

std::optional<int> gapMsOfIndex(int index) {
  // The index gapIndex() returns for an unknown gap is one past the last choice, so it ends here
  // and yields no gap.
  if (index < 0 || static_cast<std::size_t>(index) >= vane::kGapChoicesMs.size())
    return std::nullopt;
  return static_cast<int>(vane::kGapChoicesMs[static_cast<std::size_t>(index)]);
}

std::u16string automaticMenuText(bool automatic) {
  return automatic ? text::kTrayPause : text::kTrayAutomatic;
}

}  // namespace ui
