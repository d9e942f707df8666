// The installer program's decisions: its command line, the install properties, and what it
// says after Windows Installer returned.

#include "installer/setup/setup_logic.h"

#include <gtest/gtest.h>

namespace {

// Checks three decisions as plain input and output: setup::classify turns arguments into a mode,
// setup::installProperties turns a product state into a property string, and setup::report turns a
// result code and captured text into a message. The tests share no state and can run in any order.
// Expected strings are compared whole, so a change of wording, spacing or property order in the
// installer needs the same change here.
TEST(SetupCommandLine, ClassifiesEveryArgumentCaseInsensitivelyInAnyOrder) {
  const struct {
    std::vector<std::u16string> arguments;
    // The flags are independent: an unknown argument sets unrecognised without clearing the
    // others, so "/quiet" with "/help" expects both quiet and unrecognised. Matching is by whole
    // argument: "/quiet " with a trailing space and the empty string both count as unrecognised.
    bool quiet, restore, unrecognised;
  } cases[] = {
      {{}, false, false, false},
      {{u"/quiet"}, true, false, false},
      {{u"/QUIET"}, true, false, false},
      {{u"/S"}, true, false, false},
      {{u"/s"}, true, false, false},
      {{u"/restore-scenes"}, false, true, false},
      {{u"/Restore-Scenes", u"/quiet"}, true, true, false},
      {{u"/quiet", u"/quiet", u"/S"}, true, false, false},
      {{u"/quiet", u"/help"}, true, false, true},
      {{u"/restore-scenes", u"/S", u"extra"}, true, true, true},
      {{u"quiet"}, false, false, true},
      {{u"/quiet "}, false, false, true},
      {{u""}, false, false, true},
  };
  for (const auto& c : cases) {
    const setup::Mode mode = setup::classify(c.arguments);
    EXPECT_EQ(mode.quiet, c.quiet);
    EXPECT_EQ(mode.restore, c.restore);
    EXPECT_EQ(mode.unrecognised, c.unrecognised);
  }
}

TEST(SetupInstall, ReinstallsOnlyTheInstalledProduct) {
  EXPECT_EQ(setup::installProperties(5),
            u"REINSTALL=ALL REINSTALLMODE=vomus REBOOT=ReallySuppress");
  // The values on both sides of 5 and a negative one must all get the first-install properties,
  // without REINSTALL. The streamed state names the failing value.
  for (int state : {-1, 1, 2, 3, 4, 6})
    EXPECT_EQ(setup::installProperties(state), u"ALLUSERS=1 REBOOT=ReallySuppress") << state;
}

TEST(SetupReport, EachResultAndTheCapturedErrorText) {
  using Kind = setup::Report::Kind;
  // Captured text replaces the standard sentence of an error, and the code line still follows it:
  // 1638 with its own message keeps "1638" at the end. Result 0 ignores captured text, and 1602
  // expects no message at all.
  const struct {
    int result;
    const char* captured;
    Kind kind;
    const char* text;
  } cases[] = {
      {0, "", Kind::Information, "Откройте OBS Studio и выберите «Сервис → Tallyvane»."},
      {0, "ignored", Kind::Information, "Откройте OBS Studio и выберите «Сервис → Tallyvane»."},
      {3010, "", Kind::Information,
       "Перезагрузите Windows, откройте OBS Studio и выберите «Сервис → Tallyvane»."},
      {1602, "", Kind::None, ""},
      {1603, "Закройте OBS Studio во всех сеансах Windows и повторите.", Kind::Error,
       "Закройте OBS Studio во всех сеансах Windows и повторите.\nКод Windows Installer: 1603"},
      {1603, "", Kind::Error, "Установка не завершена.\nКод Windows Installer: 1603"},
      {5, "", Kind::Error,
       "Для установки во все профили Windows нужны права администратора.\nКод Windows "
       "Installer: 5"},
      {740, "", Kind::Error,
       "Для установки во все профили Windows нужны права администратора.\nКод Windows "
       "Installer: 740"},
      {1618, "", Kind::Error,
       "В Windows уже идёт другая установка. Завершите её и запустите файл ещё раз.\nКод Windows "
       "Installer: 1618"},
      {1638, "", Kind::Error,
       "В системе установлена другая версия Tallyvane.\nКод Windows Installer: 1638"},
      {1638, "Своё сообщение", Kind::Error, "Своё сообщение\nКод Windows Installer: 1638"},
  };
  for (const auto& c : cases) {
    const setup::Report report = setup::report(c.result, c.captured);
    EXPECT_EQ(report.kind, c.kind) << c.result;
    EXPECT_EQ(report.text, c.text) << c.result;
  }
}

}  // namespace
