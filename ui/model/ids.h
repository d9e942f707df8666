// The control window's control ids, which are also their command ids, in creation order (the
// controls' z-order), and its other numbers.

#pragma once

namespace ui::id {

inline constexpr int kCheck = 105;        // "Проверка"
inline constexpr int kGapLabel = 106;     // label of the gap box
inline constexpr int kGapBox = 107;       // drop-down list of the four gaps
inline constexpr int kRemove = 108;       // "Убрать…"
inline constexpr int kQueueTab = 101;     // tab switch "Очередь"
inline constexpr int kSourcesTab = 102;   // tab switch "Источники"
inline constexpr int kHeading = 103;      // heading, in the heading font
inline constexpr int kHint = 104;         // hint line
inline constexpr int kQueueList = 109;    // queue rows
inline constexpr int kAutomatic = 110;    // automatic-mode check box
inline constexpr int kStart = 111;        // "Запустить" / "Отменить пуск"
inline constexpr int kSkip = 112;         // "Пропустить"
inline constexpr int kNext = 113;         // "Следующим"
inline constexpr int kPutBack = 114;      // "В очередь"
inline constexpr int kSourceList = 115;   // browser sources
inline constexpr int kConnect = 116;      // "Подключить"
inline constexpr int kReturn = 117;       // "Вернуть в OBS"
inline constexpr int kPriority = 118;     // priority switch
inline constexpr int kLinkHeading = 119;  // "Новый виджет по ссылке"
inline constexpr int kNameLabel = 120;    // "Название"
inline constexpr int kNameField = 121;    // at most 80 characters
inline constexpr int kLinkLabel = 122;    // "Ссылка OBS"
inline constexpr int kLinkField = 123;    // at most host::kLinkMaxUnits UTF-16 units, masked
inline constexpr int kSceneLabel = 124;   // "Сцена"
inline constexpr int kSceneBox = 125;     // drop-down list of the collection's scenes
inline constexpr int kAdd = 126;          // "Добавить в очередь"
inline constexpr int kStatus = 127;       // status line

inline constexpr int kTimer = 1;  // the refresh timer
inline constexpr int kTimerPeriodMs = 900;
inline constexpr unsigned kTrayIcon = 1;                // the tray icon's uID
inline constexpr unsigned kTrayCallback = 0x8000 + 45;  // WM_APP + 45
inline constexpr int kMenuOpen = 1;                     // tray menu: open the window
inline constexpr int kMenuAutomatic = 2;                // tray menu: switch automatic showing

inline constexpr int kNameLimit = 80;  // the link field's is host::kLinkMaxUnits

}  // namespace ui::id
