// UTF-8 <-> UTF-16 as the window converts, the decimal numbers it writes, and the fixed texts
// the Win32 shell takes from ui/model/texts.h.

#include "ui/model/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "ui/model/texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace std::string_literals;

struct WidenCase {
  const char* what;
  std::string utf8;
  std::u16string utf16;
  bool againstWine;  // Wine converts it as Windows does
};

// Every maximal subpart of an ill-formed sequence becomes one U+FFFD: a lead byte with the
// continuation bytes that may follow it, cut short, counts as one; a byte that can start
// nothing (continuation, C0, C1, F5 to FF) counts alone.
const WidenCase kWidenCases[] = {
    {"empty", "", u"", true},
    {"ASCII", "Alerts 42", u"Alerts 42", true},
    {"an inner NUL", "a\0b"s, u"a\0b"s, true},
    {"Cyrillic, two bytes each", "Донаты", u"Донаты", true},
    {"middle dot and arrows", "·↑↓—…", u"\u00B7\u2191\u2193\u2014\u2026", true},
    {"U+FFFF", "\xEF\xBF\xBF", u"\uFFFF", true},
    {"four bytes become a pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"a lone continuation byte", "a\x80z", u"a\uFFFDz", true},
    {"bytes that start nothing", "\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD", true},
    {"a lead followed by ASCII",
     "\xD0"
     "A",
     u"\uFFFD"
     "A",
     true},
    {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD", true},
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
    {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"cut short at the end", "ab\xE2\x82", u"ab\uFFFD", true},
    {"four bytes cut short at the end", "\xF0\x9F\x98", u"\uFFFD", true},
    {"cut short before ASCII",
     "\xE2\x82"
     "A",
     u"\uFFFD"
     "A",
     true},
    {"cut short before ASCII at the end",
     "\xF0"
     "A",
     u"\uFFFD"
     "A",
     false},
    {"cut short before a whole sequence", "\xE2\x82\xE2\x82\xAC", u"\uFFFD\u20AC", true},
};

struct NarrowCase {
  const char* what;
  std::u16string utf16;
  std::string utf8;
};

const NarrowCase kNarrowCases[] = {
    {"empty", u"", ""},
    {"ASCII with an inner NUL", u"a\0b"s, "a\0b"s},
    {"Cyrillic", u"Очередь", "Очередь"},
    {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF"},
    {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"a lone high surrogate", u"a\xD83Dz", "a\xEF\xBF\xBDz"},
    {"a high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
    {"a lone low surrogate", u"\xDE00", "\xEF\xBF\xBD"},
    {"a pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"two highs and a low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
};

TEST(Widen, ReplacesEachMaximalIllFormedSubpart) {
  for (const WidenCase& c : kWidenCases)
    EXPECT_EQ(ui::widen(c.utf8), c.utf16) << c.what;
}

TEST(Narrow, ReplacesEachUnpairedSurrogate) {
  for (const NarrowCase& c : kNarrowCases)
    EXPECT_EQ(ui::narrow(c.utf16), c.utf8) << c.what;
}

TEST(Narrow, WidenGivesBackWhatNarrowWrote) {
  for (const WidenCase& c : kWidenCases) {
    if (c.utf16.find(u'\uFFFD') == std::u16string::npos) {
      EXPECT_EQ(ui::widen(ui::narrow(c.utf16)), c.utf16) << c.what;
    }
  }
}

#ifdef _WIN32
std::u16string windowsWiden(const std::string& utf8) {
  const int length = static_cast<int>(utf8.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  if (units > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), units);
  return {out.begin(), out.end()};
}

std::string windowsNarrow(const std::u16string& utf16) {
  const std::wstring wide(utf16.begin(), utf16.end());
  const int length = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The system's own conversion, on the rows where Wine decodes as Windows does. Wine takes a
// lead byte and its first continuation byte together even when that pair can begin no
// character (E0 80, ED A0, F4 90), and a sequence cut short near the input's end swallows the
// bytes after it ("F0 41" gives one U+FFFD, the letter lost); Windows gives one U+FFFD per
// maximal subpart, as ui::widen does, so those rows are left out here.
TEST(Widen, AgreesWithMultiByteToWideChar) {
  for (const WidenCase& c : kWidenCases) {
    if (c.againstWine) {
      EXPECT_EQ(ui::widen(c.utf8), windowsWiden(c.utf8)) << c.what;
    }
  }
}

TEST(Narrow, AgreesWithWideCharToMultiByte) {
  for (const NarrowCase& c : kNarrowCases)
    EXPECT_EQ(ui::narrow(c.utf16), windowsNarrow(c.utf16)) << c.what;
}
#endif

TEST(Decimal, PlainDigitsWithoutGrouping) {
  EXPECT_EQ(ui::decimal(std::uint64_t{0}), u"0");
  EXPECT_EQ(ui::decimal(std::uint64_t{4096}), u"4096");
  EXPECT_EQ(ui::decimal(std::numeric_limits<std::uint64_t>::max()), u"18446744073709551615");
  EXPECT_EQ(ui::decimal(std::int64_t{-1}), u"-1");
  EXPECT_EQ(ui::decimal(std::int64_t{1234567}), u"1234567");
  EXPECT_EQ(ui::decimal(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
}

TEST(Texts, TheShellsFixedTexts) {
  const struct {
    std::u16string_view actual, expected;
  } cases[] = {
      {ui::text::kWindowClass, u"TallyvaneControl040"},
      {ui::text::kWindowTitle, u"Tallyvane 0.4.0"},
      {ui::text::kTrayTip, u"Tallyvane \u00B7 Очередь донатов"},
      {ui::text::kMessageCaption, u"Tallyvane"},
      {ui::text::kCheckButton, u"Проверка"},
      {ui::text::kGapLabel, u"Тишина между записями"},
      {ui::text::kRemoveButton, u"Убрать\u2026"},
      {ui::text::kQueueTab, u"Очередь"},
      {ui::text::kSourcesTab, u"Источники"},
      {ui::text::kAutomaticBox, u"Проигрывать автоматически"},
      {ui::text::kStart, u"Запустить"},
      {ui::text::kCancelStart, u"Отменить пуск"},
      {ui::text::kSkip, u"Пропустить"},
      {ui::text::kPlayNext, u"Следующим"},
      {ui::text::kPutBack, u"В очередь"},
      {ui::text::kConnect, u"Подключить"},
      {ui::text::kReturn, u"Вернуть в OBS"},
      {ui::text::kRaisePriority, u"Повысить приоритет"},
      {ui::text::kPriorityRaised, u"Приоритет повышен \u2193"},
      {ui::text::kRaisePriorityArrow, u"Повысить приоритет \u2191"},
      {ui::text::kLinkFormHeading, u"Новый виджет по ссылке"},
      {ui::text::kNameLabel, u"Название"},
      {ui::text::kLinkLabel, u"Ссылка OBS"},
      {ui::text::kSceneLabel, u"Сцена"},
      {ui::text::kAddButton, u"Добавить в очередь"},
      {ui::text::kGapItems[0], u"0,5 с"},
      {ui::text::kGapItems[1], u"1,1 с"},
      {ui::text::kGapItems[2], u"2 с"},
      {ui::text::kGapItems[3], u"3 с"},
      {ui::text::kRemoveQuestion,
       u"Удалить выбранную запись из очереди? Это действие нельзя отменить."},
      {ui::text::kReturnCaption, u"Вернуть в OBS"},
      {ui::text::kReturnQuestion,
       u"Вернуть исходные размещения в OBS и убрать ожидающие алерты этого источника? Виджет, "
       u"добавленный по ссылке через Tallyvane, будет удалён из сцены."},
      {ui::text::kCheckCaption, u"Tallyvane \u00B7 Проверка перед эфиром"},
      {ui::text::kTrayOpen, u"Открыть Tallyvane"},
      {ui::text::kTrayPause, u"Пауза после текущего"},
      {ui::text::kTrayAutomatic, u"Включить автопоказ"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
