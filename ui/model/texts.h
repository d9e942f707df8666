// Every fixed text of the control window, in UTF-16 as its controls take them. The runtime's
// own messages (host/core/messages.h) reach the window in UTF-8 through the view and are converted
// there.

#pragma once

#include "tallyvane/version.h"

namespace ui::text {

// The window, its class and its tray icon.
// The class name carries the version's parts: "TallyvaneControl040" for 0.4.0.
inline constexpr char16_t kWindowClass[] = u"TallyvaneControl" TALLYVANE_VERSION_DIGITS_U16;
inline constexpr char16_t kWindowTitle[] = u"Tallyvane " TALLYVANE_VERSION_U16;
inline constexpr char16_t kTrayTip[] = u"Tallyvane · Очередь донатов";
inline constexpr char16_t kMessageCaption[] = u"Tallyvane";
// A command that failed unexpectedly; the window goes on working.
inline constexpr char16_t kCommandFailed[] =
    u"Не удалось выполнить команду. Попробуйте ещё раз или перезапустите OBS";
inline constexpr char16_t kSettingsSaveFailed[] = u"Не удалось сохранить настройки";
inline constexpr char16_t kFontFace[] = u"Segoe UI";
inline constexpr char16_t kTaskbarCreated[] = u"TaskbarCreated";

// The controls' texts at creation, in creation order.
inline constexpr char16_t kCheckButton[] = u"Проверка";
inline constexpr char16_t kGapLabel[] = u"Тишина между записями";
inline constexpr char16_t kRemoveButton[] = u"Убрать…";
inline constexpr char16_t kQueueTab[] = u"Очередь";
inline constexpr char16_t kSourcesTab[] = u"Источники";
inline constexpr char16_t kAutomaticBox[] = u"Проигрывать автоматически";
inline constexpr char16_t kStart[] = u"Запустить";
inline constexpr char16_t kSkip[] = u"Пропустить";
inline constexpr char16_t kPlayNext[] = u"Следующим";
inline constexpr char16_t kPutBack[] = u"В очередь";
inline constexpr char16_t kConnect[] = u"Подключить";
inline constexpr char16_t kReturn[] = u"Вернуть в OBS";
inline constexpr char16_t kRaisePriority[] = u"Повысить приоритет";
inline constexpr char16_t kLinkFormHeading[] = u"Новый виджет по ссылке";
inline constexpr char16_t kNameLabel[] = u"Название";
inline constexpr char16_t kLinkLabel[] = u"Ссылка OBS";
inline constexpr char16_t kSceneLabel[] = u"Сцена";
inline constexpr char16_t kAddButton[] = u"Добавить в очередь";

// The gap box's items, by index: one per gap of vane::kGapChoicesMs, in its order.
inline constexpr const char16_t* kGapItems[4] = {u"0,5 с", u"1,1 с", u"2 с", u"3 с"};

// Button texts the refresh sets.
inline constexpr char16_t kCancelStart[] = u"Отменить пуск";
inline constexpr char16_t kPriorityRaised[] = u"Приоритет повышен ↓";
inline constexpr char16_t kRaisePriorityArrow[] = u"Повысить приоритет ↑";

// Questions and the pre-air check's caption.
inline constexpr char16_t kRemoveQuestion[] =
    u"Удалить выбранную запись из очереди? Это действие нельзя отменить.";
inline constexpr char16_t kReturnCaption[] = u"Вернуть в OBS";
inline constexpr char16_t kReturnQuestion[] =
    u"Вернуть исходные размещения в OBS и убрать ожидающие алерты этого источника? Виджет, "
    u"добавленный по ссылке через Tallyvane, будет удалён из сцены.";
inline constexpr char16_t kCheckCaption[] = u"Tallyvane · Проверка перед эфиром";

// The tray menu.
inline constexpr char16_t kTrayOpen[] = u"Открыть Tallyvane";
inline constexpr char16_t kTrayPause[] = u"Пауза после текущего";
inline constexpr char16_t kTrayAutomatic[] = u"Включить автопоказ";

// Heading and hint of each tab.
inline constexpr char16_t kQueueHeading[] = u"Очередь донатов";
inline constexpr char16_t kSourcesHeading[] = u"Источники алертов";
inline constexpr char16_t kQueueHint[] =
    u"В эфире звучит один алерт. Если его источник скрыт в текущей сцене, очередь дождётся "
    u"возвращения.";
inline constexpr char16_t kSourcesHint[] =
    u"Выберите браузерный источник из коллекции OBS. Подключатся все сцены, где он "
    u"используется.";

// Source lines: badge + name + separator + places + priority mark. Every badge ends in three
// spaces.
inline constexpr char16_t kBadgeDuplicate[] = u"Дубль   ";
inline constexpr char16_t kBadgeInObs[] = u"В OBS   ";
inline constexpr char16_t kBadgeCheck[] = u"Проверить   ";
inline constexpr char16_t kBadgeOnScene[] = u"На сцене   ";
inline constexpr char16_t kBadgeHidden[] = u"Скрыт   ";
inline constexpr char16_t kSeparator[] = u"   ·   ";
inline constexpr char16_t kPriorityMark[] = u"   ↑";

// Queue lines: time + gap + status + separator + source + recording mark + separator +
// seconds + unit.
inline constexpr char16_t kTimeGap[] = u"   ";
inline constexpr char16_t kStatusPlaying[] = u"Показ";
inline constexpr char16_t kStatusInterrupted[] = u"Прерван";
inline constexpr char16_t kStatusArmed[] = u"Ждёт сцену";
inline constexpr char16_t kStatusNext[] = u"Следующий";
inline constexpr char16_t kStatusWaiting[] = u"Ожидает";
inline constexpr char16_t kSourceOffScene[] = u"Источник вне сцены";
inline constexpr char16_t kRecordingMark[] = u"   ·   Запись";
inline constexpr char16_t kSecondsUnit[] = u" с";

// The pre-air check.
inline constexpr char16_t kCheckCache[] = u"Кэш коллекции    ";
inline constexpr char16_t kCheckCacheOf[] = u" из 4096 МиБ";
inline constexpr char16_t kCheckFree[] = u"     Свободно    ";
inline constexpr char16_t kCheckMiB[] = u" МиБ";
inline constexpr char16_t kCheckDuplicate[] = u"две копии виджета. ";
inline constexpr char16_t kCheckOutputDeleted[] = u"выход удалён. Верните копию коллекции";
inline constexpr char16_t kCheckOnScene[] = u"на сцене";
inline constexpr char16_t kCheckOutputHidden[] = u"выход скрыт или в другой сцене";
inline constexpr char16_t kCheckHideWidget[] = u" · скройте оригинал";
inline constexpr char16_t kCheckWidgetSound[] = u" · проверьте звук оригинала";
inline constexpr char16_t kCheckNoTrack[] = u" · нет звуковой дорожки";
inline constexpr char16_t kCheckMuted[] = u" · звук выключен";
inline constexpr char16_t kCheckConnectHint[] = u"Подключите виджеты во вкладке «Источники».";
inline constexpr char16_t kCheckOthers[] = u"Остальные источники — в списке подключений.";
inline constexpr char16_t kCheckClosing[] =
    u"Запишите в OBS два тестовых алерта. Проверьте по записи картинку и обе озвучки.";

}  // namespace ui::text
