// An alert's whole road in a real libobs: scripted widgets play, the plugin captures them into
// clips on disk, and the program output (read from libobs's own raw video and audio callbacks)
// shows the clips one at a time, each only while its output is on air.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "testhost/alert_scene.h"
#include "testhost/child.h"
#include "testhost/plugin.h"
#include "testhost/program_judgement.h"
#include "testhost/program_recorder.h"

// Freed memory goes back at once, so that the resident-memory bound below measures what the
// plugin holds, not AddressSanitizer's quarantine.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=0";
}

namespace {

using namespace tvtest;
using tvtest::ChildProcess;

class RuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
    plugin_ = std::make_unique<Plugin>();
    plugin_->frontend().startUp("Alerts");
  }

  bool queueEmpty() const { return plugin_->rows().empty(); }

  std::unique_ptr<Plugin> plugin_;
};

TEST_F(RuntimeTest, OverlappingAlertsReachTheProgramOneAfterAnother) {
  buildConnectedCollection(
      *plugin_, {{"Donations", "Scene", donationLook()}, {"Follows", "Scene", followLook()}});
  ASSERT_EQ(plugin_->state().links, 2u);
  ProgramRecorder program({donationLook(), followLook()});
  playAlerts(
      {{"Donations", timed(donationLook(), 0, 700)}, {"Follows", timed(followLook(), 250, 700)}});

  // Both clips recorded, shown and gone from the queue, and the picture cleared.
  ASSERT_TRUE(eventually(
      [&] {
        const auto frames = program.frames();
        return history(widgetNamed("Follows")).size() == 1 && plugin_->rows().empty() &&
               !frames.empty() && !frames.back().shown[1] && !runsOf(frames, 1).empty();
      },
      60));
  expectShownOneAfterAnother(program.frames(), program.audio(), {"Donations", "Follows"}, 0.7);
}

TEST_F(RuntimeTest, AClipWaitsWhileItsOutputIsOffAirAndSurvivesAReopen) {
  buildConnectedCollection(
      *plugin_, {{"Donations", "Side", donationLook()}, {"Follows", "Hidden", followLook()}});
  ProgramRecorder program({donationLook(), followLook()});
  // Donations' alert comes first: the queue shows the oldest clip first and waits for its
  // source rather than start a younger clip.
  playAlerts(
      {{"Donations", timed(donationLook(), 0, 500)}, {"Follows", timed(followLook(), 250, 500)}});

  // Both recorded completely; neither output is on the program, so both wait.
  ASSERT_TRUE(eventually([&] {
    const auto rows = plugin_->rows();
    return rows.size() == 2 && !rows[0].recording && !rows[1].recording;
  }));
  for (const auto& row : plugin_->rows())
    EXPECT_FALSE(row.playing);

  // Closing and reopening the collection keeps them.
  plugin_->frontend().switchCollection("Elsewhere");
  EXPECT_TRUE(plugin_->rows().empty());
  plugin_->frontend().switchCollection("Alerts");
  ASSERT_EQ(plugin_->rows().size(), 2u);
  ASSERT_EQ(plugin_->state().links, 2u);

  // The Side scene goes on air: its clip plays whole; the Hidden one still waits.
  plugin_->frontend().setCurrentScene(sceneNamed("Side"));
  ASSERT_TRUE(eventually([&] { return plugin_->rows().size() == 1; }));
  ASSERT_TRUE(eventually([&] { return !program.frames().back().shown[0]; }));
  const auto frames = program.frames();
  EXPECT_EQ(runsOf(frames, 0).size(), 1u);
  EXPECT_TRUE(runsOf(frames, 1).empty());
  const auto rows = plugin_->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].playing);
  EXPECT_EQ(std::string(rows[0].source), obs_source_get_uuid(widgetNamed("Follows")));
}

}  // namespace

// --- A restart of OBS: the first OBS is a child process of this test -------------------------

// The first OBS: records one alert of Donations, whose output is off air, then exits as a user
// closes it.
const RegisterChild recordOffAir("record-off-air", [] {
  writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  buildConnectedCollection(plugin, {{"Donations", "Side", donationLook()}});
  playAlerts({{"Donations", timed(donationLook(), 0, 500)}});
  const bool recorded = eventually([&] {
    const auto rows = plugin.rows();
    return rows.size() == 1 && !rows[0].recording;
  });
  return recorded ? 0 : 3;
});

// The first OBS: starts showing a long alert of Donations on air, says so in a file, and waits
// to be killed.
const RegisterChild killedWhileShowing("killed-while-showing", [] {
  writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  buildConnectedCollection(plugin, {{"Donations", "Scene", donationLook()}});
  playAlerts({{"Donations", timed(donationLook(), 0, 4000)}});
  if (!eventually([&] {
        const auto rows = plugin.rows();
        return !rows.empty() && rows[0].playing;
      }))
    return 3;
  // A second into the show: the clip on disk holds that much of the alert.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  writeFile(ObsHost::scratch() / "showing", "yes");
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 4;
});

TEST(Restart, AClipWaitingWhenOBSClosedPlaysAfterTheNextStart) {
  const auto first = startChild("record-off-air");
  ASSERT_EQ(first->wait(), 0);

  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  ASSERT_EQ(plugin.state().links, 1u);
  auto rows = plugin.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].interrupted);
  EXPECT_EQ(std::string(rows[0].source), obs_source_get_uuid(widgetNamed("Donations")));

  // What the output source hands to OBS's audio: blocks as they were recorded (the widget's
  // 480 frames of interleaved stereo), stamped with their presentation times in ns.
  struct Pushed {
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> blocks;  // frames, timestamp
  } pushed;
  OBSSourceAutoRelease output = widgetNamed("Tallyvane \xC2\xB7 Donations");
  const auto onAudio = [](void* param, obs_source_t*, const audio_data* data, bool) {
    auto& out = *static_cast<Pushed*>(param);
    std::lock_guard lock(out.mutex);
    out.blocks.emplace_back(data->frames, data->timestamp);
  };
  obs_source_add_audio_capture_callback(output, onAudio, &pushed);

  ProgramRecorder program({donationLook()});
  plugin.frontend().setCurrentScene(sceneNamed("Side"));
  ASSERT_TRUE(eventually([&] { return plugin.rows().empty(); }));
  ASSERT_TRUE(eventually([&] { return !program.frames().back().shown[0]; }));
  obs_source_remove_audio_capture_callback(output, onAudio, &pushed);
  const auto showings = runsOf(program.frames(), 0);
  ASSERT_EQ(showings.size(), 1u);
  EXPECT_LE(showings[0].stamps.front(), 1u);
  EXPECT_GE(toneSeconds(program.audio(), 0, 0.2), 0.4);

  // 0.5 s of tone and the pre-roll's silence: about 64 blocks, 10 ms apart.
  ASSERT_GE(pushed.blocks.size(), 50u);
  for (std::size_t i = 0; i < pushed.blocks.size(); ++i) {
    EXPECT_EQ(pushed.blocks[i].first, 480u) << i;
    if (i > 0) {
      EXPECT_NEAR(double(pushed.blocks[i].second - pushed.blocks[i - 1].second), 10e6, 1e5) << i;
    }
  }
}

TEST(Restart, AShowCutShortByACrashIsHeldBackAsInterrupted) {
  const auto first = startChild("killed-while-showing");
  ASSERT_TRUE(
      eventually([] { return std::filesystem::exists(ObsHost::scratch() / "showing"); }, 60));
  first->kill();

  Plugin plugin;
  plugin.frontend().startUp("Alerts");  // the collection file of the first OBS's start-up
  ProgramRecorder program({donationLook()});
  auto rows = plugin.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].interrupted);
  EXPECT_FALSE(rows[0].playing);
  // On air, and still held back.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  rows = plugin.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].interrupted);
  EXPECT_TRUE(runsOf(program.frames(), 0).empty());

  // Put back into the queue by hand, it plays from its start and leaves the queue.
  plugin.recover(rows[0].id);
  ASSERT_TRUE(eventually([&] { return plugin.rows().empty(); }));
  ASSERT_TRUE(eventually([&] { return !program.frames().back().shown[0]; }));
  const auto showings = runsOf(program.frames(), 0);
  ASSERT_EQ(showings.size(), 1u);
  EXPECT_LE(showings[0].stamps.front(), 1u);
}

// --- The pending budget --------------------------------------------------------------------

// Peak resident memory since the last reset, in bytes.
std::uint64_t peakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

void resetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(PendingBudget, AHeldRuntimeThreadDropsPicturesInsteadOfGrowing) {
  writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  // A full-HD widget whose alert fills it: each picture counts its packing's worst case,
  // about 8 MiB, against the 128 MiB budget.
  Alert full;
  full.width = 1920, full.height = 1080, full.rgb = 0x808080;
  buildConnectedCollection(plugin, {{"Big", "Side", full, 1920, 1080}});
  ASSERT_EQ(plugin.state().links, 1u);

  plugin.holdFeed(true);
  resetPeakResident();
  const std::uint64_t before = peakResident();
  full.lengthMs = 8000;
  playAlerts({{"Big", full}}, 0);
  const bool dropped = eventually([&] { return plugin.state().dropped; }, 60);
  const std::uint64_t atDrop = peakResident() - before;
  // Capture goes on while the thread is held: pictures are dropped, memory stays where it is.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::uint64_t pending = plugin.state().pending_bytes;
  const std::uint64_t later = peakResident() - before;
  plugin.holdFeed(false);
  std::printf(
      "pending %.1f MiB; resident growth %.1f MiB at the first drop, %.1f MiB 1.5 s later\n",
      static_cast<double>(pending) / 1048576.0, static_cast<double>(atDrop) / 1048576.0,
      static_cast<double>(later) / 1048576.0);
  ASSERT_TRUE(dropped);
  EXPECT_LE(pending, 134217728u);
  EXPECT_GT(pending, 134217728u - (9u << 20));  // full but for less than one picture
  // (Resident-memory counters are kept per thread and summed lazily: allow for a few pages.)
  EXPECT_LT(later > atDrop ? later - atDrop : 0, 9u << 20) << atDrop << " then " << later;
  // The budget itself, plus what the rest holds: the runtime's batch taken just before it was
  // held, the 1080p capture targets, AddressSanitizer's shadow of it all.
  EXPECT_LT(later, 134217728u + (96u << 20)) << later;

  // The flag stays for the session; the thread takes what was pending and goes on.
  ASSERT_TRUE(eventually([&] { return plugin.state().pending_bytes < (9u << 20); }));
  EXPECT_TRUE(plugin.state().dropped);
  EXPECT_FALSE(plugin.state().failed);
}

// --- Reconnecting on load --------------------------------------------------------------------

TEST(Reconnect, OneLinkPerWidgetAndClipsOfVanishedWidgetsHeldBack) {
  writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  buildConnectedCollection(
      plugin, {{"Donations", "Side", donationLook()}, {"Follows", "Hidden", followLook()}});
  // Donations' output stands in two more scenes.
  OBSSourceAutoRelease output = widgetNamed("Tallyvane \xC2\xB7 Donations");
  obs_scene_add(plugin.frontend().addScene("Second"), output);
  obs_scene_add(plugin.frontend().addScene("Third"), output);
  playAlerts({{"Follows", timed(followLook(), 0, 400)}});
  ASSERT_TRUE(eventually([&] {
    const auto rows = plugin.rows();
    return rows.size() == 1 && !rows[0].recording;
  }));

  // Follows' output now names a source that does not exist; reload the collection.
  OBSSourceAutoRelease followsOutput = widgetNamed("Tallyvane \xC2\xB7 Follows");
  OBSDataAutoRelease changed = obs_data_create();
  obs_data_set_string(changed, "original_uuid", "00000000-0000-0000-0000-000000000000");
  obs_source_update(followsOutput, changed);
  followsOutput = nullptr;
  output = nullptr;
  plugin.frontend().switchCollection("Alerts");

  EXPECT_EQ(plugin.state().links, 1u);  // Donations, once for its three placements
  auto rows = plugin.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].interrupted);  // Follows' clip is held back

  // Its source is not connected: asking to play it again changes nothing.
  plugin.recover(rows[0].id);
  rows = plugin.rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].interrupted);
  EXPECT_FALSE(rows[0].next);
}

// --- A second OBS on the same collection ------------------------------------------------------

const RegisterChild holdAlerts("hold-alerts", [] {
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  if (!plugin.session())
    return 3;
  writeFile(ObsHost::scratch() / "holding", "yes");
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 4;
});

TEST(SecondInstance, StaysWithoutAQueueWhileTheFirstHoldsTheCollection) {
  const auto first = startChild("hold-alerts");
  ASSERT_TRUE(
      eventually([] { return std::filesystem::exists(ObsHost::scratch() / "holding"); }, 60));
  writeFile(Plugin::settingsFile(), "gap_ms=3000\nautomatic=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  EXPECT_FALSE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), "Эта коллекция уже открыта в другом экземпляре OBS");
  EXPECT_EQ(readFile(Plugin::settingsFile()), "gap_ms=3000\nautomatic=0\n");  // not saved

  // Once the first is gone (here: killed), switching collections opens the queue.
  first->kill();
  plugin.frontend().switchCollection("Other");
  plugin.frontend().switchCollection("Alerts");
  EXPECT_TRUE(plugin.session());
  EXPECT_EQ(plugin.runtimeMessage(), "");
}

// --- The control window's queue commands ------------------------------------------------------

TEST(Commands, SkipEndsTheShowAndClearsThePicture) {
  writeFile(Plugin::settingsFile(), "gap_ms=500\nautomatic=1\nfirst=0\n");
  Plugin plugin;
  plugin.frontend().startUp("Alerts");
  buildConnectedCollection(plugin, {{"Donations", "Scene", donationLook()}});
  ProgramRecorder program({donationLook()});
  playAlerts({{"Donations", timed(donationLook(), 0, 6000)}});
  ASSERT_TRUE(eventually([&] {
    const auto rows = plugin.rows();
    return !rows.empty() && rows[0].playing && !program.frames().empty() &&
           program.frames().back().shown[0];
  }));
  const std::uint64_t id = plugin.rows()[0].id;

  plugin.command(2, 0);       // skip with no clip named: nothing
  plugin.command(2, id + 1);  // another clip's id: nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_FALSE(plugin.rows().empty());
  EXPECT_TRUE(plugin.rows()[0].playing);

  plugin.command(2, id);
  ASSERT_TRUE(eventually([&] {
    const auto rows = plugin.rows();
    return (rows.empty() || rows[0].id != id) && !program.frames().back().shown[0];
  }));
}
