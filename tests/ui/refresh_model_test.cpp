// The refresh's decisions: what the lists show and select, when a list is refilled, the
// buttons, the status line, the tab's heading and hint, the gap box and the tray menu's text.

#include "ui/model/refresh_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using host::Source;
using host::View;
using vane::Row;

using Lines = std::vector<std::u16string>;

// Times of day by row id, so that each line shows which id it was asked for.
ui::ClockTime clockById(std::uint64_t id) {
  // Ids 1009, 1010 and 1011 leave 1, 2 and 3 when divided by 24, so the lines built from
  // listedView start with 01:00:00, 02:00:00 and 03:00:00. The remainder also keeps the hour
  // within 0 to 23.
  return {static_cast<unsigned>(id % 24), 0, 0};
}

TEST(TabTexts, HeadingAndHintOfEachTab) {
  EXPECT_EQ(ui::heading(ui::Tab::Queue), u"Очередь донатов");
  EXPECT_EQ(ui::heading(ui::Tab::Sources), u"Источники алертов");
  EXPECT_EQ(ui::hint(ui::Tab::Queue),
            u"В эфире звучит один алерт. Если его источник скрыт в текущей сцене, очередь "
            u"дождётся возвращения.");
  EXPECT_EQ(ui::hint(ui::Tab::Sources),
            u"Выберите браузерный источник из коллекции OBS. Подключатся все сцены, где он "
            u"используется.");
}

// Having sources is not enough to open on the queue: while none is connected, the Sources tab is
// chosen. The flag is set on the second source, so a check of the first one alone would fail here.
TEST(TabTexts, OpensOnTheQueueOnceAnySourceIsConnected) {
  View view;
  EXPECT_EQ(ui::openingTab(view), ui::Tab::Sources);
  view.sources = {{.uuid = "a", .name = "Alerts"}, {.uuid = "b", .name = "Goal"}};
  EXPECT_EQ(ui::openingTab(view), ui::Tab::Sources);
  view.sources[1].connected = true;
  EXPECT_EQ(ui::openingTab(view), ui::Tab::Queue);
}

// The sample that the list tests share. Its order matters: they expect "c" at index 2, row 1010 at
// index 1 and "Stream" at index 1, so a new entry belongs at the end or the expected indexes must
// change too.
View listedView() {
  View view;
  view.sources = {
      {.uuid = "a", .name = "Alerts", .places = "Main", .connected = true, .onScene = true},
      {.uuid = "b", .name = "Goal", .places = "Stream"},
      {.uuid = "c", .name = "Донаты", .places = "Main", .connected = true},
  };
  // Lengths are in microseconds: 1000000 is written as 1 с. The last row names a source that is
  // not in the list, which gives the line the text for a source outside the scene.
  view.rows = {
      {.id = 1009, .source = "a", .playing = true, .length = 1000000},
      {.id = 1010, .source = "c", .next = true, .length = 2000000},
      {.id = 1011, .source = "gone", .length = 0},
  };
  // "Main" stands twice on purpose: a lookup by name then has two candidates, indexes 0 and 2.
  view.scenes = {"Main", "Stream", "Main"};
  return view;
}

// The first word of a source line comes from two flags: connected and on scene gives "На сцене",
// connected but not on scene "Скрыт", and not connected "В OBS". A row line shows its source by
// name, not by uuid.
TEST(PlanLists, LinesOfTheThreeLists) {
  const ui::ListPlans plans = ui::planLists(listedView(), {}, clockById);
  EXPECT_EQ(plans.sources.lines,
            (Lines{u"На сцене   Alerts   \u00B7   Main", u"В OBS   Goal   \u00B7   Stream",
                   u"Скрыт   Донаты   \u00B7   Main"}));
  EXPECT_EQ(plans.rows.lines,
            (Lines{u"01:00:00   Показ   \u00B7   Alerts   \u00B7   1 с",
                   u"02:00:00   Следующий   \u00B7   Донаты   \u00B7   2 с",
                   u"03:00:00   Ожидает   \u00B7   Источник вне сцены   \u00B7   0 с"}));
  EXPECT_EQ(plans.scenes.lines, (Lines{u"Main", u"Stream", u"Main"}));
}

// The wanted value is an index into the planned lines, or -1 when the remembered entry is gone or
// nothing was remembered. Scenes have no id, so they are matched by name; "Main" is at 0 and 2,
// and the later one wins.
TEST(PlanLists, WantedEntriesFoundAgainByUuidRowIdAndSceneName) {
  const struct {
    const char* what;
    ui::Remembered remembered;
    int source, row, scene;
  } cases[] = {
      {"nothing selected", {}, -1, -1, -1},
      {"each found", {"c", 1010, u"Stream"}, 2, 1, 1},
      {"a repeated scene name: the last match", {"a", 1009, u"Main"}, 0, 0, 2},
      {"all gone", {"z", 77, u"Старая сцена"}, -1, -1, -1},
  };
  for (const auto& c : cases) {
    const ui::ListPlans plans = ui::planLists(listedView(), c.remembered, clockById);
    EXPECT_EQ(plans.sources.wanted, c.source) << c.what;
    EXPECT_EQ(plans.rows.wanted, c.row) << c.what;
    EXPECT_EQ(plans.scenes.wanted, c.scene) << c.what;
  }
}

// Turns list indexes back into identities. Both -1 and 3, one past the last index of three
// entries, give an empty uuid and row id 0, which planLists then finds nowhere. The scene text is
// passed through whatever the indexes are.
TEST(Remember, TheSelectedSourceAndRowOfTheShownViewAndTheSceneText) {
  const struct {
    const char* what;
    int source, row;
    std::string uuid;
    std::uint64_t rowId;
  } cases[] = {
      {"nothing selected", -1, -1, "", 0},
      {"first and last", 0, 2, "a", 1011},
      {"past the end", 3, 3, "", 0},
      {"source only", 2, -1, "c", 0},
  };
  for (const auto& c : cases) {
    const ui::Remembered remembered = ui::remember(listedView(), c.source, c.row, u"Stream");
    EXPECT_EQ(remembered.sourceUuid, c.uuid) << c.what;
    EXPECT_EQ(remembered.rowId, c.rowId) << c.what;
    EXPECT_EQ(remembered.sceneText, u"Stream") << c.what;
  }
}

TEST(PlanLists, ASelectedSourceFollowsItsUuidWhenItMoves) {
  View view = listedView();
  const ui::Remembered remembered{"c", 0, u""};
  EXPECT_EQ(ui::planLists(view, remembered, clockById).sources.wanted, 2);
  // The swap takes "c" from index 2 to index 0; the remembered uuid stays the same, so only the
  // wanted index may change.
  std::swap(view.sources[0], view.sources[2]);
  EXPECT_EQ(ui::planLists(view, remembered, clockById).sources.wanted, 0);
}

// The clock records its calls, so comparing the whole vector shows that each id is asked for once
// and in row order.
TEST(PlanLists, AsksTheClockForEachRowsId) {
  std::vector<std::uint64_t> asked;
  const ui::LocalClock clock = [&asked](std::uint64_t id) {
    asked.push_back(id);
    return ui::ClockTime{};
  };
  ui::planLists(listedView(), {}, clock);
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{1009, 1010, 1011}));
}

// A refill is due when the flag is set, the lines differ from the cache, or the current selection
// is not the wanted one. With nothing wanted, index 0 or no selection counts as right. After a
// refill the wanted index is selected, else the first line, else -1 for an empty list.
TEST(ListUpdate, RefillOnlyWhenLinesOrTheWantedSelectionDiffer) {
  const Lines three{u"a", u"b", u"c"};
  const struct {
    const char* what;
    Lines lines, cache;
    bool refillAll;
    int current, wanted;
    bool refill;
    int select;
  } cases[] = {
      {"unchanged, refill flag set", three, three, true, 1, 1, true, 1},
      {"unchanged, refill flag, nothing wanted", three, three, true, 0, -1, true, 0},
      {"unchanged, nothing wanted, nothing to select", {}, {}, true, -1, -1, true, -1},
      {"unchanged, selection as wanted", three, three, false, 2, 2, false, -1},
      {"unchanged, nothing wanted, first selected", three, three, false, 0, -1, false, -1},
      {"unchanged, nothing wanted, nothing selected", three, three, false, -1, -1, false, -1},
      {"unchanged and empty", {}, {}, false, -1, -1, false, -1},
      {"unchanged, another entry wanted", three, three, false, 0, 2, true, 2},
      {"unchanged, nothing wanted, another selected", three, three, false, 2, -1, true, 0},
      {"one line changed", {u"a", u"B", u"c"}, three, false, 1, 1, true, 1},
      {"a line grown", three, {u"a", u"b"}, false, 1, 1, true, 1},
      {"a middle dot for a full stop", {u"a\u00B7"}, {u"a."}, false, 0, 0, true, 0},
      {"changed, nothing wanted", {u"x", u"y"}, three, false, 0, -1, true, 0},
      {"emptied", {}, three, false, 0, -1, true, -1},
  };
  for (const auto& c : cases) {
    const ui::ListUpdate update =
        ui::decideListUpdate(c.lines, c.cache, c.refillAll, c.current, c.wanted);
    EXPECT_EQ(update.refill, c.refill) << c.what;
    // The select value matters only together with a refill, so the -1 in the other cases is not
    // compared.
    if (c.refill) {
      EXPECT_EQ(update.select, c.select) << c.what;
    }
  }
}

// Connect needs a source that is neither connected nor a duplicate. Restore and priority need only
// a connected one, so a connected copy can still be returned to OBS. Index 5 is one past the last
// source and counts as no selection.
TEST(Buttons, SourceButtonsFollowTheSelectedSource) {
  View view;
  view.sources = {
      {.uuid = "a"},
      {.uuid = "b", .duplicate = true},
      {.uuid = "c", .connected = true},
      {.uuid = "d", .connected = true, .priority = true},
      {.uuid = "e", .connected = true, .duplicate = true},
  };
  const std::u16string raise = u"Повысить приоритет \u2191";
  const std::u16string raised = u"Приоритет повышен \u2193";
  const struct {
    const char* what;
    int selected;
    bool connect, restore, priority;
    std::u16string text;
  } cases[] = {
      {"none selected", -1, false, false, false, raise},
      {"out of range", 5, false, false, false, raise},
      {"in OBS", 0, true, false, false, raise},
      {"a copy in OBS", 1, false, false, false, raise},
      {"connected", 2, false, true, true, raise},
      {"connected with priority", 3, false, true, true, raised},
      {"a connected copy", 4, false, true, true, raise},
  };
  for (const auto& c : cases) {
    // The row index stays at -1, so the source alone decides these values.
    const ui::Buttons b = ui::buttons(view, c.selected, -1);
    EXPECT_EQ(b.connect, c.connect) << c.what;
    EXPECT_EQ(b.restore, c.restore) << c.what;
    EXPECT_EQ(b.priority, c.priority) << c.what;
    EXPECT_EQ(b.priorityText, c.text) << c.what;
  }
}

// Start needs manual mode, no playing row and a next row. Skip needs a playing row and ignores the
// mode. The text turns to cancelling only if the first row marked next is armed: in the last case
// row 2 is armed, yet row 1 keeps the start text.
TEST(Buttons, StartAndSkipFollowTheModeThePlayingRowAndTheNextRow) {
  const std::u16string start = u"Запустить";
  const std::u16string cancel = u"Отменить пуск";
  const struct {
    const char* what;
    bool automatic;
    std::vector<Row> rows;
    bool start;
    std::u16string text;
    bool skip;
  } cases[] = {
      {"manual, a row next", false, {{.id = 1}, {.id = 2, .next = true}}, true, start, false},
      {"manual, the next row armed",
       false,
       {{.id = 1, .next = true, .armed = true}},
       true,
       cancel,
       false},
      {"automatic, a row next", true, {{.id = 1, .next = true}}, false, start, false},
      {"manual, playing",
       false,
       {{.id = 1, .playing = true}, {.id = 2, .next = true}},
       false,
       start,
       true},
      {"automatic, playing", true, {{.id = 1, .playing = true}}, false, start, true},
      {"manual, no row next", false, {{.id = 1, .interrupted = true}}, false, start, false},
      {"manual, no rows", false, {}, false, start, false},
      {"the first next row decides",
       false,
       {{.id = 1, .next = true}, {.id = 2, .next = true, .armed = true}},
       true,
       start,
       false},
  };
  for (const auto& c : cases) {
    View view;
    view.automatic = c.automatic;
    view.rows = c.rows;
    const ui::Buttons b = ui::buttons(view, -1, -1);
    EXPECT_EQ(b.start, c.start) << c.what;
    EXPECT_EQ(b.startText, c.text) << c.what;
    EXPECT_EQ(b.skip, c.skip) << c.what;
  }
}

// Any selected row that is not playing can be removed. Moving it next also requires that it was
// not interrupted, while recovering requires that it was, and that its source is listed, connected
// and has its output. Each of the last three cases breaks one of those source conditions.
TEST(Buttons, RowButtonsFollowTheSelectedRowAndItsSource) {
  View view;
  view.sources = {
      {.uuid = "ok", .connected = true},
      {.uuid = "missing", .connected = true, .outputMissing = true},
      {.uuid = "obs"},
  };
  view.rows = {
      {.id = 1, .source = "ok", .playing = true},
      {.id = 2, .source = "ok"},
      {.id = 3, .source = "ok", .interrupted = true},
      {.id = 4, .source = "missing", .interrupted = true},
      {.id = 5, .source = "obs", .interrupted = true},
      {.id = 6, .source = "gone", .interrupted = true},
  };
  const struct {
    const char* what;
    int selected;
    bool remove, next, recover;
  } cases[] = {
      {"none selected", -1, false, false, false},
      {"out of range", 6, false, false, false},
      {"playing", 0, false, false, false},
      {"waiting", 1, true, true, false},
      {"interrupted, its source connected", 2, true, false, true},
      {"interrupted, its output missing", 3, true, false, false},
      {"interrupted, its source in OBS", 4, true, false, false},
      {"interrupted, its source gone", 5, true, false, false},
  };
  for (const auto& c : cases) {
    const ui::Buttons b = ui::buttons(view, -1, c.selected);
    EXPECT_EQ(b.remove, c.remove) << c.what;
    EXPECT_EQ(b.next, c.next) << c.what;
    EXPECT_EQ(b.recover, c.recover) << c.what;
  }
}

// Only the four exact gaps have an item; 499 or 1101 is not rounded to a neighbour. Index 4, one
// past the last item, means no item, and gapMsOfIndex gives no value for it, nor for -1, which a
// combo box reports when nothing is selected.
TEST(GapBox, IndexOfEachGapAndGapOfEachIndex) {
  const struct {
    std::uint32_t ms;
    int index;
  } gaps[] = {{500, 0},  {1100, 1}, {2000, 2},    {3000, 3},
              {0, 4},    {499, 4},  {1000, 4},    {3001, 4},
              {1101, 4}, {2500, 4}, {5000000, 4}, {std::numeric_limits<std::uint32_t>::max(), 4}};
  for (const auto& g : gaps)
    EXPECT_EQ(ui::gapIndex(g.ms), g.index) << g.ms;

  const struct {
    int index;
    std::optional<int> ms;
  } items[] = {{-1, std::nullopt}, {0, 500}, {1, 1100}, {2, 2000}, {3, 3000}, {4, std::nullopt}};
  for (const auto& i : items)
    EXPECT_EQ(ui::gapMsOfIndex(i.index), i.ms) << i.index;
}

// The item names what choosing it will do, not the present state: while automatic showing is on,
// it offers the pause.
TEST(TrayMenu, SecondItemSwitchesAutomaticShowing) {
  EXPECT_EQ(ui::automaticMenuText(true), u"Пауза после текущего");
  EXPECT_EQ(ui::automaticMenuText(false), u"Включить автопоказ");
}

}  // namespace
