/*
 * Checks how plain facts about scenes, widgets and the queue become the View that the window
 * shows. The helpers build a healthy connected widget, and the tests change single facts to see
 * which flag, figure or message follows. sourcesOf is tested for order, places, duplicates and
 * health flags, mebibytesUp for rounding, and viewOf for the combined result and the choice of one
 * message. Nearly all of it is table driven, and no libobs is needed because the facts are plain
 * structs.
 */
#include "host/view/view_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using host::LinkFacts;
using host::Placed;
using host::RunFacts;
using host::Source;
using host::View;
using host::WidgetFacts;

constexpr std::uint64_t kMiB = 1048576;

// A linked widget whose output stands in a scene and whose own sound is silenced, as
// connecting leaves it: nothing to warn about.
LinkFacts healthyLink() {
  // Fields not set here keep their defaults, which must mean neither muted, removed nor priority:
  // the "healthy" case expects only connected and onScene.
  LinkFacts link;
  link.outputPlaced = true;
  link.outputActive = true;
  link.outputMixers = 1;
  link.widgetReroute = true;
  link.widgetMixers = 0;
  link.widgetMonitoringNone = true;
  return link;
}

// Without a link the widget counts as not connected.
WidgetFacts widget(const std::string& name, const std::string& url,
                   std::optional<LinkFacts> link = std::nullopt) {
  WidgetFacts facts;
  facts.name = name;
  facts.url = url;
  facts.link = link;
  return facts;
}

// The health flags of a source, in field order, as one comparable value.
std::vector<bool> health(const Source& s) {
  // The order must stay that of the columns in the health table below, since whole vectors are
  // compared.
  return {s.connected,    s.priority,      s.onScene, s.duplicate,    s.widgetVisible,
          s.noAudioTrack, s.outputMissing, s.muted,   s.widgetAudible};
}

TEST(ViewModel, WithoutASessionTheDefaultsAndTheWaitingOrOpeningMessage) {
  // With no runtime message the view says it is waiting for a collection; otherwise the runtime
  // message is shown as it is.
  const struct {
    std::string runtimeMessage = {};
    std::string message = {};
  } cases[] = {
      {"", "Ожидание коллекции OBS"},
      {"Эта коллекция уже открыта в другом экземпляре OBS",
       "Эта коллекция уже открыта в другом экземпляре OBS"},
  };
  for (const auto& c : cases) {
    const View view = host::viewWithoutRun(c.runtimeMessage);
    EXPECT_EQ(view.message, c.message);
    EXPECT_TRUE(view.sources.empty());
    EXPECT_TRUE(view.scenes.empty());
    EXPECT_TRUE(view.rows.empty());
    // These match the defaults used for a missing settings file: automatic mode and a gap of 1100
    // ms.
    EXPECT_TRUE(view.automatic);
    EXPECT_EQ(view.gapMs, 1100u);
    EXPECT_EQ(view.cacheMiB, 0u);
    EXPECT_EQ(view.freeMiB, 0u);
    // Tells an unknown amount of free space from a disk that really has 0 MiB left.
    EXPECT_FALSE(view.freeKnown);
  }
}

// Widget "b" is placed first and so comes first, although the map holds "a" before it. Neither the
// map's order nor the names decide.
TEST(ViewModel, SourcesInFirstPlacementOrderWithTheirPathsOnceInByteOrder) {
  const std::vector<Placed> placements{{"b", "Stream", false}, {"a", "Сцена", false},
                                       {"b", "Main", false},   {"b", "Main / Alerts", false},
                                       {"a", "main", false},   {"b", "Main", false},
                                       {"a", "Main", false}};
  const std::map<std::string, WidgetFacts> widgets{{"a", widget("Alpha", "https://a")},
                                                   {"b", widget("Beta", "https://b")}};
  const std::vector<Source> sources = host::sourcesOf(placements, widgets);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].uuid, "b");
  EXPECT_EQ(sources[0].name, "Beta");
  // Four placements give three paths: "Main" stands twice in the input and is listed once. The
  // paths are sorted, not kept in placement order.
  EXPECT_EQ(sources[0].places, "Main, Main / Alerts, Stream");
  EXPECT_EQ(sources[1].uuid, "a");
  EXPECT_EQ(sources[1].name, "Alpha");
  // Byte order puts "M" (0x4D) before "m" (0x6D), and both before Cyrillic letters, whose UTF-8
  // bytes start at 0xD0 here. A sort that ignored case or followed a locale could give another
  // order.
  EXPECT_EQ(sources[1].places, "Main, main, Сцена");
}

TEST(ViewModel, DuplicatesShareTheLocalFileFlagAndTheAddressByteForByte) {
  struct Address {
    // Selects which address counts: the file when true, the url when false. The other one is
    // ignored, so two web widgets with the same url are duplicates even with different files.
    bool local;
    std::string file, url;
  };
  const struct {
    Address first, second;
    // Empty addresses never match each other, letter case matters, and a local file "X" is not a
    // duplicate of the url "X".
    bool duplicate;
  } cases[] = {
      {{false, "", "https://x/1"}, {false, "", "https://x/1"}, true},
      {{false, "", "https://x/1"}, {false, "", "https://X/1"}, false},
      {{false, "", ""}, {false, "", ""}, false},
      {{true, "C:/a.html", "https://x/1"}, {true, "C:/a.html", ""}, true},
      {{true, "X", ""}, {false, "", "X"}, false},
      {{true, "", "https://x/1"}, {false, "", "https://x/1"}, false},  // local, empty file
      {{false, "C:/a.html", "https://x/1"}, {false, "C:/b.html", "https://x/1"}, true},
  };
  for (const auto& c : cases) {
    // Only the first is connected: duplicates are marked whatever the connection.
    WidgetFacts first = widget("First", c.first.url, healthyLink());
    first.isLocalFile = c.first.local;
    first.localFile = c.first.file;
    WidgetFacts second = widget("Second", c.second.url);
    second.isLocalFile = c.second.local;
    second.localFile = c.second.file;
    // The unrelated source stands between the two, so a comparison of neighbours alone would miss
    // the pair, and its own flag must stay false.
    const auto sources =
        host::sourcesOf({{"1", "S", false}, {"2", "S", false}, {"3", "S", false}},
                        {{"1", first}, {"2", widget("Other", "https://other")}, {"3", second}});
    ASSERT_EQ(sources.size(), 3u);
    // Both halves of a pair are marked, the connected one and the unconnected one.
    EXPECT_EQ(sources[0].duplicate, c.duplicate) << c.first.url << " " << c.second.url;
    EXPECT_FALSE(sources[1].duplicate);
    EXPECT_EQ(sources[2].duplicate, c.duplicate) << c.first.url << " " << c.second.url;
  }
}

TEST(ViewModel, HealthFlagsOfConnectedSourcesOnly) {
  // Applies one change to a healthy link, so each case differs from "healthy" in a single fact and
  // a wrong flag points to its cause.
  const auto with = [](auto change) {
    LinkFacts link = healthyLink();
    change(link);
    return link;
  };
  // connected, priority, onScene, duplicate, widgetVisible, noAudioTrack, outputMissing,
  // muted, widgetAudible
  const struct {
    const char* what;
    std::optional<LinkFacts> link;
    // Goes to the second placement only. The "not connected" case sets it as well and still
    // expects no flag at all.
    bool visible;
    // An output that is removed or stands in no scene loses onScene too, although outputActive is
    // still true in those cases. A volume of 0.00001 counts as muted and 0.00002 does not. Any one
    // of the three faults in silencing the widget is enough for widgetAudible.
    std::vector<bool> health;
  } cases[] = {
      {"healthy", healthyLink(), false, {1, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"off air",
       with([](LinkFacts& l) { l.outputActive = false; }),
       false,
       {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"priority",
       with([](LinkFacts& l) { l.priority = true; }),
       false,
       {1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"widget item visible", healthyLink(), true, {1, 0, 1, 0, 1, 0, 0, 0, 0}},
      {"no track",
       with([](LinkFacts& l) { l.outputMixers = 0; }),
       false,
       {1, 0, 1, 0, 0, 1, 0, 0, 0}},
      {"output in no scene",
       with([](LinkFacts& l) { l.outputPlaced = false; }),
       false,
       {1, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"output removed",
       with([](LinkFacts& l) { l.outputRemoved = true; }),
       false,
       {1, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"muted",
       with([](LinkFacts& l) { l.outputMuted = true; }),
       false,
       {1, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"volume at the floor",
       with([](LinkFacts& l) { l.outputVolume = 0.00001f; }),
       false,
       {1, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"volume above the floor",
       with([](LinkFacts& l) { l.outputVolume = 0.00002f; }),
       false,
       {1, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"widget not rerouted",
       with([](LinkFacts& l) { l.widgetReroute = false; }),
       false,
       {1, 0, 1, 0, 0, 0, 0, 0, 1}},
      {"widget on a track",
       with([](LinkFacts& l) { l.widgetMixers = 2; }),
       false,
       {1, 0, 1, 0, 0, 0, 0, 0, 1}},
      {"widget monitored",
       with([](LinkFacts& l) { l.widgetMonitoringNone = false; }),
       false,
       {1, 0, 1, 0, 0, 0, 0, 0, 1}},
      {"not connected", std::nullopt, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The visible placement comes second: any visible item of the widget counts.
    const auto sources = host::sourcesOf({{"w", "A", false}, {"w", "B", c.visible}},
                                         {{"w", widget("W", "https://w", c.link)}});
    // Two placements of one widget make one source.
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(health(sources[0]), c.health) << c.what;
  }

  // An unconnected source's own audio and output facts mean nothing.
  WidgetFacts loose = widget("Loose", "https://loose");
  const auto sources = host::sourcesOf({{"l", "A", true}}, {{"l", loose}});
  // The placement is visible, yet all nine flags stay false because the widget has no link.
  EXPECT_EQ(health(sources[0]), std::vector<bool>(9, false));
}

TEST(ViewModel, FiguresFromTheQueueAndTheVolume) {
  const struct {
    // Rounds up, so a single byte already shows as 1 MiB. The largest value gives 2^44; adding
    // kMiB - 1 before dividing would overflow 64 bits and end at 0.
    std::uint64_t diskBytes;
    std::uint64_t cacheMiB;
  } cache[] = {
      {0, 0},
      {1, 1},
      {kMiB, 1},
      {kMiB + 1, 2},
      {std::numeric_limits<std::uint64_t>::max(), 17592186044416u},
  };
  for (const auto& c : cache)
    EXPECT_EQ(host::mebibytesUp(c.diskBytes), c.cacheMiB) << c.diskBytes;

  RunFacts facts;
  // The empty name has to come through as well: the list is passed on unfiltered.
  facts.scenes = {"Main", "", "Stream"};
  facts.rows = {{7, "w", true, false, false, false, false, 1500000},
                {9, "w", false, false, true, true, false, 20}};
  facts.automatic = false;
  facts.gapMs = 2000;
  // One byte over 5 MiB shows as 6, because used space is rounded up.
  facts.diskBytes = 5 * kMiB + 1;
  // One byte short of 301 MiB shows as 300, because free space is rounded down. Neither figure
  // looks better than the truth.
  facts.availableBytes = 300 * kMiB + kMiB - 1;
  const View view = host::viewOf(facts, "");
  EXPECT_EQ(view.scenes, facts.scenes);
  EXPECT_EQ(view.rows, facts.rows);
  EXPECT_FALSE(view.automatic);
  EXPECT_EQ(view.gapMs, 2000u);
  EXPECT_EQ(view.cacheMiB, 6u);
  EXPECT_TRUE(view.freeKnown);
  EXPECT_EQ(view.freeMiB, 300u);
  EXPECT_EQ(view.message, "");

  // No figure at all must not look like a full disk: freeKnown turns false while freeMiB is 0.
  facts.availableBytes.reset();
  const View unknown = host::viewOf(facts, "");
  EXPECT_FALSE(unknown.freeKnown);
  EXPECT_EQ(unknown.freeMiB, 0u);
}

// One message is shown at a time. From strongest to weakest: stopped queue, dropped frames, fault
// text, low disk, full cache, connections, long recording, runtime message. Each case sets two or
// more of these, or sits right at a threshold.
TEST(ViewModel, MessagePrecedenceAndThresholds) {
  const std::string lowDisk = "Мало места на диске. Освободите место перед эфиром";
  const std::string cacheFull = "Кэш почти заполнен. Проверьте очередь и непрерывные виджеты";
  const std::string check = "Проверьте подключения перед эфиром. Нажмите «Проверка»";
  const std::string longRecording =
      "Запись дольше 90 с. Проверьте фон и звук виджета между алертами";
  const std::string dropped =
      "Пропуск при захвате. Уменьшите разрешение или число активных виджетов";
  const std::string stopped =
      "Очередь остановилась. Закройте OBS, проверьте свободное место и перезапустите программу";
  const std::string fault = "Не удалось сохранить выбор следующего алерта";
  const std::string settings = "Не удалось сохранить настройки";

  // The defaults describe a run with nothing to report, so a case names only what it changes.
  // Designated initialisers must follow the order of these fields, so moving a field means
  // reordering the cases.
  struct Case {
    const char* what;
    std::uint64_t freeBytes = 1024 * kMiB;  // free space when known
    bool freeKnown = true;
    std::uint64_t diskBytes = 0;
    bool visibleWidget = false;  // a connected widget shows its own item
    bool recording = true;
    // In microseconds: the default is one second. Exactly 90000000 gives no warning and 90000001
    // does.
    std::int64_t length = 1000000;
    std::string fault = {};
    bool dropped = false;
    bool failed = false;
    std::string runtimeMessage = {};
    std::string message = {};
  };
  // The limits apply to the rounded figures. One byte below 256 MiB rounds down to 255 and warns;
  // one byte above 3599 MiB rounds up to 3600 and warns.
  const Case cases[] = {
      {.what = "all well", .message = ""},
      {.what = "runtime message last", .runtimeMessage = settings, .message = settings},
      {.what = "256 MiB free", .freeBytes = 256 * kMiB, .message = ""},
      {.what = "255 MiB free", .freeBytes = 256 * kMiB - 1, .message = lowDisk},
      {.what = "no free figure", .freeBytes = 0, .freeKnown = false, .message = ""},
      {.what = "cache 3599 MiB", .diskBytes = 3599 * kMiB, .message = ""},
      {.what = "cache 3599 MiB + 1", .diskBytes = 3599 * kMiB + 1, .message = cacheFull},
      {.what = "disk before cache",
       .freeBytes = 0,
       .diskBytes = 4096 * kMiB,
       .visibleWidget = true,
       .length = 90000001,
       .message = lowDisk},
      {.what = "cache before connections",
       .diskBytes = 3600 * kMiB,
       .visibleWidget = true,
       .length = 90000001,
       .message = cacheFull},
      {.what = "connections", .visibleWidget = true, .message = check},
      {.what = "connections before recording",
       .visibleWidget = true,
       .length = 90000001,
       .message = check},
      {.what = "recording 90 s", .length = 90000000, .message = ""},
      {.what = "recording 90 s + 1 µs", .length = 90000001, .message = longRecording},
      {.what = "finished clip of 100 s", .recording = false, .length = 100000000, .message = ""},
      {.what = "warning before runtime message",
       .length = 90000001,
       .runtimeMessage = settings,
       .message = longRecording},
      {.what = "fault hides the warnings",
       .freeBytes = 0,
       .diskBytes = 4096 * kMiB,
       .visibleWidget = true,
       .length = 90000001,
       .fault = fault,
       .runtimeMessage = settings,
       .message = fault},
      {.what = "dropped over fault", .fault = fault, .dropped = true, .message = dropped},
      {.what = "dropped over warning", .freeBytes = 0, .dropped = true, .message = dropped},
      {.what = "failed over fault", .fault = fault, .failed = true, .message = stopped},
      {.what = "failed over dropped", .dropped = true, .failed = true, .message = stopped},
  };
  for (const Case& c : cases) {
    RunFacts facts;
    // Otherwise availableBytes stays empty, and the free space given in the case has no effect.
    if (c.freeKnown)
      facts.availableBytes = c.freeBytes;
    facts.diskBytes = c.diskBytes;
    // The widget is connected, so a visible placement is the one connection fault this table uses.
    facts.placements = {{"w", "Main", c.visibleWidget}};
    facts.widgets = {{"w", widget("W", "https://w", healthyLink())}};
    // The length matters only while the row is still recording: a finished clip of 100 s gives no
    // warning.
    facts.rows = {{1, "w", false, false, c.recording, false, false, c.length}};
    facts.fault = c.fault;
    facts.dropped = c.dropped;
    facts.failed = c.failed;
    EXPECT_EQ(host::viewOf(facts, c.runtimeMessage).message, c.message) << c.what;
  }
}

// Four faults ask for the connection check: a visible widget, an audible one, a missing output and
// a duplicate. The last two cases show what must stay silent.
TEST(ViewModel, EachConnectionFaultOfAConnectedSourceWarnsAndNoneOfAnUnconnectedOne) {
  const std::string check = "Проверьте подключения перед эфиром. Нажмите «Проверка»";
  // One broken fact is enough here; the widget's tracks and monitoring stay as healthyLink left
  // them.
  LinkFacts audible = healthyLink();
  audible.widgetReroute = false;
  LinkFacts missing = healthyLink();
  missing.outputPlaced = false;
  LinkFacts quiet = healthyLink();  // no track and muted: shown, but no warning
  quiet.outputMixers = 0;
  quiet.outputMuted = true;
  const struct {
    const char* what;
    // The unconnected pair is visible and shares an address, yet gives no message. In the
    // "duplicate" case only "w" is connected, and that is enough to warn.
    std::vector<Placed> placements;
    std::map<std::string, WidgetFacts> widgets;
    std::string message = {};
  } cases[] = {
      {"visible widget",
       {{"w", "A", true}},
       {{"w", widget("W", "https://w", healthyLink())}},
       check},
      {"audible widget", {{"w", "A", false}}, {{"w", widget("W", "https://w", audible)}}, check},
      {"output missing", {{"w", "A", false}}, {{"w", widget("W", "https://w", missing)}}, check},
      {"duplicate",
       {{"w", "A", false}, {"v", "A", false}},
       {{"w", widget("W", "https://same", healthyLink())}, {"v", widget("V", "https://same")}},
       check},
      {"duplicates unconnected",
       {{"w", "A", true}, {"v", "A", true}},
       {{"w", widget("W", "https://same")}, {"v", widget("V", "https://same")}},
       ""},
      {"no track and muted", {{"w", "A", false}}, {{"w", widget("W", "https://w", quiet)}}, ""},
  };
  for (const auto& c : cases) {
    // No free space, rows or faults are set, so a message can only come from the connections.
    RunFacts facts;
    facts.placements = c.placements;
    facts.widgets = c.widgets;
    EXPECT_EQ(host::viewOf(facts, "").message, c.message) << c.what;
  }
}

}  // namespace
