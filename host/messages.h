// Every text that the plugin's runtime shows to the user, in one place.

#pragma once

namespace host::text {

inline constexpr char kModuleName[] = "Tallyvane";
// With UTF-8 as the literal encoding a Cyrillic letter takes two bytes, so sizeof and strlen give
// bytes here, not characters.
inline constexpr char kModuleDescription[] = "Tallyvane — очередь донат-алертов для OBS";
inline constexpr char kModuleAuthor[] = "Orvellan";
// The version is part of the literal, so this line has to be edited whenever the version changes.
inline constexpr char kLoadLogLine[] = "[Tallyvane] 0.4.0";
inline constexpr char kToolsMenuItem[] = "Tallyvane";
inline constexpr char kOutputTypeName[] = "Tallyvane";

inline constexpr char kCollectionInUse[] = "Эта коллекция уже открыта в другом экземпляре OBS";
inline constexpr char kQueueOpenFailed[] =
    "Открыть очередь не удалось. Проверьте доступ к папке Tallyvane";
// The advice to restore the former collection name helps only while the queue is still stored
// under that name.
inline constexpr char kQueueMoveFailed[] =
    "Не удалось перенести очередь. Верните прежнее имя коллекции и перезапустите OBS";
inline constexpr char kSettingsSaveFailed[] = "Не удалось сохранить настройки";

inline constexpr char kChooseBrowserSource[] =
    "Откройте коллекцию сцен и выберите браузерный источник";
inline constexpr char kAlreadyConnected[] = "Источник уже подключён";
inline constexpr char kNotInScenes[] = "Источник отсутствует в сценах этой коллекции";
// Two literals make one message; the space at the end of the first is the only one between "в" and
// "другие".
inline constexpr char kTwoCopies[] =
    "В коллекции две независимые копии одного виджета. Оставьте один источник и добавьте его в "
    "другие сцены через «Добавить существующий»";
inline constexpr char kOutputNotCreated[] = "OBS не создал источник очереди";
// Tells the user that OBS is back in its earlier state, so it is true only after the placements
// already changed have been undone.
inline constexpr char kConnectRolledBack[] =
    "Не удалось подключить все размещения. OBS вернул исходное состояние";
// Ends in a space, so a name can be appended directly.
inline constexpr char kOutputNamePrefix[] = "Tallyvane · ";

// Returning a widget, and the commands on connected sources.
inline constexpr char kChooseConnected[] = "Выберите подключённый источник";
// Promises, like the next text, that the queue is kept: neither fits a path that has already
// dropped rows.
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
// Quotes the button «Проверка», so the wording has to follow the button's label.
inline constexpr char kCheckConnections[] =
    "Проверьте подключения перед эфиром. Нажмите «Проверка»";
// The 90 seconds are only text here; a different limit in the code that measures recordings needs
// a new text as well.
inline constexpr char kLongRecording[] =
    "Запись дольше 90 с. Проверьте фон и звук виджета между алертами";
inline constexpr char kCaptureDropped[] =
    "Пропуск при захвате. Уменьшите разрешение или число активных виджетов";
inline constexpr char kQueueStopped[] =
    "Очередь остановилась. Закройте OBS, проверьте свободное место и перезапустите программу";

}  // namespace host::text
