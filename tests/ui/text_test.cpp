// The decimal numbers the window writes, and the fixed texts the Win32 shell takes from
// ui/model/texts.h.

#include "ui/model/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "ui/model/texts.h"

namespace {

// The explicit types select the signed or the unsigned conversion. The extremes are the risky
// inputs: the largest unsigned value needs 20 digits, and the smallest signed one has no positive
// counterpart in its own type, so negating it before writing the digits would overflow.
TEST(Decimal, PlainDigitsWithoutGrouping) {
  EXPECT_EQ(ui::decimal(std::uint64_t{0}), u"0");
  EXPECT_EQ(ui::decimal(std::uint64_t{4096}), u"4096");
  EXPECT_EQ(ui::decimal(std::numeric_limits<std::uint64_t>::max()), u"18446744073709551615");
  EXPECT_EQ(ui::decimal(std::int64_t{-1}), u"-1");
  EXPECT_EQ(ui::decimal(std::int64_t{1234567}), u"1234567");
  EXPECT_EQ(ui::decimal(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
}

TEST(Texts, TheShellsFixedTexts) {
  // The gap items are checked one by one because their order carries meaning: items 0 to 3 must
  // stand in the order of the 500, 1100, 2000 and 3000 ms that gapMsOfIndex returns.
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
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all the texts that differ.
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
