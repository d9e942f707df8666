// Capture of one link in a real libobs, driven call by call: the host library is linked in
// (the module is not loaded), a Captures of the test's own receives what capture posts, and no
// runtime thread takes it away.

#include <gtest/gtest.h>
#include <obs-frontend-api.h>
#include <util/platform.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <obs.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "host/capture/audio_capture.h"
#include "host/capture/link.h"
#include "host/capture/output_source.h"
#include "host/capture/video_capture.h"
#include "host/core/collection_key.h"
#include "host/obs/renderer.h"
#include "host/session.h"
#include "testhost/frontend.h"
#include "testhost/obs_host.h"
#include "testhost/widget_source.h"

namespace {

using host::Captured;
using host::Link;

// Waits for the next OBS video frame (capture takes at most one picture per frame).
void nextVideoFrame() {
  const std::uint64_t start = obs_get_video_frame_time();
  while (obs_get_video_frame_time() == start)
    os_sleep_ms(2);
}

class Capture : public testing::Test {
 protected:
  void SetUp() override {
    tvtest::registerWidgetSource();
    static bool registered = false;
    if (!registered)
      obs_register_source(&host::outputSourceInfo());
    registered = true;
    captures_ = std::make_shared<host::Captures>();
  }

  // A widget of `width` x `height` tied to a fresh output source by a link of this test's
  // Captures.
  std::shared_ptr<Link> link(std::uint32_t width, std::uint32_t height) {
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    obs_data_set_bool(settings, "reroute_audio", true);
    auto created = linkTo(
        host::adoptSource(obs_source_create_private(tvtest::kWidgetSourceId, "widget", settings)));
    // The widget takes its size at its next video tick.
    while (obs_source_get_width(created->browser.get()) != width)
      os_sleep_ms(2);
    return created;
  }

  // A link of this test's Captures from `browser` to a fresh output source.
  std::shared_ptr<Link> linkTo(host::SourceRef browser) {
    auto created = std::make_shared<Link>();
    created->browser = std::move(browser);
    OBSDataAutoRelease outputSettings = obs_data_create();
    obs_data_set_int(outputSettings, "width", 320);
    obs_data_set_int(outputSettings, "height", 200);
    created->output = host::adoptSource(
        obs_source_create_private(host::kOutputSourceId, "output", outputSettings));
    created->outlet = host::findOutlet(created->output.get());
    created->id = obs_source_get_uuid(created->browser.get());
    created->serial = 7;
    created->captures = captures_;
    return created;
  }

  // Waits until the widget has ticked a video frame within its script's first alert: from then
  // on every rendering of it draws that alert (until the alert's end).
  static void waitUntilShowing(obs_source_t* widget) {
    const std::vector<tvtest::Alert> alerts = tvtest::script(widget);
    ASSERT_FALSE(alerts.empty());
    const std::uint64_t firstFrameNs =
        tvtest::scriptStartNs(widget) + static_cast<std::uint64_t>(alerts[0].startMs) * 1000000;
    while (tvtest::lastTickNs(widget) < firstFrameNs)
      os_sleep_ms(2);
  }

  // One capture in the graphics context, in a video frame of its own.
  void capture(Link& link, std::int64_t now) {
    nextVideoFrame();
    obs_enter_graphics();
    host::captureVideo(link, *captures_, now);
    obs_leave_graphics();
  }

  std::vector<Captured> takePosted() { return take(*captures_); }

  static std::vector<Captured> take(host::Captures& captures) {
    std::deque<Captured> pending = captures.take(std::chrono::steady_clock::now());
    return {std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end())};
  }

  std::shared_ptr<host::Captures> captures_;
};

TEST_F(Capture, PostsVisiblePicturesOneFrameLateAndOneClosingEmptyPicture) {
  auto widget = link(640, 360);
  tvtest::Alert alert;
  alert.x = 100, alert.y = 50, alert.width = 200, alert.height = 80, alert.rgb = 0x10C040;
  alert.startMs = 0;
  alert.lengthMs = 1000;

  // Transparent: nothing is posted.
  for (std::int64_t t = 1; t <= 4; ++t)
    capture(*widget, t);
  EXPECT_TRUE(takePosted().empty());

  tvtest::setScript(widget->browser.get(), {alert});
  std::int64_t now = 100;
  std::vector<Captured> posted;
  // Capture through the alert and well past it: until 300 ms after its closing empty picture,
  // however slowly a loaded machine renders (within 10 s).
  const std::uint64_t limit = os_gettime_ns() + 10'000'000'000;
  std::uint64_t until = limit;
  while (os_gettime_ns() < until) {
    capture(*widget, ++now);
    for (Captured& record : takePosted()) {
      if (record.frame.contentWidth == 0 && until == limit)
        until = os_gettime_ns() + 300'000'000;
      posted.push_back(std::move(record));
    }
  }
  ASSERT_GE(posted.size(), 4u);
  // Visible pictures, then exactly one empty one; each stamped with the capture that staged it
  // (the time passed one call earlier), all of this link.
  for (std::size_t i = 0; i + 1 < posted.size(); ++i) {
    EXPECT_EQ(posted[i].frame.contentWidth, 200u) << i;
    EXPECT_EQ(posted[i].frame.x, 100u);
    EXPECT_EQ(posted[i].frame.width, 640u);
    if (i > 0) {
      EXPECT_EQ(posted[i].time, posted[i - 1].time + 1);
    }
  }
  EXPECT_EQ(posted.back().frame.contentWidth, 0u);
  EXPECT_EQ(posted.back().frame.width, 640u);
  for (const Captured& record : posted) {
    EXPECT_FALSE(record.audio);
    EXPECT_EQ(record.source, widget->id);
    EXPECT_EQ(record.serial, 7u);
    EXPECT_LT(record.time, now);  // never the current capture's own time
  }
  // The picture unpacks to the widget's colour.
  std::vector<std::uint8_t> pixels;
  ASSERT_TRUE(vane::unpackFrame(posted[0].frame, pixels));
  EXPECT_EQ(pixels[0], 0x40);
  EXPECT_EQ(pixels[1], 0xC0);
  EXPECT_EQ(pixels[2], 0x10);
  EXPECT_EQ(pixels[3], 0xFF);
}

TEST_F(Capture, OnePicturePerVideoFrameAndStoppedLinksCaptureNothing) {
  auto widget = link(320, 200);
  tvtest::Alert alert;
  alert.width = 320, alert.height = 200, alert.lengthMs = 60000;
  tvtest::setScript(widget->browser.get(), {alert});
  waitUntilShowing(widget->browser.get());
  capture(*widget, 1);  // staged
  // Several calls within one video frame: one capture. OBS's next frame may begin while the
  // calls run (nothing holds its clock): such a try spans two frames and is made again, the
  // picture its last capture staged being the one the next try reads back.
  bool withinOneFrame = false;
  for (int tries = 0; tries < 50 && !withinOneFrame; ++tries) {
    nextVideoFrame();
    obs_enter_graphics();
    const std::uint64_t frame = obs_get_video_frame_time();
    for (std::int64_t t = 2; t < 6; ++t)
      host::captureVideo(*widget, *captures_, t);
    withinOneFrame = obs_get_video_frame_time() == frame;
    obs_leave_graphics();
    const std::size_t posted = takePosted().size();
    if (withinOneFrame) {
      EXPECT_EQ(posted, 1u);
    }
  }
  ASSERT_TRUE(withinOneFrame) << "no try fell within one video frame";

  widget->running = false;
  capture(*widget, 10);
  capture(*widget, 11);
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(Capture, SizeLimitsAndResizing) {
  struct Case {
    std::uint32_t width, height;
    bool captured;
  };
  const Case cases[] = {
      {8193, 10, false},
      {4097, 4096, false},
      {4096, 4096, true},
      {8192, 2048, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::capturableSize(c.width, c.height), c.captured) << c.width << "x" << c.height;
  }
  EXPECT_FALSE(host::capturableSize(0, 10));
  EXPECT_FALSE(host::capturableSize(10, 0));

  // Through a real widget: too large is never captured and leaves the output's size alone.
  auto large = link(4097, 4096);
  tvtest::Alert alert;
  alert.width = 64, alert.height = 64, alert.lengthMs = 60000;
  tvtest::setScript(large->browser.get(), {alert});
  for (std::int64_t t = 1; t <= 3; ++t)
    capture(*large, t);
  EXPECT_TRUE(takePosted().empty());
  EXPECT_EQ(obs_source_get_width(large->output.get()), 320u);
  EXPECT_EQ(obs_source_get_height(large->output.get()), 200u);

  // Resizing: the capture that makes the new targets posts nothing; the output takes the new
  // size at once.
  auto widget = link(800, 600);
  tvtest::setScript(widget->browser.get(), {alert});
  waitUntilShowing(widget->browser.get());
  capture(*widget, 1);
  capture(*widget, 2);
  ASSERT_EQ(takePosted().size(), 1u);
  EXPECT_EQ(obs_source_get_width(widget->output.get()), 800u);
  OBSDataAutoRelease bigger = obs_data_create();
  obs_data_set_int(bigger, "width", 1024);
  obs_data_set_int(bigger, "height", 768);
  obs_source_update(widget->browser.get(), bigger);
  while (obs_source_get_width(widget->browser.get()) != 1024)
    os_sleep_ms(2);
  capture(*widget, 3);
  EXPECT_TRUE(takePosted().empty());
  EXPECT_EQ(obs_source_get_width(widget->output.get()), 1024u);
  EXPECT_EQ(obs_source_get_height(widget->output.get()), 768u);
  capture(*widget, 4);
  const auto posted = takePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].frame.width, 1024u);
  EXPECT_EQ(posted[0].frame.height, 768u);
  EXPECT_EQ(posted[0].time, 3);
}

// A rectangle of a picture: x, y, width, height.
struct Rect {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.w << "x" << r.h << " at " << r.x << "," << r.y;
}

Rect rectOf(const vane::Frame& frame) {
  return {frame.x, frame.y, frame.contentWidth, frame.contentHeight};
}

tvtest::Patch box(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                  std::uint32_t rgb, std::uint8_t alpha = 255) {
  return {x, y, w, h, rgb, alpha};
}

// One pixel of alpha 1 (of 255).
tvtest::Patch dot(std::uint32_t x, std::uint32_t y) {
  return box(x, y, 1, 1, 0xFFFFFF, 1);
}

// Where the patches show in the picture capture reads back: the bounding rectangle of them
// all, empty for none.
Rect captured(const std::vector<tvtest::Patch>& patches) {
  if (patches.empty())
    return {};
  std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
  for (const tvtest::Patch& p : patches) {
    left = std::min(left, p.x), top = std::min(top, p.y);
    right = std::max(right, p.x + p.width), bottom = std::max(bottom, p.y + p.height);
  }
  return {left, top, right - left, bottom - top};
}

// The lowest alpha of the patches: what the packed picture's least visible pixel holds.
std::uint8_t lowestAlpha(const std::vector<tvtest::Patch>& patches) {
  std::uint8_t lowest = 255;
  for (const tvtest::Patch& p : patches)
    lowest = std::min(lowest, p.alpha);
  return lowest;
}

// Pictures of one widget, each shown for a number of captures.
struct Still {
  std::string name;
  std::vector<tvtest::Patch> patches;
  int captures = 2;
};

struct StillWidget {
  std::uint32_t width, height;
  std::vector<Still> stills;
};

// Both read-back methods capture the same widget in the same calls (one link each, the same
// capture times), so every picture is drawn the same for both: each call must post the same
// records from both, field by field and byte by byte, time included (both stamp a picture with
// the time of the call that drew it and post it a call later), and what they post must be the
// picture shown a call earlier, by the rule of transparent pictures.
TEST_F(Capture, AlphaTilesPostByteForByteWhatTheFullReadBackPosts) {
  // Tiles are 32 x 32: 1920 x 1080 has 60 x 34 of them, the last row 24 pixels high
  // (1056..1079); 333 x 217 has 11 x 7, the last column 13 wide (320..332), the last row 25
  // high (192..216).
  const StillWidget widgets[] = {
      {1920,
       1080,
       {
           {"transparent", {}, 3},
           {"alert 600x300", {box(660, 390, 600, 300, 0xE03020), box(660, 615, 75, 75, 0xFFFFFF)}},
           {"alert 240x120 near a corner", {box(20, 20, 240, 120, 0x2040E0)}},
           {"transparent stretch", {}, 4},
           {"alpha 1, top-left corner", {dot(0, 0)}},
           {"alpha 1, top-right corner", {dot(1919, 0)}},
           {"alpha 1, bottom-left corner", {dot(0, 1079)}},
           {"alpha 1, bottom-right corner", {dot(1919, 1079)}},
           {"alpha 1, last pixel of a tile", {dot(31, 31)}},
           {"alpha 1, first pixel of a tile", {dot(32, 32)}},
           {"alpha 1, both sides of a tile corner", {dot(991, 575), dot(992, 576)}},
           {"alpha 1, first row of the last tile row", {dot(1055, 1056)}},
           {"alpha 1, last column of a tile's block", {dot(1887, 1063)}},
           {"alpha 1, two far corners", {dot(5, 1070), dot(1900, 7)}},
           {"alpha 1, far apart, off the edges", {dot(40, 1070), dot(1900, 40)}},
           {"half-transparent alert", {box(100, 700, 333, 111, 0x10C040, 128)}},
           {"fully opaque", {box(0, 0, 1920, 1080, 0x808080)}},
           {"alert right after the opaque frame", {box(1700, 900, 220, 180, 0xE03020)}, 1},
           {"transparent at the end", {}, 3},
       }},
      {333,
       217,
       {
           {"transparent", {}, 2},
           {"alpha 1, top-left corner", {dot(0, 0)}},
           {"alpha 1, bottom-right corner", {dot(332, 216)}},
           {"alpha 1, first column of the short last tile", {dot(320, 100)}},
           {"alpha 1, last column before it", {dot(319, 100)}},
           {"alpha 1, last row, first column", {dot(0, 216)}},
           {"alpha 1, first row of the short last tile row", {dot(200, 192)}},
           {"alert across tiles", {box(17, 29, 300, 150, 0x2040E0)}},
           {"alert off the top-left tile", {box(40, 40, 280, 170, 0xE03020)}},
           {"fully opaque", {box(0, 0, 333, 217, 0xFFFFFF)}},
           {"transparent at the end", {}, 2},
       }},
  };

  for (const StillWidget& w : widgets) {
    SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
    auto tiles = link(w.width, w.height);
    auto full = linkTo(tiles->browser);
    tiles->method = host::CaptureMethod::AlphaTiles;
    full->method = host::CaptureMethod::FullReadBack;
    host::Captures fullCaptures;

    std::int64_t now = 1000;
    std::optional<Still> previous;  // the still the previous call drew
    bool lastVisible = false;       // what the previous posted picture showed
    for (const Still& still : w.stills) {
      tvtest::showStill(tiles->browser.get(), still.patches);
      for (int i = 0; i < still.captures; ++i) {
        SCOPED_TRACE(still.name + ", capture " + std::to_string(i));
        ++now;
        obs_enter_graphics();
        tiles->lastFrameTime = full->lastFrameTime = 0;  // each call a video frame of its own
        host::captureVideo(*tiles, *captures_, now);
        host::captureVideo(*full, fullCaptures, now);
        obs_leave_graphics();
        const std::vector<Captured> fromTiles = takePosted();
        const std::vector<Captured> fromFull = take(fullCaptures);

        ASSERT_EQ(fromTiles.size(), fromFull.size());
        for (std::size_t j = 0; j < fromTiles.size(); ++j) {
          const Captured& a = fromTiles[j];
          const Captured& b = fromFull[j];
          EXPECT_EQ(a.time, b.time);
          EXPECT_EQ(a.source, b.source);
          EXPECT_EQ(a.serial, b.serial);
          EXPECT_EQ(a.frame.width, b.frame.width);
          EXPECT_EQ(a.frame.height, b.frame.height);
          EXPECT_EQ(rectOf(a.frame), rectOf(b.frame));
          EXPECT_TRUE(a.frame.data == b.frame.data) << "the packed pictures differ";
        }

        // What both posted: the picture of the previous call, unless it and the picture
        // posted before it are both transparent.
        const Rect expected = previous ? captured(previous->patches) : Rect{};
        const bool visible = expected.w != 0;
        const bool posts = previous && (visible || lastVisible);
        ASSERT_EQ(fromFull.size(), posts ? 1u : 0u) << "after " << (previous ? previous->name : "");
        if (posts) {
          const Captured& record = fromFull[0];
          EXPECT_EQ(record.time, now - 1);
          EXPECT_EQ(record.frame.width, w.width);
          EXPECT_EQ(record.frame.height, w.height);
          EXPECT_EQ(rectOf(record.frame), expected) << "of " << previous->name;
          if (visible) {
            std::vector<std::uint8_t> pixels;
            ASSERT_TRUE(vane::unpackFrame(record.frame, pixels));
            std::uint8_t lowest = 255;
            for (std::size_t k = 3; k < pixels.size(); k += 4)
              if (pixels[k] != 0)
                lowest = std::min(lowest, pixels[k]);
            EXPECT_EQ(lowest, lowestAlpha(previous->patches)) << "of " << previous->name;
          }
          lastVisible = visible;
        }
        previous = still;
      }
    }
    // Neither link fell back to the other method.
    EXPECT_EQ(tiles->targetsMethod, host::CaptureMethod::AlphaTiles);
    EXPECT_EQ(full->targetsMethod, host::CaptureMethod::FullReadBack);
    tvtest::endStill(tiles->browser.get());
  }
}

// What the two methods hold: the full read-back a texrender and two staging surfaces of the
// widget's size; the alpha tiles one texrender and the tile map, plus the read-back of a
// visible rectangle (in the smallest of four size classes that holds it; the widget's own size
// stages the texrender itself) while it is in use, let go once no picture has needed it for
// five seconds.
TEST_F(Capture, AnIdleWidgetHoldsOnePictureAndItsTileMap) {
  auto tiles = link(1920, 1080);
  auto full = linkTo(tiles->browser);
  tiles->method = host::CaptureMethod::AlphaTiles;
  full->method = host::CaptureMethod::FullReadBack;
  host::Captures fullCaptures;
  const auto captureBoth = [&](std::int64_t now) {
    obs_enter_graphics();
    tiles->lastFrameTime = full->lastFrameTime = 0;
    host::captureVideo(*tiles, *captures_, now);
    host::captureVideo(*full, fullCaptures, now);
    obs_leave_graphics();
  };
  const auto bytes = [](const Link& link) {
    obs_enter_graphics();
    const std::uint64_t n = host::captureSurfaceBytes(link);
    obs_leave_graphics();
    return n;
  };
  constexpr std::uint64_t kPicture = 1920 * 1080 * 4;
  // Blocks of 8 x 8 pixels (one byte each), 60 x 34 tiles of four bytes, staged.
  constexpr std::uint64_t kTileMap = 240 * 135 + 60 * 34 * 4 * 2;
  // The 600 x 300 alert's tiles (640 x 320) fit the half-size class: 960 x 540, staged.
  constexpr std::uint64_t kHalfClass = 960 * 540 * 4 * 2;

  tvtest::showStill(tiles->browser.get(), {});
  const std::int64_t start = 1'000'000;
  captureBoth(start);
  captureBoth(start + 1);
  EXPECT_EQ(bytes(*tiles), kPicture + kTileMap);
  EXPECT_EQ(bytes(*full), 3 * kPicture);

  tvtest::showStill(tiles->browser.get(), {box(660, 390, 600, 300, 0xE03020)});
  captureBoth(start + 2);
  captureBoth(start + 3);  // reads the alert back
  EXPECT_EQ(bytes(*tiles), kPicture + kTileMap + kHalfClass);
  // A frame of the widget's size: a staging surface only.
  tvtest::showStill(tiles->browser.get(), {box(0, 0, 1920, 1080, 0x808080)});
  captureBoth(start + 4);  // reads the alert back
  captureBoth(start + 5);  // reads the full frame back
  EXPECT_EQ(bytes(*tiles), kPicture + kTileMap + kHalfClass + kPicture);
  tvtest::showStill(tiles->browser.get(), {});
  captureBoth(start + 6);  // reads the full frame back
  captureBoth(start + 7);
  captureBoth(start + 4 + host::kRegionIdleUs);
  EXPECT_EQ(bytes(*tiles), kPicture + kTileMap + kHalfClass + kPicture);
  captureBoth(start + 5 + host::kRegionIdleUs);
  EXPECT_EQ(bytes(*tiles), kPicture + kTileMap + kPicture);
  captureBoth(start + 7 + host::kRegionIdleUs);
  EXPECT_EQ(bytes(*tiles), kPicture + kTileMap);
  EXPECT_EQ(bytes(*full), 3 * kPicture);
  // The alert twice, the full frame twice, then the closing empty picture.
  EXPECT_EQ(takePosted().size(), 5u);
  EXPECT_EQ(take(fullCaptures).size(), 5u);
  tvtest::endStill(tiles->browser.get());
}

TEST_F(Capture, ThePendingBudgetDropsAndRaisesTheFlag) {
  Captured big;
  big.frame.data.reserve(100u << 20);  // counted by what it holds allocated
  captures_->post(std::move(big));
  EXPECT_FALSE(captures_->dropped());
  Captured second;
  second.frame.data.reserve(28u << 20);
  captures_->post(std::move(second));  // 128 MiB + 360 bytes: over the budget
  EXPECT_TRUE(captures_->dropped());
  EXPECT_EQ(captures_->pendingCount(), 1u);
  EXPECT_EQ(captures_->pendingBytes(), (100u << 20) + 180u);
  // While the session stops, records are dropped without a flag.
  host::Captures fresh;
  fresh.stop();
  fresh.post(Captured{});
  EXPECT_EQ(fresh.pendingCount(), 0u);
  EXPECT_FALSE(fresh.dropped());
}

// An audio block as OBS hands it to a capture callback.
struct Block {
  std::vector<std::vector<float>> planes;
  audio_data data{};
  Block(std::uint32_t frames, std::uint32_t channels, std::uint64_t timestamp) {
    planes.resize(channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
      planes[c].resize(frames);
      for (std::uint32_t j = 0; j < frames; ++j)
        planes[c][j] = float(c + 1) + float(j) / 1e6f;
      data.data[c] = reinterpret_cast<std::uint8_t*>(planes[c].data());
    }
    data.frames = frames;
    data.timestamp = timestamp;
  }
};

TEST_F(Capture, AudioBlocksBecomeInterleavedSamplesOnTheRuntimeClock) {
  auto widget = link(64, 64);
  const std::uint64_t now = os_gettime_ns();
  Block stereo(1024, 2, now);
  host::onSourceAudio(widget.get(), nullptr, &stereo.data, true);  // muted: captured all the same
  auto posted = takePosted();
  ASSERT_EQ(posted.size(), 1u);
  const Captured& record = posted[0];
  EXPECT_TRUE(record.audio);
  EXPECT_EQ(record.time, static_cast<std::int64_t>(now / 1000));
  EXPECT_EQ(record.audioData.rate, 48000u);
  EXPECT_EQ(record.audioData.channels, 2u);
  EXPECT_EQ(record.audioData.speakers, 2u);
  ASSERT_EQ(record.audioData.samples.size(), 2048u);
  EXPECT_EQ(record.audioData.samples[0], stereo.planes[0][0]);  // left first
  EXPECT_EQ(record.audioData.samples[1], stereo.planes[1][0]);
  EXPECT_EQ(record.audioData.samples[2047], stereo.planes[1][1023]);

  // A missing plane stays silent.
  Block missing(16, 2, now);
  missing.data.data[1] = nullptr;
  host::onSourceAudio(widget.get(), nullptr, &missing.data, false);
  posted = takePosted();
  ASSERT_EQ(posted.size(), 1u);
  for (std::size_t j = 0; j < 16; ++j) {
    EXPECT_EQ(posted[0].audioData.samples[2 * j], missing.planes[0][j]);
    EXPECT_EQ(posted[0].audioData.samples[2 * j + 1], 0.0f);
  }

  // Block sizes: 0 and 131073 frames are ignored, 131072 is taken.
  struct Size {
    std::uint32_t frames;
    bool taken;
  };
  for (const Size s : {Size{0, false}, Size{131073, false}, Size{131072, true}, Size{1, true}}) {
    Block block(s.frames, 2, now);
    host::onSourceAudio(widget.get(), nullptr, &block.data, false);
    EXPECT_EQ(takePosted().size(), s.taken ? 1u : 0u) << s.frames;
  }

  // A stopped link, or a Captures that is gone, takes nothing.
  widget->running = false;
  host::onSourceAudio(widget.get(), nullptr, &stereo.data, false);
  EXPECT_TRUE(takePosted().empty());
  widget->running = true;
  captures_.reset();
  host::onSourceAudio(widget.get(), nullptr, &stereo.data, false);
}

TEST(AudioChannels, FollowOBSsSpeakerLayouts) {
  const std::pair<std::uint32_t, std::optional<std::uint32_t>> cases[] = {
      {0, std::nullopt},
      {1, 1},
      {2, 2},
      {3, 3},
      {4, 4},
      {5, 5},
      {6, 6},
      {7, std::nullopt},
      {8, 8},
      {9, std::nullopt},
      {255, std::nullopt},
  };
  for (const auto& [speakers, channels] : cases)
    EXPECT_EQ(host::channelCount(speakers), channels) << speakers;
}

TEST(AudioTime, PlacesBlocksByTheirClockOrAnchorsThem) {
  Link link;
  const std::int64_t now = 5'000'000'000;           // runtime clock, µs
  const std::int64_t wall = 1'700'000'000'000'000;  // wall clock, µs
  const auto map = [&](std::int64_t stampUs, std::int64_t atNow) {
    return host::mapAudioTime(link, static_cast<std::uint64_t>(stampUs) * 1000, 480, 48000, atNow,
                              wall + (atNow - now));
  };
  // Wall-clock stamps land on the runtime clock; runtime stamps stay; neither anchors.
  EXPECT_EQ(map(wall - 2000, now), now - 2000);
  EXPECT_EQ(map(wall + 2'999'999, now), now + 2'999'999);
  EXPECT_EQ(map(now + 1500, now), now + 1500);
  EXPECT_EQ(map(now - 2'999'999, now), now - 2'999'999);
  EXPECT_FALSE(link.audioAnchored);

  // 10 s away from both: the first block is placed at now plus its own 10 ms ...
  const std::int64_t foreign = now + 10'000'000;
  EXPECT_EQ(map(foreign, now), now + 10'000);
  EXPECT_TRUE(link.audioAnchored);
  // ... and blocks of steady spacing keep that spacing.
  EXPECT_EQ(map(foreign + 10'000, now + 10'000), now + 20'000);
  EXPECT_EQ(map(foreign + 20'000, now + 20'000), now + 30'000);
  // A block stamped earlier than the previous one re-anchors.
  EXPECT_EQ(map(foreign + 5'000, now + 30'000), now + 40'000);
  EXPECT_EQ(map(foreign + 15'000, now + 40'000), now + 50'000);
  // Drift more than 1 s ahead or 0.5 s behind the runtime clock re-anchors.
  EXPECT_EQ(map(foreign + 1'100'000, now + 50'000), now + 60'000);
  EXPECT_EQ(map(foreign + 1'110'000, now + 700'000), now + 710'000);
  EXPECT_EQ(link.lastAudioStamp, foreign + 1'110'000);
}

}  // namespace

// attachLink within a session of its own: the frontend stand-in names a collection, and the
// session is opened directly (no module is loaded to do it on an event).
class Attach : public Capture {
 protected:
  void SetUp() override {
    Capture::SetUp();
    tvtest::Frontend::install(tvtest::ObsHost::scratch() / "config").startUp("Attach");
    host::startRuntime();
    ASSERT_TRUE(host::currentRun());
  }
  void TearDown() override { host::stopRuntime(); }

  host::SourceRef widget() {
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "width", 64);
    obs_data_set_int(settings, "height", 64);
    return host::adoptSource(
        obs_source_create_private(tvtest::kWidgetSourceId, "widget", settings));
  }
  host::SourceRef output() {
    return host::adoptSource(obs_source_create_private(host::kOutputSourceId, "out", nullptr));
  }
};

TEST_F(Attach, TakesTheWidgetsSoundOnceAndGivesItBackOnStop) {
  const auto browser = widget();
  obs_source_set_audio_mixers(browser.get(), 0x3);
  obs_source_set_monitoring_type(browser.get(), OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
  const auto out = output();
  ASSERT_TRUE(host::attachLink(browser, out));
  EXPECT_EQ(obs_source_get_audio_mixers(browser.get()), 0u);
  EXPECT_EQ(obs_source_get_monitoring_type(browser.get()), OBS_MONITORING_TYPE_NONE);
  OBSDataAutoRelease settings = obs_source_get_settings(browser.get());
  EXPECT_TRUE(obs_data_get_bool(settings, "reroute_audio"));
  EXPECT_FALSE(obs_data_get_bool(settings, "shutdown"));
  EXPECT_FALSE(obs_data_get_bool(settings, "restart_when_active"));
  EXPECT_TRUE(obs_source_active(browser.get()));  // kept running although not shown

  // Attached again: true, and nothing of the widget is touched.
  obs_source_set_audio_mixers(browser.get(), 0x5);
  EXPECT_TRUE(host::attachLink(browser, out));
  EXPECT_EQ(obs_source_get_audio_mixers(browser.get()), 0x5u);
  EXPECT_EQ(host::currentRun()->captures().links().size(), 1u);

  // Closing the session unhooks the link: one active count was taken, one is given back.
  host::stopRuntime();
  EXPECT_FALSE(obs_source_active(browser.get()));
}

// A capture call on the graphics thread may hold a link while the session closes: the link is
// unhooked on the closing thread all the same, not when that call lets go.
TEST_F(Attach, ClosingTheSessionUnhooksALinkThatACaptureCallStillHolds) {
  const auto browser = widget();
  ASSERT_TRUE(host::attachLink(browser, output()));
  const host::LinkRef held = host::currentRun()->captures().links().front();
  host::stopRuntime();
  EXPECT_FALSE(held->running);
  EXPECT_FALSE(held->attached);
  EXPECT_FALSE(obs_source_active(browser.get()));
}

// A capture call on another thread may hold the session when it closes and let go of it while
// the close waits: the session (its queue, then its lock file) then goes on that thread. The
// close returns only once the lock file is closed, so that the session opened right after (a
// renamed or switched collection) finds the folder free, never "in use" by the one before.
TEST_F(Attach, ASessionLetGoOfOnAnotherThreadFreesItsFolderBeforeTheCloseReturns) {
  char* name = obs_frontend_get_current_scene_collection();
  const std::filesystem::path lock =
      host::queueFolder(host::collectionKey(name ? name : "")) / "session.lock";
  bfree(name);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::shared_ptr<host::Run> held = host::currentRun();
    ASSERT_TRUE(held);
    std::thread capture([&held] {
      std::this_thread::sleep_for(std::chrono::microseconds(1500));
      held.reset();
    });
    host::stopRuntime();
    bool folderFree = false;
    {
      const platform::FileLock next(lock);  // as the next session takes it
      folderFree = next.status() == platform::FileLock::Status::Held;
    }
    capture.join();
    ASSERT_TRUE(folderFree) << "the closed session still held its lock file";
    host::startRuntime();
    ASSERT_TRUE(host::currentRun()) << host::runtimeMessage();
  }
}

TEST_F(Attach, RefusesAnythingButALiveOutputSource) {
  const auto browser = widget();
  obs_source_set_audio_mixers(browser.get(), 0x3);
  EXPECT_FALSE(host::attachLink(browser, widget()));  // another type
  EXPECT_FALSE(host::attachLink(browser, nullptr));
  EXPECT_FALSE(host::attachLink(nullptr, output()));
  EXPECT_EQ(obs_source_get_audio_mixers(browser.get()), 0x3u);
  OBSDataAutoRelease settings = obs_source_get_settings(browser.get());
  EXPECT_FALSE(obs_data_get_bool(settings, "reroute_audio"));
  EXPECT_FALSE(obs_source_active(browser.get()));
  EXPECT_TRUE(host::currentRun()->captures().links().empty());

  host::stopRuntime();
  EXPECT_FALSE(host::attachLink(browser, output()));  // no session
}

// OpenGL knows its adapter by name only; on Direct3D 11 the device's own adapter is software
// when DXGI flags it so, when it is WARP by its ids (whatever its description says in the
// system's language), or by WARP's English name.
TEST(Renderer, SoftwareAdaptersAreKnownByWhatTheirDeviceSays) {
  constexpr std::uint32_t nvidia = 0x10de, warpVendor = 0x1414, warpDevice = 0x8c;
  struct Case {
    int device;
    const char* name;
    std::uint32_t vendor, deviceId;
    bool softwareFlag;
    bool software;
  };
  const Case cases[] = {
      {GS_DEVICE_OPENGL, "/Software", 0, 0, false, true},
      {GS_DEVICE_OPENGL, "/dev/dri/renderD128", 0, 0, false, false},
      {GS_DEVICE_OPENGL, "", 0, 0, false, false},
      {GS_DEVICE_OPENGL, "/Software/", 0, 0, false, false},
      {GS_DEVICE_OPENGL, "Microsoft Basic Render Driver", warpVendor, warpDevice, true, false},
      {GS_DEVICE_DIRECT3D_11, "Microsoft Basic Render Driver", warpVendor, warpDevice, true, true},
      {GS_DEVICE_DIRECT3D_11, "Microsoft Basic Render Driver", 0, 0, false, true},
      {GS_DEVICE_DIRECT3D_11, "Microsoft Basic Render Driver", warpVendor, warpDevice, false, true},
      {GS_DEVICE_DIRECT3D_11, "Базовый драйвер отрисовки (Майкрософт)", warpVendor, warpDevice,
       false, true},
      {GS_DEVICE_DIRECT3D_11, "", warpVendor, warpDevice, false, true},
      {GS_DEVICE_DIRECT3D_11, "Some Remote Display Adapter", 0x1234, 0x1, true, true},
      {GS_DEVICE_DIRECT3D_11, "NVIDIA GeForce RTX 4070", nvidia, 0x2786, false, false},
      {GS_DEVICE_DIRECT3D_11, "NVIDIA GeForce GTX 470", nvidia, 0x6cd, false, false},
      {GS_DEVICE_DIRECT3D_11, "Radeon", 0x1002, warpDevice, false, false},
      {GS_DEVICE_DIRECT3D_11, "/Software", 0, 0, false, false},
      {GS_DEVICE_DIRECT3D_11, "", 0, 0, false, false},
      {0, "/Software", warpVendor, warpDevice, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.device) + " \"" + c.name + "\" " + std::to_string(c.vendor) +
                 ":" + std::to_string(c.deviceId) + (c.softwareFlag ? " flagged" : ""));
    EXPECT_EQ(host::softwareAdapter(c.device, {c.name, c.vendor, c.deviceId, c.softwareFlag}),
              c.software);
  }
}

// A link left to its default settles, at its first capture, on the alpha tiles when OBS draws
// on a GPU and on the full read-back on a software renderer; one told a method keeps it.
TEST_F(Capture, ALinkByDefaultTakesTheMethodItsRendererCallsFor) {
  auto automatic = link(320, 180);
  auto told = linkTo(automatic->browser);
  told->method = host::CaptureMethod::AlphaTiles;
  EXPECT_EQ(automatic->method, host::CaptureMethod::Automatic);

  obs_enter_graphics();
  const host::Renderer renderer = host::currentRenderer();
  const std::string& adapter = renderer.name;
  host::captureVideo(*automatic, *captures_, 1000);
  host::captureVideo(*told, *captures_, 1000);
  obs_leave_graphics();

  EXPECT_FALSE(adapter.empty()) << "OBS's adapter has no name";
  const host::CaptureMethod expected =
      renderer.software ? host::CaptureMethod::FullReadBack : host::CaptureMethod::AlphaTiles;
  // Where the run knows the adapter it renders on, it says which method that calls for.
  if (const char* known = std::getenv("TALLYVANE_TEST_AUTOMATIC_METHOD")) {
    EXPECT_EQ(expected, std::string_view(known) == "alpha-tiles"
                            ? host::CaptureMethod::AlphaTiles
                            : host::CaptureMethod::FullReadBack)
        << adapter << " is taken for " << (renderer.software ? "software" : "a GPU");
  }
  EXPECT_EQ(automatic->method, expected) << adapter;
  EXPECT_EQ(automatic->targetsMethod, expected) << adapter;
  EXPECT_EQ(told->targetsMethod, host::CaptureMethod::AlphaTiles) << adapter;

  // OBS's log says once which adapter settled it on which method.
  const std::string said =
      "[Tallyvane] adapter \"" + adapter + "\": widgets are captured with " +
      (renderer.software ? "the full read-back (software renderer)" : "alpha tiles");
  int lines = 0;
  for (const tvtest::LogLine& line : tvtest::ObsHost::log())
    lines += line.text == said;
  EXPECT_EQ(lines, 1) << said;
}
