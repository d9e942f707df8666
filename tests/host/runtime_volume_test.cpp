// The runtime on a volume that fills up while alerts come in (a tmpfs of the test fixture).

#include <gtest/gtest.h>

#include <fstream>

#include "testhost/alert_scene.h"
#include "testhost/plugin.h"
#include "testhost/program_recorder.h"
#include "tests/support/mounts.h"

namespace {

using namespace tvtest;

const char kRecordingFault[] =
    "Не удалось сохранить фрагмент. Проверьте свободное место и длину непрерывного алерта";

// Writes zeros into `path` until the volume refuses more.
void fillVolume(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<char> chunk(1 << 20, 0);
  while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
  }
}

TEST(RuntimeVolume, AFullDiskDuringAnAlertLosesNoCompleteClip) {
  TV_REQUIRE_MOUNT(tight, "tight");
  const auto data = tight / ("host-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  writeFile(data / "Tallyvane" / "settings.ini", "gap_ms=500\nautomatic=1\nfirst=0\n");

  const Alert look = alertLook(40, 40, 200, 100, 0xC0A020, 660);
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  buildConnectedCollection(plugin, {{"Donations", "Side", look}});

  // The first alert is recorded whole while its output is off air.
  Alert first = look;
  first.lengthMs = 500;
  playAlerts({{"Donations", first}});
  ASSERT_TRUE(eventually([&] {
    const auto rows = plugin.rows();
    return rows.size() == 1 && !rows[0].recording;
  }));

  // The volume fills up; the next alert cannot be written.
  fillVolume(data / "filler");
  Alert second = look;
  second.lengthMs = 500;
  playAlerts({{"Donations", second}});
  ASSERT_TRUE(eventually([&] { return std::string(plugin.state().fault) == kRecordingFault; }));
  EXPECT_FALSE(plugin.state().failed);
  ASSERT_EQ(plugin.rows().size(), 1u);

  // The runtime goes on: room again, on air, and the complete clip plays whole.
  std::filesystem::remove(data / "filler");
  ProgramRecorder program({look});
  plugin.frontend().setCurrentScene(sceneNamed("Side"));
  ASSERT_TRUE(eventually([&] { return plugin.rows().empty(); }));
  ASSERT_TRUE(eventually([&] { return !program.frames().back().shown[0]; }));
  EXPECT_EQ(program.frames().empty(), false);
  std::size_t shown = 0;
  for (const ProgramFrame& frame : program.frames())
    shown += frame.shown[0];
  EXPECT_NEAR(double(shown), 15.0, 3.0);  // 0.5 s at 30 fps
  EXPECT_FALSE(plugin.state().failed);
}

}  // namespace
