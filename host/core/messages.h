// Every text that the plugin's runtime shows to the user, in one place.

#pragma once

#include "tallyvane/version.h"

namespace host::text {

inline constexpr char kModuleName[] = "Tallyvane";
inline constexpr char kModuleDescription[] = "Tallyvane — очередь донат-алертов для OBS";
inline constexpr char kModuleAuthor[] = "Orvellan";
// The two adjacent literals are joined at compile time, so TALLYVANE_VERSION has to expand to a
// string literal; a bare number there would not compile.
inline constexpr char kLoadLogLine[] = "[Tallyvane] " TALLYVANE_VERSION;
inline constexpr char kToolsMenuItem[] = "Tallyvane";
inline constexpr char kOutputTypeName[] = "Tallyvane";

inline constexpr char kCollectionInUse[] = "Эта коллекция уже открыта в другом экземпляре OBS";
inline constexpr char kQueueOpenFailed[] =
    "Открыть очередь не удалось. Проверьте доступ к папке Tallyvane";
inline constexpr char kQueueMoveFailed[] =
    "Не удалось перенести очередь. Верните прежнее имя коллекции и перезапустите OBS";
inline constexpr char kSettingsSaveFailed[] = "Не удалось сохранить настройки";

// The status line.
inline constexpr char kWaitingForOutput[] = "Ждём выход Tallyvane на сцене. Проверьте «";
// Closes the quotation mark that kWaitingForOutput leaves open, so the two belong around one
// quoted text. Changing one half alone would unbalance the quotes.
inline constexpr char kWaitingPlacesIn[] = "» в ";
// Quotes the label of a tab, «Источники»; renaming the tab means changing this text too.
inline constexpr char kNoConnected[] =
    "Выберите источник во вкладке «Источники» или добавьте ссылку виджета.";
// The summary pieces carry their own spacing: this one ends in a space, ready for a number, and
// the later ones begin with the separator. Joined with 3 and 5 they read "Подключено источников —
// 3    ·    В очереди — 5    ·    Вручную".
inline constexpr char kSummaryConnected[] = "Подключено источников — ";
inline constexpr char kSummaryRows[] = "    ·    В очереди — ";
inline constexpr char kSummaryAutomatic[] = "    ·    Автоматически";
inline constexpr char kSummaryManual[] = "    ·    Вручную";

// Also the refusal of a remote Connect whose name or UUID matches no source of the view that has a
// UUID.
inline constexpr char kChooseBrowserSource[] =
    "Откройте коллекцию сцен и выберите браузерный источник";
inline constexpr char kAlreadyConnected[] = "Источник уже подключён";
inline constexpr char kNotInScenes[] = "Источник отсутствует в сценах этой коллекции";
// The first literal ends in a space because adjacent literals are joined with nothing between
// them.
inline constexpr char kTwoCopies[] =
    "В коллекции две независимые копии одного виджета. Оставьте один источник и добавьте его в "
    "другие сцены через «Добавить существующий»";
inline constexpr char kOutputNotCreated[] = "OBS не создал источник очереди";
inline constexpr char kConnectRolledBack[] =
    "Не удалось подключить все размещения. OBS вернул исходное состояние";
inline constexpr char kOutputNamePrefix[] = "Tallyvane · ";

// Returning a widget, and the commands on connected sources.
inline constexpr char kChooseConnected[] = "Выберите подключённый источник";
inline constexpr char kPlacementNotFound[] =
    "Не найдено исходное размещение. Проверьте копию коллекции. Очередь сохранена";
inline constexpr char kPairChanged[] =
    "Пара источников изменилась. Верните исходную сцену из копии. Очередь сохранена";

// A widget made from a link.
inline constexpr char kEnterName[] = "Введите название без ссылки, до 80 символов";
inline constexpr char kPasteFullLink[] = "Вставьте полную HTTPS-ссылку виджета для OBS";
inline constexpr char kCheckAddress[] =
    "Проверьте адрес виджета. Нужна HTTPS-ссылка без логина и пароля";
inline constexpr char kWidgetExists[] =
    "Такой виджет уже есть в коллекции. Выберите его в списке источников";
inline constexpr char kChooseScene[] = "Выберите сцену OBS";
inline constexpr char kBrowserMissing[] = "Компонент «Браузер» OBS недоступен";
inline constexpr char kNotAddedToScene[] = "Не удалось добавить виджет в сцену";

// The control window's message line.
inline constexpr char kWaitingForCollection[] = "Ожидание коллекции OBS";
inline constexpr char kLowDisk[] = "Мало места на диске. Освободите место перед эфиром";
inline constexpr char kCacheAlmostFull[] =
    "Кэш почти заполнен. Проверьте очередь и непрерывные виджеты";
inline constexpr char kCheckConnections[] =
    "Проверьте подключения перед эфиром. Нажмите «Проверка»";
inline constexpr char kLongRecording[] =
    "Запись дольше 90 с. Проверьте фон и звук виджета между алертами";
inline constexpr char kCaptureDropped[] =
    "Пропуск при захвате. Уменьшите разрешение или число активных виджетов";
inline constexpr char kQueueStopped[] =
    "Очередь остановилась. Закройте OBS, проверьте свободное место и перезапустите программу";

// Refusals of requests that reach the module through obs-websocket (remote_request.h). A field
// name is put between the two halves of a field text.
inline constexpr char kRemoteFieldMissing[] = "В запросе нет поля «";
// This text and the next two begin with the closing quotation mark because fieldText puts them
// right after kRemoteFieldPrefix and the field's name: "priority" gives "Поле «priority» должно
// быть true или false".
inline constexpr char kRemoteNeedsText[] = "» должно быть строкой";
inline constexpr char kRemoteNeedsBool[] = "» должно быть true или false";
inline constexpr char kRemoteNeedsRowId[] = "» должно быть номером записи очереди";
inline constexpr char kRemoteFieldPrefix[] = "Поле «";
// Closes the quotation mark of kRemoteFieldMissing, which has no words after the name: "В запросе
// нет поля «id»".
inline constexpr char kRemoteFieldEnd[] = "»";
// Answers a Connect request that has neither field as well as one that has both.
inline constexpr char kRemoteOneSource[] =
    "Укажите источник: sourceName или sourceUuid, одно из двух";
inline constexpr char kRemoteNoRow[] = "Такой записи в очереди нет";
// Next and RemoveWaiting send it about the row they name; Step, which names no row, sends it when
// the first row is playing.
inline constexpr char kRemoteRowPlaying[] = "Эта запись уже играет";
inline constexpr char kRemoteRowNotPlaying[] = "Эта запись сейчас не играет";
// Refuses Next on an interrupted row: Recover has to come first.
inline constexpr char kRemoteRowInterrupted[] = "Прерванную запись сначала верните в очередь";
inline constexpr char kRemoteRowNotInterrupted[] = "Эта запись не прервана";
// Refuses Step alone; the other requests are decided without regard to the automatic mode.
inline constexpr char kRemoteAutomaticOn[] =
    "Ручной запуск доступен, когда автоматический показ выключен";
// Step needs a row whose next flag is set, so an empty queue and a queue without such a row both
// end here.
inline constexpr char kRemoteNothingToStart[] = "В очереди нет записи для запуска";
// The numbers are typed out, while the check compares with vane::kGapChoicesMs: a change to that
// list has to be repeated here.
inline constexpr char kRemoteGapValues[] = "Пауза между алертами: 500, 1100, 2000 или 3000 мс";
inline constexpr char kRemoteNoAnswer[] = "OBS не ответил вовремя. Повторите запрос";
inline constexpr char kRemoteClosing[] = "OBS закрывается";
// The name of a widget made from a link when the request names none.
inline constexpr char kRemoteDefaultWidgetName[] = "Донаты";

}  // namespace host::text
