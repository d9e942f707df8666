// Every text that the plugin's runtime shows to the user, in one place.

#pragma once

namespace host::text {

inline constexpr char kModuleName[] = "Tallyvane";
inline constexpr char kModuleDescription[] = "Tallyvane — очередь донат-алертов для OBS";
inline constexpr char kModuleAuthor[] = "Orvellan";
inline constexpr char kLoadLogLine[] = "[Tallyvane] 0.4.0";
inline constexpr char kToolsMenuItem[] = "Tallyvane";
inline constexpr char kOutputTypeName[] = "Tallyvane";

inline constexpr char kCollectionInUse[] = "Эта коллекция уже открыта в другом экземпляре OBS";
inline constexpr char kQueueOpenFailed[] =
    "Открыть очередь не удалось. Проверьте доступ к папке Tallyvane";
inline constexpr char kQueueMoveFailed[] =
    "Не удалось перенести очередь. Верните прежнее имя коллекции и перезапустите OBS";
inline constexpr char kSettingsSaveFailed[] = "Не удалось сохранить настройки";

}  // namespace host::text
