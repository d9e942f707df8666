// Every text that the collection restore and the custom actions show to the user, in one place.
// A text that ends in ": " (and the folder-rights text) is followed by the full path of the file
// or folder concerned, in its native form.

#pragma once

namespace actions::text {

// Reading a collection file.
inline constexpr char kFileBusy[] = "Файл занят или недоступен: ";
inline constexpr char kNotPlainFile[] = "Ожидался обычный файл без ссылок: ";
inline constexpr char kSizeUnreadable[] = "Не удалось прочитать размер коллекции: ";
inline constexpr char kReadFailed[] = "Не удалось прочитать коллекцию: ";

// Scanning a collection folder.
inline constexpr char kListFailed[] = "Не удалось перечислить коллекции OBS: ";
inline constexpr char kListIncomplete[] = "Не удалось перечислить все коллекции OBS: ";
inline constexpr char kBackupNotPrepared[] = "Не удалось подготовить резервную копию.";
inline constexpr char kAmbiguous[] =
    "Не удалось однозначно восстановить коллекцию. Проверьте её в OBS и верните родные "
    "источники через Tallyvane: ";
inline constexpr char kOtherProfile[] =
    "В другом профиле Windows остались источники Tallyvane. Войдите в этот профиль, закройте "
    "OBS, запустите установщик с параметром /restore-scenes и повторите удаление. Папка: ";

// Writing and replacing collection files.
inline constexpr char kCreateWorkingCopy[] = "Не удалось создать рабочую копию коллекции: ";
inline constexpr char kWriteWorkingCopy[] = "Не удалось записать рабочую копию коллекции: ";
inline constexpr char kSaveWorkingCopy[] = "Не удалось сохранить рабочую копию коллекции: ";
inline constexpr char kCollectionChanged[] = "Коллекция изменилась. Закройте OBS и повторите: ";
inline constexpr char kSaveFailed[] =
    "Не удалось сохранить коллекцию. Исходные данные находятся в папке: ";

// Anything that is not one of the failures above.
inline constexpr char kRestoreFailed[] =
    "Не удалось восстановить коллекции. Файлы сохранены в папке OBS.";

// The caption of the interactive restore's boxes, and its success.
inline constexpr char kCaption[] = "Tallyvane";
inline constexpr char kRestoreDone[] =
    "Возврат завершён. Коллекции этого профиля готовы к работе в OBS.";

// Any installer entry point's failure that is not one of the texts here.
inline constexpr char kCheckFailed[] = "Не удалось проверить установку Tallyvane.";

// Whether OBS Studio runs anywhere on the machine.
inline constexpr char kProcessesUnavailable[] =
    "Windows не удалось проверить, закрыта ли OBS Studio.";
inline constexpr char kCloseObs[] = "Закройте OBS Studio во всех сеансах Windows и повторите.";
inline constexpr char kProcessesIncomplete[] = "Не удалось проверить процессы OBS Studio.";

// What Windows records: registry values, known folders, the installer's data.
inline constexpr char kRegistryUnreadable[] = "Не удалось прочитать запись Windows об установке.";
inline constexpr char kKnownFolderUnknown[] = "Windows не удалось определить системную папку.";
inline constexpr char kNoProfileSid[] =
    "Не удалось определить профиль Windows для возврата источников.";

// Folders held open while the work goes on below them.
inline constexpr char kNotAbsolute[] = "Не удалось проверить абсолютный путь.";
inline constexpr char kInvalidPath[] = "Недопустимый путь.";
inline constexpr char kFolderRights[] = "Проверьте права доступа к папке ";
inline constexpr char kNotPlainFolder[] = "Укажите обычную папку без ссылок: ";

// A folder on the way to the module that someone besides the system and the administrators
// owns or may change.
inline constexpr char kFolderOpenToUsers[] =
    "Папку могут изменить обычные пользователи. Исправьте её владельца и права доступа и "
    "повторите: ";

// The plugin's own folders and the module, made and locked by the package: the folder that
// Windows Installer installs into, a folder or file left unlocked, and anything in those folders
// that the package did not put there.
inline constexpr char kNoPluginFolder[] = "Не удалось определить папку модуля.";
inline constexpr char kNotLocked[] =
    "Папка или файл модуля не защищены от изменений. Проверьте владельца и права доступа и "
    "повторите: ";
inline constexpr char kForeignEntry[] =
    "В папке модуля найден посторонний файл. Сохраните его в другом месте и повторите: ";

// The installed module's checksum.
inline constexpr char kChecksumUnavailable[] = "Не удалось проверить контрольную сумму.";
inline constexpr char kModuleUnreadable[] = "Не удалось прочитать установленный модуль.";
inline constexpr char kModuleUnchecked[] = "Не удалось проверить установленный модуль.";
inline constexpr char kForeignModule[] =
    "В папке модуля найден файл с другой контрольной суммой. Сохраните его в другом месте и "
    "повторите: ";

// Other Windows profiles.
inline constexpr char kProfilesUnavailable[] = "Не удалось проверить профили Windows.";
inline constexpr char kProfilesIncomplete[] = "Не удалось перечислить профили Windows.";

// The profile being restored.
inline constexpr char kNoToken[] = "Не удалось определить профиль Windows.";
inline constexpr char kTokenUnchecked[] = "Не удалось проверить профиль Windows.";
inline constexpr char kOtherUser[] =
    "Удаление запущено из другого профиля. Сначала запустите установщик с параметром "
    "/restore-scenes из профиля стримера.";

}  // namespace actions::text
