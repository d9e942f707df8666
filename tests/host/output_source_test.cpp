// The output source type registered by the loaded module, judged by what it reports and what
// it draws: sources are made through libobs, pictures handed to them as the runtime hands
// them (showFrame, reached through the test probe), and rendering is read back from the GPU.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "queue/frame.h"
#include "testhost/plugin.h"

namespace {

using tvtest::ObsHost;
using tvtest::Pixels;
using tvtest::Plugin;
using tvtest::renderSource;

struct Bgra {
  std::uint8_t b, g, r, a;
  bool operator==(const Bgra&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bgra& p) {
  return out << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << "," << int(p.a) << ")";
}

Bgra pixelAt(const Pixels& pixels, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = pixels.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A picture of `width` x `height`, transparent but for a rectangle whose pixel (i, j) is a
// pattern of its position, so that any misplacement or flip shows.
std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                                  std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> bgra(std::size_t{width} * height * 4, 0);
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      std::uint8_t* p = &bgra[(std::size_t{y + j} * width + x + i) * 4];
      p[0] = static_cast<std::uint8_t>(i * 7);
      p[1] = static_cast<std::uint8_t>(j * 5);
      p[2] = static_cast<std::uint8_t>(200);
      p[3] = 255;
    }
  }
  return bgra;
}

class OutputSource : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(plugin_.module(), nullptr); }

  OBSSourceAutoRelease create(int width, int height, bool withSize = true) {
    OBSDataAutoRelease settings = obs_data_create();
    if (withSize) {
      obs_data_set_int(settings, "width", width);
      obs_data_set_int(settings, "height", height);
    }
    return obs_source_create("tallyvane_output", "Alerts", settings, nullptr);
  }

  bool show(obs_source_t* source, const vane::Frame& frame) {
    return Plugin::probe<tallyvane_probe_show_frame_fn>("tallyvane_probe_show_frame")(
        source, frame.width, frame.height, frame.x, frame.y, frame.contentWidth,
        frame.contentHeight, frame.data.data(), frame.data.size());
  }

  Plugin plugin_;
};

TEST_F(OutputSource, SizeComesFromTheSettingsAndDefaultsToOne) {
  struct Case {
    int width, height;
    bool withSize;
    std::uint32_t expectWidth, expectHeight;
  };
  const Case cases[] = {
      {800, 600, true, 800, 600},
      {0, 0, false, 1, 1},
      {0, 600, true, 1, 600},
      {-5, -1, true, 1, 1},
  };
  for (const Case& c : cases) {
    OBSSourceAutoRelease source = create(c.width, c.height, c.withSize);
    ASSERT_TRUE(source);
    EXPECT_EQ(obs_source_get_width(source), c.expectWidth) << c.width;
    EXPECT_EQ(obs_source_get_height(source), c.expectHeight) << c.height;
    // Nothing to draw yet.
    const Pixels pixels = renderSource(source, 16, 16);
    EXPECT_EQ(pixelAt(pixels, 8, 8), (Bgra{0, 0, 0, 0}));
  }
}

TEST_F(OutputSource, DrawsThePictureAtItsRectangleAndNothingElse) {
  OBSSourceAutoRelease source = create(800, 600);
  const auto bgra = picture(1280, 720, 490, 260, 300, 200);
  const vane::Frame frame = vane::packFrame(bgra.data(), 1280 * 4, 1280, 720);
  ASSERT_EQ(frame.contentWidth, 300u);
  ASSERT_TRUE(show(source, frame));

  EXPECT_EQ(obs_source_get_width(source), 1280u);
  EXPECT_EQ(obs_source_get_height(source), 720u);
  const Pixels pixels = renderSource(source);
  ASSERT_EQ(pixels.width, 1280u);
  std::size_t wrong = 0;
  for (std::uint32_t y = 0; y < 720; ++y) {
    for (std::uint32_t x = 0; x < 1280; ++x) {
      const std::uint8_t* want = &bgra[(std::size_t{y} * 1280 + x) * 4];
      if (std::memcmp(pixels.at(x, y), want, 4) != 0 && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << pixelAt(pixels, x, y);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(OutputSource, DrawsPremultipliedPixelsOverWhatLiesBeneath) {
  // A scene: an output source showing opaque red below, the one under test above it.
  OBSSceneAutoRelease scene = obs_scene_create_private("Blend");
  OBSSourceAutoRelease red = create(64, 64);
  std::vector<std::uint8_t> opaque(64 * 64 * 4, 0);
  for (std::size_t i = 0; i < opaque.size(); i += 4) {
    opaque[i + 2] = 255;
    opaque[i + 3] = 255;
  }
  ASSERT_TRUE(show(red, vane::packFrame(opaque.data(), 64 * 4, 64, 64)));
  obs_scene_add(scene, red);
  OBSSourceAutoRelease source = create(64, 64);
  obs_scene_add(scene, source);

  // Half-transparent blue, premultiplied: B = 128 at alpha 128.
  std::vector<std::uint8_t> bgra(64 * 64 * 4, 0);
  for (std::size_t i = 0; i < 16 * 4; i += 4) {
    bgra[i + 0] = 128;
    bgra[i + 3] = 128;
  }
  ASSERT_TRUE(show(source, vane::packFrame(bgra.data(), 64 * 4, 64, 64)));
  const Pixels pixels = renderSource(obs_scene_get_source(scene), 64, 64);
  // source + destination x (1 - source alpha). The source is marked sRGB, so OBS blends in
  // linear light: red 1.0 x (1 - 128/255) in linear, encoded back to sRGB; blue is the
  // source's own (nothing beneath).
  const auto encode = [](double linear) {
    const double srgb =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return srgb * 255.0;
  };
  const Bgra blended = pixelAt(pixels, 3, 0);
  EXPECT_EQ(blended.b, 128);
  EXPECT_EQ(blended.g, 0);
  EXPECT_NEAR(blended.r, encode(1.0 - 128.0 / 255.0), 1.0);
  EXPECT_EQ(blended.a, 255);
  EXPECT_EQ(pixelAt(pixels, 40, 40), (Bgra{0, 0, 255, 255}));  // red alone
}

TEST_F(OutputSource, EmptyAndCorruptFramesDrawNothingAndKeepTheSize) {
  OBSSourceAutoRelease source = create(800, 600);
  const auto bgra = picture(640, 480, 10, 20, 30, 40);
  const vane::Frame good = vane::packFrame(bgra.data(), 640 * 4, 640, 480);
  ASSERT_TRUE(show(source, good));
  ASSERT_EQ(pixelAt(renderSource(source), 15, 25).a, 255);

  struct Case {
    const char* what;
    vane::Frame frame;
  };
  vane::Frame empty{1920, 1080, 0, 0, 0, 0, {}};  // an empty picture may carry another size
  vane::Frame corrupt = good;
  corrupt.width = corrupt.height = 1000;
  corrupt.data.assign(corrupt.data.size(), 0xFF);  // not an LZ4 block of the right length
  vane::Frame truncated = good;
  truncated.data.resize(truncated.data.size() / 2);
  vane::Frame outside = good;
  outside.x = 630;  // the rectangle leaves the picture
  const Case cases[] = {
      {"corrupt data", corrupt},
      {"truncated data", truncated},
      {"rectangle outside", outside},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(show(source, good));
    ASSERT_TRUE(show(source, c.frame));
    EXPECT_EQ(obs_source_get_width(source), 640u) << c.what;
    EXPECT_EQ(obs_source_get_height(source), 480u) << c.what;
    const Pixels pixels = renderSource(source);
    EXPECT_EQ(pixelAt(pixels, 15, 25), (Bgra{0, 0, 0, 0})) << c.what;
  }

  // An empty picture clears the drawing; its own full size is taken.
  ASSERT_TRUE(show(source, good));
  ASSERT_TRUE(show(source, empty));
  EXPECT_EQ(obs_source_get_width(source), 1920u);
  EXPECT_EQ(pixelAt(renderSource(source, 640, 480), 15, 25), (Bgra{0, 0, 0, 0}));
  // An empty picture without a size keeps the last one.
  ASSERT_TRUE(show(source, vane::Frame{}));
  EXPECT_EQ(obs_source_get_width(source), 1920u);
  EXPECT_EQ(obs_source_get_height(source), 1080u);
}

TEST_F(OutputSource, EachNewPictureReplacesTheLastWhateverItsContentSize) {
  OBSSourceAutoRelease source = create(200, 100);
  struct Step {
    std::uint32_t x, y, w, h;
  };
  // Same content size twice (the texture is reused), then another size, then back.
  const Step steps[] = {{0, 0, 50, 20}, {100, 50, 50, 20}, {10, 10, 180, 80}, {5, 5, 50, 20}};
  for (const Step& s : steps) {
    const auto bgra = picture(200, 100, s.x, s.y, s.w, s.h);
    ASSERT_TRUE(show(source, vane::packFrame(bgra.data(), 200 * 4, 200, 100)));
    const Pixels pixels = renderSource(source);
    EXPECT_EQ(std::memcmp(pixels.bgra.data(), bgra.data(), bgra.size()), 0)
        << "rectangle at " << s.x << "," << s.y << " size " << s.w << "x" << s.h;
  }
}

TEST_F(OutputSource, OnlyLiveOutputSourcesHaveAnOutlet) {
  const auto bgra = picture(8, 8, 0, 0, 8, 8);
  const vane::Frame frame = vane::packFrame(bgra.data(), 8 * 4, 8, 8);
  OBSSceneAutoRelease scene = obs_scene_create_private("Another type");
  EXPECT_FALSE(show(obs_scene_get_source(scene), frame));

  obs_source_t* gone = nullptr;
  {
    OBSSourceAutoRelease source = create(8, 8);
    EXPECT_TRUE(show(source, frame));
    gone = source.Get();
  }  // released: OBS destroys it, and its Outlet leaves the registry
  obs_wait_for_destroy_queue();
  EXPECT_FALSE(show(gone, frame));
}

}  // namespace
