// The shipped tallyvane.dll in a real libobs 30.2.3 built for Windows, run by Wine: opened with
// obs_open_module + obs_init_module from this program's libobs as OBS on Windows opens it, then
// driven as a streamer drives it, through OBS's frontend (our stand-in) and the module's own
// control window (real Win32 messages). The module is the stripped deliverable, with no probe:
// everything a case checks is what libobs, the window, the program output and the files on
// disk show.
//
// Each case runs in a process of its own (the module keeps process-wide state from its load to
// OBS's exit). The data folder is the Wine user's own, under LocalAppData, as on Windows: every
// case starts and ends without it, and the cases run one at a time.

#include <gtest/gtest.h>
#include <obs-module.h>
#include <util/platform.h>

// clang-format off
#include <windows.h>
// clang-format on
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/collection_key.h"
#include "platform/utf16.h"
#include "testhost/alert_scene.h"
#include "testhost/child.h"
#include "testhost/frontend.h"
#include "testhost/obs_host.h"
#include "testhost/program_judgement.h"
#include "testhost/program_recorder.h"
#include "testhost/widget_source.h"
#include "tests/ui/window_driver.h"
#include "ui/model/ids.h"
#include "ui/model/texts.h"

namespace {

namespace fs = std::filesystem;
using namespace tvtest;
namespace id = ui::id;

const char kInUse[] = "Эта коллекция уже открыта в другом экземпляре OBS";

// The user's LocalAppData known folder, asked of Windows by the test itself.
fs::path localAppData() {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)))
    throw std::runtime_error("no LocalAppData folder");
  const fs::path folder(path);
  CoTaskMemFree(path);
  return folder;
}

fs::path dataFolder() {
  return localAppData() / "Tallyvane";
}

fs::path queueFolder(const std::string& collection) {
  return dataFolder() / "queue" / host::collectionKey(collection);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Settings of a later start: a short gap, automatic showing, the window not shown by itself.
void writeQuickSettings() {
  writeFile(dataFolder() / "settings.ini", "gap_ms=500\r\nautomatic=1\r\nfirst=0\r\n");
}

// Whether some handle, of this process or another, holds `path` open without sharing (the
// module's lock).
bool lockedOpen(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::vector<fs::path> clipFiles(const std::string& collection) {
  std::vector<fs::path> clips;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(queueFolder(collection), error))
    if (entry.path().extension() == ".tvq")
      clips.push_back(entry.path());
  return clips;
}

// OBS on Windows with the shipped module: a fresh frontend, the scripted widget's source type,
// then the module opened and initialised, and every module's post-load step, as OBS runs them.
class Obs {
 public:
  Obs() : frontend_(&Frontend::install(ObsHost::scratch() / "config")) {
    registerWidgetSource();
    module_ = ObsHost::loadPlugin();
    obs_post_load_modules();
  }

  Frontend& frontend() { return *frontend_; }
  obs_module_t* module() const { return module_; }

  // The control window through OBS's Tools menu, as a user opens it.
  void openWindow() {
    ASSERT_TRUE(frontend_->chooseTool("Tallyvane"));
    ObsHost::pump(50);
    ASSERT_NE(uitest::mainWindow(), nullptr);
  }

  // Connects `widget` as a user does: the window's sources tab, the widget's line, "Подключить".
  // Empty on success, otherwise the text of the box that answered.
  std::string connect(obs_source_t* widget) {
    openWindow();
    uitest::click(id::kSourcesTab);
    ObsHost::pump(50);
    const std::u16string name = platform::toUtf16(obs_source_get_name(widget));
    const auto lines = uitest::listLines(id::kSourceList);
    int index = -1;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(name) != std::u16string::npos)
        index = static_cast<int>(i);
    if (index < 0)
      return "the window lists no source " + std::string(obs_source_get_name(widget));
    uitest::selectItem(id::kSourceList, index);
    uitest::Dialogs boxes;
    uitest::click(id::kConnect);
    ObsHost::pump(50);
    uitest::click(id::kQueueTab);
    if (boxes.shown().empty())
      return "";
    return platform::toUtf8(boxes.shown().front().text);
  }

  ConnectWidget connector() {
    return [this](obs_source_t* widget) { return connect(widget); };
  }

 private:
  Frontend* frontend_;
  obs_module_t* module_ = nullptr;
};

std::vector<std::u16string> queueLines() {
  return uitest::listLines(id::kQueueList);
}

bool contains(const std::u16string& text, const std::u16string& part) {
  return text.find(part) != std::u16string::npos;
}

// A case starts and ends with no data folder of the module's.
class WindowsModule : public testing::Test {
 protected:
  void SetUp() override { fs::remove_all(dataFolder()); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dataFolder(), ignored);
  }
};

TEST_F(WindowsModule, LoadsRegistersItsHooksAndOpensItsDataFolderAtTheFirstStart) {
  ObsHost::clearLog();
  Obs obs;

  // Exactly one line of the module's, at LOG_INFO, passed as the format itself.
  const std::vector<LogLine> lines = ObsHost::pluginLoadLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LOG_INFO);
  EXPECT_EQ(lines[0].format, "[Tallyvane] " TALLYVANE_TEST_VERSION);
  EXPECT_STREQ(obs_get_module_name(obs.module()), "Tallyvane");
  EXPECT_STREQ(obs_source_get_display_name("tallyvane_output"), "Tallyvane");
  EXPECT_EQ(obs_get_source_output_flags("tallyvane_output"), 0x800Bu);
  EXPECT_EQ(obs.frontend().toolsMenu(), std::vector<std::string>{"Tallyvane"});
  // Loading writes nothing and makes no window.
  EXPECT_FALSE(fs::exists(dataFolder()));
  EXPECT_EQ(uitest::mainWindow(), nullptr);

  // OBS's first start with the module: the session opens in the user's LocalAppData, the
  // window is created and shown, and the settings are saved in Windows's line ends.
  obs.frontend().startUp("Untitled");
  EXPECT_EQ(dataFolder().parent_path().filename(), "Local");
  EXPECT_EQ(dataFolder().parent_path().parent_path().filename(), "AppData");
  EXPECT_TRUE(lockedOpen(queueFolder("Untitled") / "session.lock"));
  EXPECT_EQ(readFile(dataFolder() / "settings.ini"), "gap_ms=1100\r\nautomatic=1\r\nfirst=0\r\n");
  ASSERT_NE(uitest::mainWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(uitest::mainWindow()));
  EXPECT_EQ(uitest::textOf(uitest::mainWindow()), ui::text::kWindowTitle);

  // OBS's exit closes the window and the session; the shutdown that follows unloads the
  // module, and the test host then checks libobs's count of allocations and its log.
  obs.frontend().exit();
  EXPECT_EQ(uitest::mainWindow(), nullptr);
  for (const LogLine& line : ObsHost::log())
    EXPECT_GT(line.level, LOG_WARNING) << line.text;
}

// --- A second OBS process on the same collection ----------------------------------------------

// The other OBS: opens the collection Alerts, says so, and holds it until told to let go, then
// exits as a user closes it.
const RegisterChild holdUntilReleased("hold-until-released", [] {
  Obs obs;
  obs.frontend().startUp("Alerts");
  writeFile(ObsHost::scratch() / "holding", "yes");
  if (!eventually([] { return fs::exists(ObsHost::scratch() / "release"); }, 120))
    return 3;
  return 0;
});

// The other OBS: opens the collection Alerts, says so, and waits to be killed.
const RegisterChild holdUntilKilled("hold-until-killed", [] {
  Obs obs;
  obs.frontend().startUp("Alerts");
  writeFile(ObsHost::scratch() / "holding", "yes");
  ObsHost::pump(120000);
  return 4;
});

// The status line of the window, once it shows `text` (or after the wait, whatever it shows).
std::u16string statusOnce(const std::u16string& text) {
  std::u16string shown;
  eventually([&] { return (shown = uitest::textOf(id::kStatus)) == text; }, 10);
  return shown;
}

// Starts the other OBS as child scenario `scenario` and waits until it holds Alerts.
std::unique_ptr<ChildProcess> startHolder(const char* scenario) {
  writeQuickSettings();
  auto holder = startChild(scenario);
  EXPECT_TRUE(eventually([] { return fs::exists(ObsHost::scratch() / "holding"); }, 90));
  EXPECT_TRUE(lockedOpen(queueFolder("Alerts") / "session.lock"));
  return holder;
}

// Starts this OBS on Alerts while another holds it: the window says the collection is in use.
void startRefused(Obs& obs) {
  obs.frontend().startUp("Alerts");
  obs.openWindow();
  EXPECT_EQ(statusOnce(platform::toUtf16(kInUse)), platform::toUtf16(kInUse));
}

TEST_F(WindowsModule, TheLockRefusesASecondProcessAndIsFreedWhenItsHolderExits) {
  const auto holder = startHolder("hold-until-released");
  ASSERT_FALSE(HasFailure());
  Obs obs;
  startRefused(obs);

  // The holder exits as OBS does; switching collections then opens the queue here.
  writeFile(ObsHost::scratch() / "release", "yes");
  EXPECT_EQ(holder->wait(), 0);
  obs.frontend().switchCollection("Other");
  obs.frontend().switchCollection("Alerts");
  EXPECT_TRUE(
      eventually([] { return uitest::textOf(id::kStatus) != platform::toUtf16(kInUse); }, 10));
  EXPECT_TRUE(lockedOpen(queueFolder("Alerts") / "session.lock"));  // now by this process
}

TEST_F(WindowsModule, AKilledHolderLeavesTheCollectionFree) {
  const auto holder = startHolder("hold-until-killed");
  ASSERT_FALSE(HasFailure());
  Obs obs;
  startRefused(obs);

  holder->kill();
  EXPECT_FALSE(lockedOpen(queueFolder("Alerts") / "session.lock"));
  obs.frontend().switchCollection("Other");
  obs.frontend().switchCollection("Alerts");
  EXPECT_TRUE(
      eventually([] { return uitest::textOf(id::kStatus) != platform::toUtf16(kInUse); }, 10));
}

// --- Alerts on the program ----------------------------------------------------------------

TEST_F(WindowsModule, OverlappingAlertsReachTheProgramOneAfterAnother) {
  writeQuickSettings();
  Obs obs;
  obs.frontend().startUp("Alerts");
  buildConnectedCollection(
      obs.frontend(), {{"Donations", "Scene", donationLook()}, {"Follows", "Scene", followLook()}},
      obs.connector());
  ProgramRecorder program({donationLook(), followLook()});
  playAlerts(
      {{"Donations", timed(donationLook(), 0, 700)}, {"Follows", timed(followLook(), 250, 700)}});

  // Both clips recorded, shown and gone from the queue, and the picture cleared.
  ASSERT_TRUE(eventually(
      [&] {
        const auto frames = program.frames();
        return history(widgetNamed("Follows")).size() == 1 && clipFiles("Alerts").empty() &&
               !frames.empty() && !frames.back().shown[1] && !runsOf(frames, 1).empty();
      },
      90));
  expectShownOneAfterAnother(program.frames(), program.audio(), {"Donations", "Follows"}, 0.7);
}

// --- A restart of OBS ---------------------------------------------------------------------

// The first OBS: records one alert of Donations, whose scene is not the program, then exits as
// a user closes it.
const RegisterChild recordOffAir("record-off-air", [] {
  Obs obs;
  obs.frontend().startUp("Alerts");
  buildConnectedCollection(obs.frontend(), {{"Donations", "Side", donationLook()}},
                           obs.connector());
  obs.openWindow();
  playAlerts({{"Donations", timed(donationLook(), 0, 500)}});
  const bool recorded = eventually([] {
    const auto lines = queueLines();
    return lines.size() == 1 && !contains(lines[0], ui::text::kRecordingMark);
  });
  return recorded ? 0 : 3;
});

TEST_F(WindowsModule, AClipWaitingAtExitIsListedHeldOffAirAndPlaysAfterTheNextStart) {
  writeQuickSettings();
  ASSERT_EQ(startChild("record-off-air")->wait(), 0);
  ASSERT_EQ(clipFiles("Alerts").size(), 1u);

  Obs obs;
  obs.frontend().startUp("Alerts");
  // A later start: the module made its window without showing it.
  ASSERT_NE(uitest::mainWindow(), nullptr);
  EXPECT_FALSE(IsWindowVisible(uitest::mainWindow()));
  ProgramRecorder program({donationLook()});
  obs.openWindow();

  // The window lists the waiting clip; its scene is not the program, so it stays.
  std::vector<std::u16string> lines;
  ASSERT_TRUE(eventually([&] { return (lines = queueLines()).size() == 1; }, 10));
  EXPECT_TRUE(contains(lines[0], ui::text::kStatusNext)) << platform::toUtf8(lines[0]);
  EXPECT_TRUE(contains(lines[0], u"Donations"));
  ObsHost::pump(2000);
  EXPECT_EQ(queueLines().size(), 1u);
  EXPECT_EQ(clipFiles("Alerts").size(), 1u);
  EXPECT_TRUE(runsOf(program.frames(), 0).empty());

  // Its scene goes on air: the clip plays whole and leaves the queue.
  obs.frontend().setCurrentScene(sceneNamed("Side"));
  ASSERT_TRUE(eventually([] { return clipFiles("Alerts").empty() && queueLines().empty(); }));
  ASSERT_TRUE(eventually([&] { return !program.frames().back().shown[0]; }));
  const auto showings = runsOf(program.frames(), 0);
  ASSERT_EQ(showings.size(), 1u);
  ASSERT_FALSE(showings[0].stamps.empty());
  EXPECT_LE(showings[0].stamps.front(), 1u);
  EXPECT_GE(toneSeconds(program.audio(), 0, 0.2), 0.4);
}

}  // namespace
