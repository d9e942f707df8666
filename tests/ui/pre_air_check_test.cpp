// The pre-air check's text: the cache and free space, the view's message, each connected or
// duplicated source's state, and the closing reminder.

#include "ui/model/pre_air_check.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/model/text.h"

namespace {

using host::Source;
using host::View;

const std::u16string kConnectHint = u"\nПодключите виджеты во вкладке «Источники».";
const std::u16string kOthers = u"\nОстальные источники \u2014 в списке подключений.";
const std::u16string kClosing =
    u"\n\nЗапишите в OBS два тестовых алерта. Проверьте по записи картинку и обе озвучки.";

TEST(PreAirCheck, CacheAndFreeSpaceWhenKnown) {
  View view;
  view.cacheMiB = 12;
  view.freeMiB = 20480;
  view.freeKnown = true;
  EXPECT_EQ(
      ui::preAirCheckText(view),
      u"Кэш коллекции    12 из 4096 МиБ     Свободно    20480 МиБ\n" + kConnectHint + kClosing);
}

TEST(PreAirCheck, CacheAloneWhenFreeSpaceIsUnknown) {
  View view;
  view.cacheMiB = 4096;
  view.freeMiB = 999;
  EXPECT_EQ(ui::preAirCheckText(view),
            u"Кэш коллекции    4096 из 4096 МиБ\n" + kConnectHint + kClosing);
}

TEST(PreAirCheck, TheMessageOnItsOwnLine) {
  View view;
  view.message = "Кэш почти заполнен. Проверьте очередь и непрерывные виджеты";
  view.sources = {{.name = "Alerts", .connected = true, .onScene = true}};
  EXPECT_EQ(ui::preAirCheckText(view),
            u"Кэш коллекции    0 из 4096 МиБ\n"
            u"Кэш почти заполнен. Проверьте очередь и непрерывные виджеты\n"
            u"\nAlerts   \u00B7   на сцене" +
                kClosing);
}

TEST(PreAirCheck, EachSourcesCopiesOutputStateAndFlagsInOrder) {
  const struct {
    const char* what;
    Source source;
    std::u16string state;
  } cases[] = {
      {"on the scene", {.connected = true, .onScene = true}, u"на сцене"},
      {"output hidden", {.connected = true}, u"выход скрыт или в другой сцене"},
      {"output missing",
       {.connected = true, .outputMissing = true},
       u"выход удалён. Верните копию коллекции"},
      {"output missing before on the scene",
       {.connected = true, .onScene = true, .outputMissing = true},
       u"выход удалён. Верните копию коллекции"},
      {"a copy in OBS", {.duplicate = true}, u"две копии виджета. "},
      {"a connected copy",
       {.connected = true, .onScene = true, .duplicate = true},
       u"две копии виджета. на сцене"},
      {"widget visible",
       {.connected = true, .widgetVisible = true},
       u"выход скрыт или в другой сцене \u00B7 скройте оригинал"},
      {"widget audible",
       {.connected = true, .onScene = true, .widgetAudible = true},
       u"на сцене \u00B7 проверьте звук оригинала"},
      {"no audio track",
       {.connected = true, .onScene = true, .noAudioTrack = true},
       u"на сцене \u00B7 нет звуковой дорожки"},
      {"muted",
       {.connected = true, .onScene = true, .muted = true},
       u"на сцене \u00B7 звук выключен"},
      {"all four flags",
       {.connected = true,
        .onScene = true,
        .widgetVisible = true,
        .noAudioTrack = true,
        .muted = true,
        .widgetAudible = true},
       u"на сцене \u00B7 скройте оригинал \u00B7 проверьте звук оригинала \u00B7 нет звуковой "
       u"дорожки \u00B7 звук выключен"},
  };
  for (const auto& c : cases) {
    View view;
    view.sources = {c.source};
    view.sources[0].name = "Alerts";
    EXPECT_EQ(ui::preAirCheckText(view),
              u"Кэш коллекции    0 из 4096 МиБ\n\nAlerts   \u00B7   " + c.state + kClosing)
        << c.what;
  }
}

// Sources named 1, 2, ...; those at the even positions count (connected), the others are
// neither connected nor copies.
View numberedSources(int count) {
  View view;
  for (int i = 1; i <= count; ++i) {
    view.sources.push_back({.name = "Skipped " + std::to_string(i)});
    view.sources.push_back({.name = std::to_string(i), .connected = true});
  }
  return view;
}

std::u16string listedLines(int count) {
  std::u16string lines;
  for (int i = 1; i <= count; ++i) {
    const std::string name = std::to_string(i);
    lines += u'\n' + std::u16string(name.begin(), name.end()) +
             u"   \u00B7   выход скрыт или в другой сцене";
  }
  return lines;
}

TEST(PreAirCheck, TenCountedSourcesListedAndTheOthersMentioned) {
  const std::u16string header = u"Кэш коллекции    0 из 4096 МиБ\n";
  EXPECT_EQ(ui::preAirCheckText(numberedSources(1)), header + listedLines(1) + kClosing);
  EXPECT_EQ(ui::preAirCheckText(numberedSources(10)), header + listedLines(10) + kClosing);
  EXPECT_EQ(ui::preAirCheckText(numberedSources(11)),
            header + listedLines(10) + kOthers + kClosing);
  EXPECT_EQ(ui::preAirCheckText(numberedSources(0)), header + kConnectHint + kClosing);
}

TEST(PreAirCheck, NamesCutToTheirFirst42CodeUnits) {
  const std::u16string pair = u"\U0001F600";
  const struct {
    const char* what;
    std::u16string name;
    std::u16string shown;
  } cases[] = {
      {"50 Latin letters", std::u16string(50, u'a'), std::u16string(42, u'a')},
      {"50 Cyrillic letters", std::u16string(50, u'Ж'), std::u16string(42, u'Ж')},
      {"42 letters, whole", std::u16string(42, u'Ж'), std::u16string(42, u'Ж')},
      {"a pair across the cut", std::u16string(41, u'a') + pair + u"bc",
       std::u16string(41, u'a') + u"\xD83D"},
      {"a pair before the cut", std::u16string(40, u'a') + pair + u"bc",
       std::u16string(40, u'a') + pair},
  };
  for (const auto& c : cases) {
    View view;
    view.sources = {{.name = ui::narrow(c.name), .connected = true, .onScene = true}};
    EXPECT_EQ(ui::preAirCheckText(view),
              u"Кэш коллекции    0 из 4096 МиБ\n\n" + c.shown + u"   \u00B7   на сцене" + kClosing)
        << c.what;
  }
}

}  // namespace
