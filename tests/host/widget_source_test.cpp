// The scripted widget in a real libobs: the settings of a browser source, the alert it draws,
// and the sound it outputs.

#include "testhost/widget_source.h"

#include <gtest/gtest.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <obs.hpp>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testhost/obs_host.h"

namespace tvtest {
namespace {

// Nanoseconds in a millisecond, for turning script times into OBS's clock.
constexpr std::uint64_t kMs = 1'000'000;

// Polls until `done` holds; false when it still does not after a generous while.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    // The deadline is looked at only after done has failed, so the condition is tested at least
    // once even on a stalled machine.
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The source is private, so it does not appear among OBS's named sources and tests may reuse the
// name. The caller owns the returned reference; the widget has no script until setScript gives it
// one.
OBSSourceAutoRelease makeWidget(std::uint32_t width, std::uint32_t height, bool rerouteAudio) {
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_int(settings, "width", width);
  obs_data_set_int(settings, "height", height);
  obs_data_set_bool(settings, "reroute_audio", rerouteAudio);
  return obs_source_create_private(kWidgetSourceId, "widget", settings);
}

// Reads only the first entry of the history, so it suits scripts with a single alert. Gives 0 as
// long as no alert has been shown.
std::uint64_t framesShown(obs_source_t* widget) {
  const std::vector<Played> played = history(widget);
  return played.empty() ? 0 : played.front().frames;
}

// One callback's worth of audio, with its own copy of the samples for each channel.
struct Block {
  std::uint64_t timestamp = 0;
  std::vector<float> left;
  std::vector<float> right;
  bool muted = false;
};

// Everything the widget hands to OBS, as OBS's audio capture callback sees it.
class AudioCapture {
 public:
  // OBS keeps the address of this object from here until the destructor removes the callback. That
  // is why copying is deleted, and why the source must outlive the capture: declare it after the
  // widget.
  explicit AudioCapture(obs_source_t* source) : source_(source) {
    obs_source_add_audio_capture_callback(source_, &AudioCapture::onAudio, this);
  }
  ~AudioCapture() {
    obs_source_remove_audio_capture_callback(source_, &AudioCapture::onAudio, this);
  }
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  // Returns a copy made under the lock, so a test can walk the blocks while more may still arrive.
  std::vector<Block> blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
  }

 private:
  // May be called on another thread than the test's. The buffers belong to OBS and are valid only
  // during the call, so the samples are copied, and the copying is done before the lock is taken
  // to keep it short. The frame count is per channel, each channel having its own float array.
  static void onAudio(void* self, obs_source_t*, const audio_data* audio, bool muted) {
    auto* capture = static_cast<AudioCapture*>(self);
    const auto* left = reinterpret_cast<const float*>(audio->data[0]);
    const auto* right = reinterpret_cast<const float*>(audio->data[1]);
    Block block{
        audio->timestamp, {left, left + audio->frames}, {right, right + audio->frames}, muted};
    std::lock_guard lock(capture->mutex_);
    capture->blocks_.push_back(std::move(block));
  }

  obs_source_t* source_;
  mutable std::mutex mutex_;
  std::vector<Block> blocks_;
};

// Pixels of a rendered 0x20C040 alert that are not as the widget draws it: transparent outside
// its rectangle, opaque colour above the stamp band (its bottom quarter), black or white opaque
// bits in the band.
std::uint64_t wrongAlertPixels(const Pixels& pixels, const Alert& alert) {
  // The quarter is rounded down. For an alert at y 30 with height 80 the band is 20 rows high and
  // starts at 30 + 80 - 20 = 90, running through row 109.
  const std::uint32_t bandTop = alert.y + alert.height - alert.height / 4;
  std::uint64_t wrong = 0;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      const std::uint8_t* p = pixels.at(x, y);
      // The right and bottom edges are exclusive: x 40 with width 160 covers columns 40 to 199.
      const bool inside =
          x >= alert.x && x < alert.x + alert.width && y >= alert.y && y < alert.y + alert.height;
      bool right;
      if (!inside) {
        right = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
      } else if (y < bandTop) {
        // Pixels are stored as blue, green, red, alpha, so 0x20C040 reads back as 40 C0 20 FF.
        right = p[0] == 0x40 && p[1] == 0xC0 && p[2] == 0x20 && p[3] == 0xFF;
      } else {
        const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
        const bool white = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
        right = (black || white) && p[3] == 0xFF;
      }
      if (!right)
        ++wrong;
    }
  }
  return wrong;
}

class WidgetSourceTest : public testing::Test {
 protected:
  // The source type is registered once for the whole suite, before any test creates a widget.
  static void SetUpTestSuite() { registerWidgetSource(); }
};

TEST_F(WidgetSourceTest, RegistersAsAConfigurableBrowserSource) {
  EXPECT_STREQ(obs_source_get_display_name(kWidgetSourceId), "Browser");
  // Compared for equality and not by mask, so an extra flag fails the test as much as a missing
  // one.
  EXPECT_EQ(
      obs_get_source_output_flags(kWidgetSourceId),
      static_cast<std::uint32_t>(OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_CUSTOM_DRAW |
                                 OBS_SOURCE_DO_NOT_DUPLICATE | OBS_SOURCE_SRGB));

  OBSDataAutoRelease defaults = obs_get_source_defaults(kWidgetSourceId);
  EXPECT_STREQ(obs_data_get_string(defaults, "url"), "https://obsproject.com/browser-source");
  EXPECT_STREQ(obs_data_get_string(defaults, "local_file"), "");
  struct IntDefault {
    const char* key;
    long long value;
  };
  for (const IntDefault& expected :
       {IntDefault{"width", 800}, IntDefault{"height", 600}, IntDefault{"fps", 30},
        IntDefault{"webpage_control_level", 1}}) {
    EXPECT_EQ(obs_data_get_int(defaults, expected.key), expected.value) << expected.key;
  }
  struct BoolDefault {
    const char* key;
    bool value;
  };
  for (const BoolDefault& expected :
       {BoolDefault{"is_local_file", false}, BoolDefault{"reroute_audio", false},
        BoolDefault{"shutdown", false}, BoolDefault{"restart_when_active", false},
        BoolDefault{"fps_custom", true}}) {
    EXPECT_EQ(obs_data_get_bool(defaults, expected.key), expected.value) << expected.key;
  }

  OBSSourceAutoRelease widget = makeWidget(320, 180, false);
  ASSERT_NE(widget.Get(), nullptr);
  EXPECT_TRUE(obs_source_configurable(widget));
  obs_properties_t* props = obs_source_properties(widget);
  for (const char* key : {"is_local_file", "local_file", "url", "width", "height", "reroute_audio",
                          "fps", "css", "shutdown", "restart_when_active"}) {
    EXPECT_NE(obs_properties_get(props, key), nullptr) << key;
  }
  // The property list belongs to the caller and is not released by the source.
  obs_properties_destroy(props);

  EXPECT_EQ(obs_source_get_width(widget), 320u);
  EXPECT_EQ(obs_source_get_height(widget), 180u);
  OBSDataAutoRelease resize = obs_data_create();
  obs_data_set_int(resize, "width", 200);
  obs_data_set_int(resize, "height", 100);
  obs_source_update(widget, resize);  // applied on the next video tick, as for any video source
  EXPECT_TRUE(eventually([&] { return obs_source_get_width(widget) == 200; }));
  EXPECT_EQ(obs_source_get_height(widget), 100u);
}

TEST_F(WidgetSourceTest, KeepsItsScriptInItsSettings) {
  const std::vector<Alert> alerts = {
      {100, 250, 10, 20, 64, 32, 0x1A2B3C, 523.25, 0.3f},
      {400, 1000, 0, 0, 8, 4, 0xFFFFFF, 0.0, 0.0f},
  };
  OBSSourceAutoRelease widget = makeWidget(320, 180, true);
  // The script starts a minute from now, so no alert plays while the settings are being compared
  // and changed.
  setScript(widget, alerts, os_gettime_ns() + 60'000 * kMs);
  EXPECT_EQ(script(widget), alerts);

  // A collection saved and loaded again: a new source from the saved settings.
  OBSDataAutoRelease saved = obs_source_get_settings(widget);
  OBSSourceAutoRelease reloaded = obs_source_create_private(kWidgetSourceId, "reloaded", saved);
  EXPECT_EQ(script(reloaded), alerts);

  // An update that leaves the script alone does not restart it.
  const std::uint64_t startNs = scriptStartNs(widget);
  // Holds only the new width. An update merges into the existing settings, so the script stored
  // there stays.
  OBSDataAutoRelease resize = obs_data_create();
  obs_data_set_int(resize, "width", 400);
  obs_source_update(widget, resize);
  ASSERT_TRUE(eventually([&] { return obs_source_get_width(widget) == 400; }));
  // The wait above shows that the update has been applied, so an unchanged start time means the
  // script was kept and not merely not yet restarted.
  EXPECT_EQ(scriptStartNs(widget), startNs);
  EXPECT_EQ(script(widget), alerts);

  // Alerts must come in order of start time; here the one at 400 ms precedes the one at 100 ms.
  EXPECT_THROW(setScript(widget, {alerts[1], alerts[0]}), std::invalid_argument);
  // Eight fields where an alert has nine: the amplitude is absent, and the text is refused instead
  // of being given a default.
  EXPECT_EQ(parseScript("100,250,10,20,64,32,1a2b3c,523.25"), std::nullopt);
}

TEST_F(WidgetSourceTest, DrawsTheAlertRectangleWithAFrameStamp) {
  const Alert alert{0, 30'000, 40, 30, 160, 80, 0x20C040, 0.0, 0.0f};
  OBSSourceAutoRelease widget = makeWidget(320, 180, false);
  setScript(widget, {alert});
  // With at least two frames shown, framesBefore - 1 below cannot wrap around below zero.
  ASSERT_TRUE(eventually([&] { return framesShown(widget) >= 2; }));

  std::uint32_t previousStamp = 0;
  for (int render = 0; render < 2; ++render) {
    const std::uint64_t framesBefore = framesShown(widget);
    const Pixels pixels = renderSource(widget);
    const std::uint64_t framesAfter = framesShown(widget);
    ASSERT_EQ(pixels.width, 320u);
    ASSERT_EQ(pixels.height, 180u);

    EXPECT_EQ(wrongAlertPixels(pixels, alert), 0u) << "render " << render;

    // The stamp counts the frames the alert showed before the one drawn.
    const std::optional<std::uint32_t> stamp =
        readStamp(pixels.bgra.data(), pixels.width * 4, alert);
    ASSERT_TRUE(stamp.has_value());
    // Frames go on being counted while the picture is rendered, so the stamp is only bracketed.
    // With 5 frames shown before and 6 after, it must be 4 or 5, since the first frame carries
    // stamp 0.
    EXPECT_GE(*stamp, framesBefore - 1);
    EXPECT_LE(*stamp, framesAfter - 1);
    if (render == 1) {
      EXPECT_GT(*stamp, previousStamp);
    }
    previousStamp = *stamp;
    // Two more frames guarantee a larger stamp next time: this one is at most framesAfter - 1, the
    // next at least framesAfter + 1.
    ASSERT_TRUE(eventually([&] { return framesShown(widget) >= framesAfter + 2; }));
  }
}

TEST_F(WidgetSourceTest, DrawsNothingOnceTheAlertIsOver) {
  const std::uint64_t startNs = os_gettime_ns();
  // The first alert lasts 150 ms; the second is a minute away, so the picture is taken in the gap
  // between them.
  const std::vector<Alert> alerts = {
      {0, 150, 0, 0, 320, 180, 0xFF0000, 0.0, 0.0f},
      {60'000, 1000, 0, 0, 320, 180, 0x0000FF, 0.0, 0.0f},
  };
  OBSSourceAutoRelease widget = makeWidget(320, 180, false);
  setScript(widget, alerts, startNs);
  const std::uint64_t endNs = startNs + 150 * kMs;
  // Waits on the widget's own tick time and not on the wall clock, so the widget is known to have
  // processed a moment past the alert's end.
  ASSERT_TRUE(eventually([&] { return lastTickNs(widget) >= endNs; }));

  const Pixels pixels = renderSource(widget);
  ASSERT_EQ(pixels.bgra.size(), 320u * 180u * 4u);
  EXPECT_EQ(std::count(pixels.bgra.begin(), pixels.bgra.end(), 0), 320 * 180 * 4);

  const std::vector<Played> played = history(widget);
  // One entry only: an alert that has not started leaves nothing in the history. The last frame
  // must lie strictly before the end, as the end itself is exclusive.
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].alert, 0u);
  EXPECT_GE(played[0].firstFrameNs, startNs);
  EXPECT_GE(played[0].lastFrameNs, played[0].firstFrameNs);
  EXPECT_LT(played[0].lastFrameNs, endNs);
  EXPECT_GE(played[0].frames, 1u);
  EXPECT_EQ(played[0].audioFrames, 0u);
}

// The benchmarks' widget draws a page's full-size texture every frame: the pictures are the
// same, a still's translucent patch premultiplied as a page's pixels are.
TEST_F(WidgetSourceTest, DrawsThroughAPageTextureWhenAskedTo) {
  OBSDataAutoRelease settings = obs_data_create();
  obs_data_set_int(settings, "width", 320);
  obs_data_set_int(settings, "height", 180);
  obs_data_set_bool(settings, kPageTextureKey, true);
  OBSSourceAutoRelease widget = obs_source_create_private(kWidgetSourceId, "page", settings);
  ASSERT_NE(widget.Get(), nullptr);
  // The size is checked first, because all_of is true for an empty buffer and a failed render
  // would pass.
  const auto allTransparent = [](const Pixels& pixels) {
    return pixels.bgra.size() == 320u * 180u * 4u &&
           std::all_of(pixels.bgra.begin(), pixels.bgra.end(), [](std::uint8_t b) { return !b; });
  };
  EXPECT_TRUE(allTransparent(renderSource(widget)));

  // Two patches of 10 by 10 in the same colour, one opaque and one at alpha 128, with a gap from x
  // 10 to 19. The samples below at x 5, 25 and 15 fall in the first, the second and the gap.
  showStill(widget, {{0, 0, 10, 10, 0xFF8040, 255}, {20, 0, 10, 10, 0xFF8040, 128}});
  const Pixels still = renderSource(widget);
  ASSERT_EQ(still.bgra.size(), 320u * 180u * 4u);
  const std::uint8_t* opaque = still.at(5, 5);
  EXPECT_EQ((std::vector<int>{opaque[0], opaque[1], opaque[2], opaque[3]}),
            (std::vector<int>{0x40, 0x80, 0xFF, 0xFF}));
  const std::uint8_t* half = still.at(25, 5);
  for (int c = 0; c < 3; ++c) {
    // Premultiplied colour is channel times alpha over 255. For blue, (64 * 128 + 127) / 255 gives
    // 32; green gives 64 and red 128. A difference of 1 is allowed for rounding in the drawing.
    const int expected = (std::vector<int>{0x40, 0x80, 0xFF}[c] * 128 + 127) / 255;
    EXPECT_NEAR(half[c], expected, 1) << "channel " << c;
  }
  EXPECT_EQ(half[3], 128);
  EXPECT_EQ(still.at(15, 5)[3], 0);
  endStill(widget);
  EXPECT_TRUE(allTransparent(renderSource(widget)));

  const Alert alert{0, 30'000, 40, 30, 160, 80, 0x20C040, 0.0, 0.0f};
  setScript(widget, {alert});
  // As above, two frames keep the lower bound on the stamp from wrapping.
  ASSERT_TRUE(eventually([&] { return framesShown(widget) >= 2; }));
  const std::uint64_t framesBefore = framesShown(widget);
  const Pixels pixels = renderSource(widget);
  const std::uint64_t framesAfter = framesShown(widget);
  EXPECT_EQ(wrongAlertPixels(pixels, alert), 0u);
  const std::optional<std::uint32_t> stamp = readStamp(pixels.bgra.data(), pixels.width * 4, alert);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_GE(*stamp, framesBefore - 1);
  EXPECT_LE(*stamp, framesAfter - 1);

  // No alert any more: the texture is transparent again.
  const std::uint64_t clearedNs = os_gettime_ns();
  setScript(widget, {});
  ASSERT_TRUE(eventually([&] { return lastTickNs(widget) > clearedNs; }));
  EXPECT_TRUE(allTransparent(renderSource(widget)));
}

TEST_F(WidgetSourceTest, PlaysEachAlertsToneInContiguousBlocks) {
  // The silent alert begins exactly where the first ends, at 250 ms. The last runs 105 ms, which
  // is no whole number of 10 ms blocks, so its final block has to be shorter.
  const std::vector<Alert> alerts = {
      {50, 200, 0, 0, 64, 32, 0xFF0000, 1000.0, 0.25f},
      {250, 100, 0, 0, 64, 32, 0x00FF00, 0.0, 0.0f},  // a silent alert
      {400, 105, 0, 0, 64, 32, 0x0000FF, 440.0, 0.5f},
  };
  OBSSourceAutoRelease widget = makeWidget(64, 32, true);
  AudioCapture capture(widget);
  const std::uint64_t startNs = os_gettime_ns();
  setScript(widget, alerts, startNs);
  // 105 ms at 48 frames per millisecond is 5040 frames, so this holds once the last tone has been
  // output completely.
  ASSERT_TRUE(eventually([&] {
    const std::vector<Played> played = history(widget);
    return !played.empty() && played.back().alert == 2 && played.back().audioFrames == 5040;
  }));
  // Nothing more comes after the last alert (a block is 10 ms).
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const std::vector<Block> blocks = capture.blocks();

  std::size_t next = 0;
  // Only the alerts with a tone are walked, while next runs on through all blocks. A block from
  // the silent alert would therefore be taken for the third alert's and fail on its timestamp.
  for (std::size_t index : {std::size_t{0}, std::size_t{2}}) {
    const Alert& alert = alerts[index];
    const std::uint64_t alertNs = startNs + static_cast<std::uint64_t>(alert.startMs) * kMs;
    const std::uint64_t expectedFrames = static_cast<std::uint64_t>(alert.lengthMs) * 48;
    std::uint64_t frames = 0;
    double worst = 0.0;
    float peak = 0.0f;
    while (frames < expectedFrames && next < blocks.size()) {
      const Block& block = blocks[next++];
      // The timestamp follows from the frames already heard, so a gap or an overlap shows at once:
      // after 480 frames it must be 10,000,000 ns past the alert's start. Multiplying before
      // dividing keeps the precision.
      EXPECT_EQ(block.timestamp, alertNs + frames * 1'000'000'000 / 48'000) << "alert " << index;
      EXPECT_LE(block.left.size(), kWidgetBlockFrames);
      EXPECT_FALSE(block.muted);
      for (std::size_t i = 0; i < block.left.size(); ++i, ++frames) {
        // The phase counts from the alert's first frame and runs on across blocks. The 440 Hz tone
        // makes 4.4 cycles in 10 ms, so a tone restarted at each block would be caught; at 1000
        // Hz, with 10 whole cycles, it would not.
        const double phase =
            2.0 * std::numbers::pi * alert.toneHz * static_cast<double>(frames) / 48'000.0;
        const double expected = alert.amplitude * std::sin(phase);
        worst = std::max(worst, std::abs(block.left[i] - expected));
        worst = std::max(worst, std::abs(block.right[i] - expected));
        peak = std::max(peak, std::abs(block.left[i]));
      }
    }
    EXPECT_EQ(frames, expectedFrames) << "alert " << index;
    EXPECT_LT(worst, 1e-6) << "alert " << index;
    // Both tones have a sample exactly on a crest or trough, so the peak equals the amplitude. At
    // 1000 Hz a cycle is 48 frames and frame 12 is a crest; at 440 Hz frame 300 lies at 2.75
    // cycles, a trough.
    EXPECT_FLOAT_EQ(peak, alert.amplitude) << "alert " << index;
  }
  // Every captured block must have been used up by the two tones.
  EXPECT_EQ(next, blocks.size()) << "audio after the last alert";

  const std::vector<Played> played = history(widget);
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].audioFrames, 9600u);
  // Audio starts at the scripted time to the nanosecond, unlike the first video frame, which
  // depends on when a tick falls.
  EXPECT_EQ(played[0].firstAudioNs, startNs + 50 * kMs);
  EXPECT_EQ(played[1].audioFrames, 0u);
  EXPECT_EQ(played[2].firstAudioNs, startNs + 400 * kMs);
}

TEST_F(WidgetSourceTest, OutputsNoSoundUnlessOBSControlsIt) {
  OBSSourceAutoRelease widget = makeWidget(64, 32, false);
  AudioCapture capture(widget);
  const std::uint64_t startNs = os_gettime_ns();
  setScript(widget, {{0, 100, 0, 0, 64, 32, 0xFF0000, 1000.0, 0.25f}}, startNs);
  // The alert ends at 100 ms; waiting for a tick at 150 ms leaves time for any sound to have come
  // out.
  ASSERT_TRUE(eventually([&] { return lastTickNs(widget) >= startNs + 150 * kMs; }));

  EXPECT_TRUE(capture.blocks().empty());
  const std::vector<Played> played = history(widget);
  ASSERT_EQ(played.size(), 1u);
  // The alert was drawn, so the silence comes from reroute_audio being off and not from a script
  // that never ran.
  EXPECT_GE(played[0].frames, 1u);
  EXPECT_EQ(played[0].audioFrames, 0u);
}

}  // namespace
}  // namespace tvtest
