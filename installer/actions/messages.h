// Every text that the collection restore shows to the user, in one place. A text that ends in
// ": " is followed by the full path of the file or folder concerned, in its native form.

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

}  // namespace actions::text
