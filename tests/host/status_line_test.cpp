// The status line that the window and the vendor share, from a View alone.

#include "host/view/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::Source;
using host::View;
using vane::Row;

// Each case fills a View and compares the whole line. A message wins over everything, then comes
// the waiting text for an output that is off air, then the hint when no source is connected, and
// last the summary.
TEST(StatusLine, MessageWaitingTextHintOrSummaryInThatOrder) {
  const Source hidden{.uuid = "h", .name = "Alerts", .places = "Main, Stream", .connected = true};
  // This output is on air, so a row that uses it never asks for the waiting text. The source above
  // is connected but off air, so it can.
  const Source shown{
      .uuid = "s", .name = "Goal", .places = "Main", .connected = true, .onScene = true};
  // The connected flag is left at its default, and the "nothing connected" case relies on that
  // counting as not connected.
  const Source inObs{.uuid = "o", .name = "Chat", .places = "Main"};
  const std::string waiting = "Ждём выход Tallyvane на сцене. Проверьте «Alerts» в Main, Stream";
  const std::string noConnected =
      "Выберите источник во вкладке «Источники» или добавьте ссылку виджета.";
  // A playing first row decides about waiting; only without one does the next row count, and in
  // manual mode only when it is armed. So with "s" playing on air and "h" next off air, the
  // summary appears. A next row whose source is not listed gives no waiting text either.
  const struct {
    const char* what;
    std::string message;
    bool automatic;
    std::vector<Source> sources;
    std::vector<Row> rows;
    std::string status;
  } cases[] = {
      {"the message first",
       "Мало места на диске. Освободите место перед эфиром",
       true,
       {hidden},
       {{.source = "h", .next = true}},
       "Мало места на диске. Освободите место перед эфиром"},
      {"automatic, the next row's output off air",
       "",
       true,
       {shown, hidden},
       {{.source = "s"}, {.source = "h", .next = true}},
       waiting},
      {"manual, playing with its output off air",
       "",
       false,
       {hidden},
       {{.source = "h", .playing = true}, {.source = "s", .next = true}},
       waiting},
      {"manual, the next row armed and off air",
       "",
       false,
       {hidden},
       {{.source = "h", .next = true, .armed = true}},
       waiting},
      {"manual, the next row not armed",
       "",
       false,
       {hidden},
       {{.source = "h", .next = true}},
       "Подключено источников — 1    \u00B7    В очереди — 1    \u00B7    Вручную"},
      {"automatic, the next row on air",
       "",
       true,
       {shown, hidden},
       {{.source = "s", .next = true}},
       "Подключено источников — 2    \u00B7    В очереди — 1    \u00B7    Автоматически"},
      {"playing on air, the next row off air",
       "",
       true,
       {shown, hidden},
       {{.source = "s", .playing = true}, {.source = "h", .next = true}},
       "Подключено источников — 2    \u00B7    В очереди — 2    \u00B7    Автоматически"},
      {"the next row's source not listed",
       "",
       true,
       {shown},
       {{.source = "gone", .next = true}},
       "Подключено источников — 1    \u00B7    В очереди — 1    \u00B7    Автоматически"},
      {"the waiting text before the hint",
       "",
       true,
       {inObs},
       {{.source = "o", .next = true}},
       "Ждём выход Tallyvane на сцене. Проверьте «Chat» в Main"},
      {"nothing connected", "", true, {inObs}, {}, noConnected},
      {"nothing listed", "", false, {}, {}, noConnected},
      {"two connected, five rows, manual",
       "",
       false,
       {shown, inObs, hidden},
       {{.source = "s"}, {.source = "s"}, {.source = "h"}, {.source = "s"}, {.source = "h"}},
       "Подключено источников — 2    \u00B7    В очереди — 5    \u00B7    Вручную"},
  };
  // The summary counts connected sources but all rows: shown, inObs and hidden with five rows give
  // 2 and 5.
  for (const auto& c : cases) {
    // A fresh View for each case, so that no field carries over from the one before.
    View view;
    view.message = c.message;
    view.automatic = c.automatic;
    view.sources = c.sources;
    view.rows = c.rows;
    EXPECT_EQ(host::statusLine(view), c.status) << c.what;
  }
}

TEST(StatusLine, PlayingAndNextRowsAreTheFirstOfTheirKind) {
  View view;
  EXPECT_EQ(host::playingRow(view), nullptr);
  EXPECT_EQ(host::nextRow(view), nullptr);
  // Row 2 is marked as playing but is not first, and rows 3 and 4 are both marked as next, so the
  // lookups give null and row 3.
  view.rows = {
      {.id = 1}, {.id = 2, .playing = true}, {.id = 3, .next = true}, {.id = 4, .next = true}};
  EXPECT_EQ(host::playingRow(view), nullptr);  // only the first row can be playing
  ASSERT_NE(host::nextRow(view), nullptr);
  EXPECT_EQ(host::nextRow(view)->id, 3u);
  // Now rows 1 and 2 are both marked as playing, and the first is the one returned.
  view.rows.front().playing = true;
  ASSERT_NE(host::playingRow(view), nullptr);
  EXPECT_EQ(host::playingRow(view)->id, 1u);
}

}  // namespace
