#include "installer/setup/setup_logic.h"

#include <algorithm>

namespace setup {
namespace {

std::u16string lowered(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

}  // namespace

Mode classify(const std::vector<std::u16string>& arguments) {
  Mode mode;
  for (const std::u16string& argument : arguments) {
    const std::u16string name = lowered(argument);
    if (name == u"/quiet" || name == u"/s") {
      mode.quiet = true;
    } else if (name == u"/restore-scenes") {
      mode.restore = true;
    } else {
      mode.unrecognised = true;
    }
  }
  return mode;
}

std::string confirmation(const Mode& mode) {
  if (mode.restore)
    return "Закройте OBS Studio. Вернуть родные источники во всех коллекциях этого профиля "
           "Windows?";
  return "Закройте OBS Studio. Tallyvane установит очередь алертов для всех пользователей этого "
         "компьютера.\n\nПри обновлении сохранятся подключения и настройки. Продолжить?";
}

std::u16string installProperties(int productState) {
  return productState == kInstalledState
             ? u"REINSTALL=ALL REINSTALLMODE=vomus REBOOT=ReallySuppress"
             : u"ALLUSERS=1 REBOOT=ReallySuppress";
}

Report report(int result, const std::string& captured) {
  switch (result) {
    case 0:
      return {Report::Kind::Information, "Откройте OBS Studio и выберите «Сервис → Tallyvane»."};
    case 3010:
      return {Report::Kind::Information,
              "Перезагрузите Windows, откройте OBS Studio и выберите «Сервис → Tallyvane»."};
    case kUserCancelled:
      return {};
    default:
      break;
  }
  std::string text = captured;
  if (text.empty()) {
    switch (result) {
      case 5:
      case 740:
        text = "Для установки во все профили Windows нужны права администратора.";
        break;
      case 1618:
        text = "В Windows уже идёт другая установка. Завершите её и запустите файл ещё раз.";
        break;
      case 1638:
        text = "В системе установлена другая версия Tallyvane.";
        break;
      default:
        text = "Установка не завершена.";
        break;
    }
  }
  return {Report::Kind::Error, text + "\nКод Windows Installer: " + std::to_string(result)};
}

std::string usage() {
  return "Параметры: /quiet — без окон, /restore-scenes — вернуть родные источники текущего "
         "профиля.";
}

std::string packageNotWritten() {
  return "Не удалось подготовить пакет. Проверьте свободное место и доступ к временной папке "
         "Windows.";
}

}  // namespace setup
