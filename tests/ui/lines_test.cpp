// The lines of the source list and the queue list.

#include "ui/model/lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using host::Source;
using vane::Row;

TEST(SourceLine, BadgeNameSeparatorPlacesAndPriorityMark) {
  const Source onScene{.uuid = "u1",
                       .name = "Alerts",
                       .places = "Main",
                       .connected = true,
                       .priority = true,
                       .onScene = true};
  EXPECT_EQ(ui::sourceLine(onScene), u"На сцене   Alerts   \u00B7   Main   \u2191");

  const Source hidden{
      .uuid = "u2", .name = "Донаты", .places = "Main, Main / Alerts, Stream", .connected = true};
  EXPECT_EQ(ui::sourceLine(hidden), u"Скрыт   Донаты   \u00B7   Main, Main / Alerts, Stream");
}

TEST(SourceLine, TheFirstBadgeThatApplies) {
  const struct {
    const char* what;
    Source source;
    std::u16string badge;
  } cases[] = {
      {"a copy, not connected", {.duplicate = true}, u"Дубль   "},
      {"a copy, connected and on the scene",
       {.connected = true, .onScene = true, .duplicate = true},
       u"Дубль   "},
      {"not connected", {}, u"В OBS   "},
      {"widget visible",
       {.connected = true, .onScene = true, .widgetVisible = true},
       u"Проверить   "},
      {"widget audible",
       {.connected = true, .onScene = true, .widgetAudible = true},
       u"Проверить   "},
      {"output missing", {.connected = true, .outputMissing = true}, u"Проверить   "},
      {"on the scene, muted and without a track",
       {.connected = true, .onScene = true, .noAudioTrack = true, .muted = true},
       u"На сцене   "},
      {"connected, output hidden", {.connected = true}, u"Скрыт   "},
  };
  for (const auto& c : cases) {
    Source source = c.source;
    source.name = "W";
    source.places = "Main";
    EXPECT_EQ(ui::sourceLine(source), c.badge + u"W   \u00B7   Main") << c.what;
  }
}

TEST(SourceLine, PriorityMarkOnlyWithPriority) {
  Source source{.name = "W", .places = "Main", .connected = true, .onScene = true};
  EXPECT_EQ(ui::sourceLine(source), u"На сцене   W   \u00B7   Main");
  source.priority = true;
  EXPECT_EQ(ui::sourceLine(source), u"На сцене   W   \u00B7   Main   \u2191");
}

TEST(QueueLine, TimeStatusSourceAndRoundedUpSeconds) {
  const Row row{.id = 1, .source = "u1", .length = 1200000};
  const std::u16string name = u"Alerts";
  EXPECT_EQ(ui::queueLine(row, &name, {9, 5, 3}),
            u"09:05:03   Ожидает   \u00B7   Alerts   \u00B7   2 с");
}

TEST(QueueLine, TheFirstStatusThatApplies) {
  const struct {
    const char* what;
    Row row;
    std::u16string status;
  } cases[] = {
      {"playing, whatever else",
       {.playing = true, .interrupted = true, .next = true, .armed = true},
       u"Показ"},
      {"interrupted", {.interrupted = true, .next = true, .armed = true}, u"Прерван"},
      {"armed and next", {.next = true, .armed = true}, u"Ждёт сцену"},
      {"next", {.next = true}, u"Следующий"},
      {"waiting", {}, u"Ожидает"},
  };
  const std::u16string name = u"W";
  for (const auto& c : cases) {
    EXPECT_EQ(ui::queueLine(c.row, &name, {12, 0, 0}),
              u"12:00:00   " + c.status + u"   \u00B7   W   \u00B7   0 с")
        << c.what;
  }
}

TEST(QueueLine, RecordingMarkAfterTheSourceName) {
  const Row row{.playing = true, .recording = true, .length = 2500000};
  const std::u16string name = u"Alerts";
  EXPECT_EQ(ui::queueLine(row, &name, {23, 59, 59}),
            u"23:59:59   Показ   \u00B7   Alerts   \u00B7   Запись   \u00B7   3 с");
}

TEST(QueueLine, SourceOutsideTheScenes) {
  const Row row{.source = "gone", .length = 3000000};
  EXPECT_EQ(ui::queueLine(row, nullptr, {0, 0, 0}),
            u"00:00:00   Ожидает   \u00B7   Источник вне сцены   \u00B7   3 с");
}

TEST(QueueLine, LengthInWholeSecondsRoundedUp) {
  const struct {
    std::int64_t micros;
    std::int64_t seconds;
  } cases[] = {
      {0, 0},       {1, 1},         {999999, 1},
      {1000000, 1}, {1000001, 2},   {1200000, 2},
      {3000000, 3}, {90000001, 91}, {std::numeric_limits<std::int64_t>::max(), 9223372036855},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::lengthSeconds(Row{.length = c.micros}), c.seconds) << c.micros;
  }
  const std::u16string name = u"W";
  EXPECT_EQ(ui::queueLine(Row{.length = 90000001}, &name, {}),
            u"00:00:00   Ожидает   \u00B7   W   \u00B7   91 с");
}

}  // namespace
