// An alert's whole road in a real libobs: scripted widgets play, the plugin captures them into
// clips on disk, and the program output (read from libobs's own raw video and audio callbacks)
// shows the clips one at a time, each only while its output is on air.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/host/support/alert_scene.h"
#include "tests/host/support/plugin.h"
#include "tests/host/support/program_recorder.h"

namespace {

using namespace tvtest;

// Two widgets of two services with alerts of their own colour, place and tone.
Alert donationLook() {
  Alert a;
  a.x = 20, a.y = 20, a.width = 240, a.height = 120;
  a.rgb = 0xE03020;
  a.toneHz = 440;
  a.amplitude = 0.4f;
  return a;
}

Alert followLook() {
  Alert a;
  a.x = 360, a.y = 200, a.width = 240, a.height = 120;
  a.rgb = 0x2040E0;
  a.toneHz = 1250;
  a.amplitude = 0.4f;
  return a;
}

Alert timed(Alert look, std::int64_t startMs, std::int64_t lengthMs) {
  look.startMs = startMs;
  look.lengthMs = lengthMs;
  return look;
}

// A stretch of program frames that showed one alert.
struct Showing {
  std::size_t first = 0, last = 0;  // frame indexes
  std::vector<std::uint32_t> stamps;
};

// The maximal runs of consecutive frames showing alert `index`.
std::vector<Showing> runsOf(const std::vector<ProgramFrame>& frames, std::size_t index) {
  std::vector<Showing> runs;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].shown[index])
      continue;
    if (runs.empty() || runs.back().last + 1 != i)
      runs.push_back({i, i, {}});
    runs.back().last = i;
    if (frames[i].stamps[index])
      runs.back().stamps.push_back(*frames[i].stamps[index]);
  }
  return runs;
}

// Seconds of program audio in which alert `index`'s tone sounds.
double toneSeconds(const std::vector<ProgramAudio>& audio, std::size_t index, double level) {
  double seconds = 0;
  for (const ProgramAudio& block : audio)
    if (block.tones[index] > level)
      seconds += block.frames / 48000.0;
  return seconds;
}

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
  buildConnectedCollection(plugin_->frontend(), {{"Donations", "Scene", donationLook()},
                                                 {"Follows", "Scene", followLook()}});
  ASSERT_EQ(plugin_->state().links, 2u);
  ProgramRecorder program({donationLook(), followLook()});
  playAlerts(
      {{"Donations", timed(donationLook(), 0, 700)}, {"Follows", timed(followLook(), 250, 700)}});

  // Both clips recorded, shown and gone from the queue.
  ASSERT_TRUE(eventually([&] {
    return history(widgetNamed("Follows")).size() == 1 && plugin_->rows().empty() &&
           runsOf(program.frames(), 1).size() == 1 && !program.frames().back().shown[1];
  }));
  const auto frames = program.frames();
  const auto donation = runsOf(frames, 0);
  const auto follow = runsOf(frames, 1);

  // Never both at once; each shown once, in one piece, the older alert first.
  for (const ProgramFrame& frame : frames)
    EXPECT_FALSE(frame.shown[0] && frame.shown[1]);
  ASSERT_EQ(donation.size(), 1u);
  ASSERT_EQ(follow.size(), 1u);
  EXPECT_LT(donation[0].last, follow[0].first);

  // Whole and in order: from the widget's first frame to its last (each carries its number),
  // none out of order, for as long as the widget showed it. Capture stamps each picture when
  // the render callback runs and the program samples the clip at its own frame times, so when
  // the two phases meet, scheduling jitter lets a clip frame stand for two program frames and
  // pass over its neighbour.
  const std::map<std::string, const Showing*> showings{{"Donations", &donation[0]},
                                                       {"Follows", &follow[0]}};
  for (const auto& [name, showing] : showings) {
    const std::uint64_t drawn = history(widgetNamed(name)).at(0).frames;
    const auto& stamps = showing->stamps;
    ASSERT_FALSE(stamps.empty()) << name;
    EXPECT_LE(stamps.front(), 1u) << name;
    EXPECT_GE(stamps.back() + 2, drawn) << name;
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << name;
    const std::set<std::uint32_t> distinct(stamps.begin(), stamps.end());
    EXPECT_GE(distinct.size() * 3, drawn * 2) << name;
    const std::size_t shown = showing->last - showing->first + 1;
    EXPECT_NEAR(double(shown), double(drawn), 3.0) << name;
  }

  // The sound: each tone for about its 0.7 s, never both together.
  const auto audio = program.audio();
  EXPECT_NEAR(toneSeconds(audio, 0, 0.2), 0.7, 0.1);
  EXPECT_NEAR(toneSeconds(audio, 1, 0.2), 0.7, 0.1);
  for (const ProgramAudio& block : audio)
    EXPECT_FALSE(block.tones[0] > 0.05 && block.tones[1] > 0.05);
}

TEST_F(RuntimeTest, AClipWaitsWhileItsOutputIsOffAirAndSurvivesAReopen) {
  buildConnectedCollection(plugin_->frontend(), {{"Donations", "Side", donationLook()},
                                                 {"Follows", "Hidden", followLook()}});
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
