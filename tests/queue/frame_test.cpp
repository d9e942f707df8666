/*
 * Checks packing a BGRA picture into a Frame, which holds the bounding rectangle of the pixels
 * with non-zero alpha and those pixels as an LZ4 block, and unpacking it again. Packing is judged
 * against a slow per-pixel reference defined here, on chosen and on seeded random pictures.
 * Packing just a region must give the same Frame, byte for byte, as packing the whole picture
 * around it. The unpacking tests start from a good Frame and damage its rectangle or data,
 * expecting refusal or output of exactly the claimed size.
 */
#include "queue/frame.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vane {
namespace {

// A B, G, R, A picture with rows `stride` bytes apart.
struct Picture {
  // The order of these fields matters: `bytes` is sized from `stride`, so `stride` must be
  // declared, and thus initialised, before it.
  std::uint32_t width, height, stride;
  std::vector<std::uint8_t> bytes;

  // A stride of 0 means tight rows of w * 4 bytes. All bytes start at 0, so a new picture is fully
  // transparent.
  Picture(std::uint32_t w, std::uint32_t h, std::uint32_t s = 0)
      : width(w), height(h), stride(s ? s : w * 4), bytes(std::size_t{stride} * h, 0) {}

  // Does no range check: a column past the width lands in the padding or in the next row.
  std::uint8_t* pixel(std::uint32_t col, std::uint32_t row) {
    return bytes.data() + std::size_t{row} * stride + std::size_t{col} * 4;
  }
  void set(std::uint32_t col, std::uint32_t row, std::uint8_t b, std::uint8_t g, std::uint8_t r,
           std::uint8_t a) {
    std::uint8_t* p = pixel(col, row);
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  }
  Frame pack() const { return packFrame(bytes.data(), stride, width, height); }
};

struct Rect {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The plain per-pixel rule: bounding box of every pixel whose alpha byte is non-zero.
Rect referenceRect(const Picture& p) {
  // Left and top start one past the last valid index, so the first visible pixel always replaces
  // them. If top still equals the height after the scan, no pixel was visible.
  std::uint32_t left = p.width, right = 0, top = p.height, bottom = 0;
  for (std::uint32_t row = 0; row < p.height; ++row) {
    for (std::uint32_t col = 0; col < p.width; ++col) {
      if (p.bytes[std::size_t{row} * p.stride + std::size_t{col} * 4 + 3] != 0) {
        left = std::min(left, col), right = std::max(right, col);
        top = std::min(top, row), bottom = std::max(bottom, row);
      }
    }
  }
  if (top == p.height)
    return {};
  // Right and bottom are inclusive, hence the + 1: visible columns 3 and 12 give a width of 10.
  return {left, top, right - left + 1, bottom - top + 1};
}

// Joins the rectangle's rows with no padding between them, the layout unpackFrame has to produce.
// An empty rectangle gives no bytes.
std::vector<std::uint8_t> referenceContent(const Picture& p, const Rect& r) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t row = r.y; row < r.y + r.h; ++row) {
    const std::uint8_t* begin = p.bytes.data() + std::size_t{row} * p.stride + std::size_t{r.x} * 4;
    out.insert(out.end(), begin, begin + std::size_t{r.w} * 4);
  }
  return out;
}

Rect rectOf(const Frame& f) {
  return {f.x, f.y, f.contentWidth, f.contentHeight};
}

// Packs, checks the result against the plain rule and the picture's bytes, and returns it.
Frame packAndVerify(const Picture& p) {
  // The checks here are EXPECT and not ASSERT because gtest's ASSERT macros need a function
  // returning void, and this one returns the Frame.
  Frame f = p.pack();
  EXPECT_EQ(f.width, p.width);
  EXPECT_EQ(f.height, p.height);
  const Rect expected = referenceRect(p);
  EXPECT_EQ(rectOf(f), expected);
  // The two stray bytes prove that unpackFrame replaces the old contents of `out` rather than
  // appending to them, also when the picture is empty.
  std::vector<std::uint8_t> out{7, 7};
  EXPECT_TRUE(unpackFrame(f, out));
  EXPECT_EQ(out, referenceContent(p, expected));
  if (expected.w == 0) {
    EXPECT_TRUE(f.data.empty());
  }
  return f;
}

TEST(PackFrame, FullyTransparent1080pIsEmptyPictureOfFullSize) {
  Picture p(1920, 1080);
  // Colour without alpha is still transparent.
  for (std::uint32_t row = 0; row < 1080; row += 7)
    p.set(row % 1920, row, 255, 255, 255, 0);
  const Frame f = p.pack();
  EXPECT_EQ(f.width, 1920u);
  EXPECT_EQ(f.height, 1080u);
  EXPECT_EQ(rectOf(f), Rect{});
  EXPECT_TRUE(f.data.empty());
}

TEST(PackFrame, SinglePixelWithAlphaOne) {
  Picture p(64, 48);
  p.set(10, 20, 0x11, 0x22, 0x33, 1);
  const Frame f = p.pack();
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(rectOf(f), (Rect{10, 20, 1, 1}));
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(unpackFrame(f, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 1}));
}

TEST(PackFrame, FullWidthContentIsPackedFromTheRowsInPlace) {
  // The same content with and without row padding must give the same LZ4 block: one is
  // compressed where it lies, the other through the scratch buffer.
  Picture tight(37, 9), padded(37, 9, 37 * 4 + 12);
  for (std::uint32_t row = 2; row < 7; ++row) {
    for (std::uint32_t col = 0; col < 37; ++col) {
      // Varies the first byte of each pixel so that a shifted or swapped row changes the block.
      // The value wraps at 256: row 6, column 36 is 258, stored as 2.
      const auto v = static_cast<std::uint8_t>(row * 37 + col);
      tight.set(col, row, v, 1, 2, 200);
      padded.set(col, row, v, 1, 2, 200);
    }
  }
  const Frame a = packAndVerify(tight);
  const Frame b = packAndVerify(padded);
  EXPECT_EQ(rectOf(a), (Rect{0, 2, 37, 5}));
  EXPECT_EQ(a.data, b.data);
}

TEST(PackFrame, OnlyTheAlphaByteDecides) {
  // Every byte but alpha set in the whole picture; two pixels with alpha span the rectangle.
  Picture p(16, 16);
  for (std::uint32_t row = 0; row < 16; ++row)
    for (std::uint32_t col = 0; col < 16; ++col)
      p.set(col, row, 255, 255, 255, 0);
  // Columns 3 to 12 and rows 4 to 9 give the 10 x 6 rectangle. The second pixel has alpha 1, the
  // smallest value that counts as visible.
  p.set(3, 4, 1, 2, 3, 255);
  p.set(12, 9, 4, 5, 6, 1);
  const Frame f = packAndVerify(p);
  EXPECT_EQ(rectOf(f), (Rect{3, 4, 10, 6}));
}

struct BadInput {
  std::string name;
  bool nullPixels;
  std::uint32_t stride, width, height;
};

TEST(PackFrame, BadInputGivesEmptyPictureOfThePassedSize) {
  // An opaque buffer large enough for the valid cases, so that any read of it would show.
  std::vector<std::uint8_t> opaque(std::size_t{64} * 64 * 4, 0xFF);
  // Some cases describe more memory than the 16384-byte buffer holds, such as one row of 8193
  // pixels (32772 bytes), so they must be refused before any pixel is read. In the pixel-count
  // case both sides are within 8192, but 8192 * 2049 is 16785408.
  const BadInput cases[] = {
      {"stride one byte short", false, 16 * 4 - 1, 16, 16},
      {"stride zero", false, 0, 16, 16},
      {"width 0", false, 64, 0, 16},
      {"width 8193", false, 8193 * 4, 8193, 1},
      {"height 0", false, 64, 16, 0},
      {"height 8193", false, 64, 16, 8193},
      {"more than 16777216 pixels", false, 8192 * 4, 8192, 2049},
      {"null pixels", true, 64, 16, 16},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame f = packFrame(c.nullPixels ? nullptr : opaque.data(), c.stride, c.width, c.height);
    // The passed size is kept even when it is itself the invalid part, such as 0 or 8193.
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(rectOf(f), Rect{});
    EXPECT_TRUE(f.data.empty());
  }
}

TEST(PackFrame, LargestPictureIsAccepted) {
  // 8192 x 2048 is exactly 16777216 pixels: accepted, content found in the last row.
  Picture p(8192, 2048);
  // Two opposite corners stretch the rectangle over the whole picture, so the content is 8192 *
  // 2048 * 4 = 67108864 bytes, also the largest size unpackFrame accepts.
  p.set(8191, 2047, 9, 8, 7, 6);
  p.set(0, 0, 1, 2, 3, 4);
  const Frame f = p.pack();
  EXPECT_EQ(rectOf(f), (Rect{0, 0, 8192, 2048}));
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(unpackFrame(f, out));
  EXPECT_EQ(out, p.bytes);
}

TEST(PackFrame, RandomPicturesMatchThePlainRule) {
  // The fixed seed makes a failing round repeatable within one build. Another standard library may
  // map the same generator output to different picks.
  std::mt19937 rng(20261215);
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
  };
  for (int round = 0; round < 3000; ++round) {
    const std::uint32_t w = pick(1, 70), h = pick(1, 40);
    // A quarter of the rounds have tight rows. The others add 4 to 39 bytes, so strides that are
    // not a multiple of 4 occur too.
    const std::uint32_t padding = pick(0, 3) == 0 ? 0 : pick(1, 9) * 4 + pick(0, 3);
    Picture p(w, h, w * 4 + padding);
    // Padding bytes are opaque: the scan must not look past the last column.
    std::fill(p.bytes.begin(), p.bytes.end(), 0xFF);
    // Clears alpha in the real pixels only, which leaves the padding at 0xFF. A scan running into
    // it would widen the rectangle.
    for (std::uint32_t row = 0; row < h; ++row)
      for (std::uint32_t col = 0; col < w; ++col)
        p.set(col, row, 0xAB, 0xCD, 0xEF, 0);
    // From empty through a few isolated pixels (including at the group edges) to dense.
    const std::uint32_t visible = pick(0, 3) == 0 ? 0 : pick(1, pick(1, 3) == 1 ? w * h : 4);
    // The same position may be drawn twice, so `visible` is an upper bound. Alpha is at least 1,
    // so a pixel set here always counts.
    for (std::uint32_t k = 0; k < visible; ++k) {
      p.set(pick(0, w - 1), pick(0, h - 1), static_cast<std::uint8_t>(k),
            static_cast<std::uint8_t>(round), 7, static_cast<std::uint8_t>(pick(1, 255)));
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(w) + "x" +
                 std::to_string(h) + " stride " + std::to_string(p.stride));
    packAndVerify(p);
    if (HasFailure())
      break;
  }
}

TEST(PackFrame, EachThreadPacksIntoItsOwnScratch) {
  // Threads pack different non-contiguous rectangles at once; each result must be its own.
  auto work = [](std::uint32_t seed, bool* ok) {
    std::mt19937 rng(seed);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    *ok = true;
    for (int i = 0; i < 200 && *ok; ++i) {
      const std::uint32_t w = 40 + below(60), h = 20 + below(30);
      Picture p(w, h);
      // Column 0 and the last column stay transparent, so the rectangle is narrower than the
      // picture and its rows are not contiguous. With w at least 40, x is at most w / 2, so the
      // rectangle is never empty.
      const std::uint32_t x = 1 + below(w / 2), y = below(h);
      for (std::uint32_t row = y; row < h; ++row)
        for (std::uint32_t col = x; col < w - 1; ++col)
          p.set(col, row, static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(i),
                static_cast<std::uint8_t>(col), 255);
      // The seed and the loop index are part of every visible pixel, so bytes from another
      // thread's picture would not match the reference.
      const Frame f = p.pack();
      std::vector<std::uint8_t> out;
      *ok = unpackFrame(f, out) && out == referenceContent(p, referenceRect(p));
    }
  };
  // Each thread writes its own element, and the array is read only after every join, so no lock is
  // needed. The threads report through these flags and the main thread does the expecting.
  bool ok[4];
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < 4; ++t)
    threads.emplace_back(work, t + 1, &ok[t]);
  for (std::thread& t : threads)
    t.join();
  for (bool b : ok)
    EXPECT_TRUE(b);
}

// The region (x, y, w, h) of picture `p` copied into a buffer of its own with rows `stride`
// bytes apart (w * 4 when 0), the padding opaque: the region alone, as capture reads it back.
std::vector<std::uint8_t> regionBytes(const Picture& p, const Rect& r, std::uint32_t stride) {
  // Filling with 0xFF first leaves the padding opaque after the rows are copied in, so a scan that
  // reads past a region row would find false visible pixels.
  std::vector<std::uint8_t> out(std::size_t{stride} * r.h, 0xFF);
  for (std::uint32_t row = 0; row < r.h; ++row) {
    std::memcpy(out.data() + std::size_t{row} * stride,
                p.bytes.data() + std::size_t{r.y + row} * p.stride + std::size_t{r.x} * 4,
                std::size_t{r.w} * 4);
  }
  return out;
}

// Compares the compressed blocks themselves, not the unpacked pixels, so both ways of packing must
// feed LZ4 the same bytes.
void expectSameFrame(const Frame& a, const Frame& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(rectOf(a), rectOf(b));
  EXPECT_EQ(a.data, b.data);
}

struct RegionCase {
  std::string name;
  std::uint32_t width, height;  // the picture
  Rect visible;                 // filled with distinct opaque-ish pixels; empty: none
  Rect region;                  // covers `visible`
  std::uint32_t padding;        // bytes past each region row
};

TEST(PackRegion, GivesExactlyWhatTheWholePictureGives) {
  const RegionCase cases[] = {
      {"transparent region", 64, 48, {}, {8, 8, 16, 16}, 0},
      {"the whole picture", 64, 48, {5, 6, 20, 10}, {0, 0, 64, 48}, 0},
      {"region is the visible rectangle", 64, 48, {5, 6, 20, 10}, {5, 6, 20, 10}, 0},
      {"visible inside a larger region", 64, 48, {9, 13, 7, 3}, {0, 8, 32, 16}, 0},
      {"padded rows", 64, 48, {9, 13, 7, 3}, {0, 8, 32, 16}, 12},
      {"odd padding", 64, 48, {9, 13, 7, 3}, {0, 8, 32, 16}, 5},
      {"one pixel, top-left corner", 61, 37, {0, 0, 1, 1}, {0, 0, 32, 32}, 0},
      {"one pixel, top-right corner", 61, 37, {60, 0, 1, 1}, {32, 0, 29, 32}, 0},
      {"one pixel, bottom-left corner", 61, 37, {0, 36, 1, 1}, {0, 32, 32, 5}, 0},
      {"one pixel, bottom-right corner", 61, 37, {60, 36, 1, 1}, {32, 32, 29, 5}, 0},
      {"full-width rows, in place", 40, 20, {0, 4, 40, 6}, {0, 0, 40, 20}, 0},
      {"full-width rows of the region only", 40, 20, {8, 4, 16, 6}, {8, 0, 16, 20}, 0},
      {"1080p alert in its tiles", 1920, 1080, {660, 390, 600, 300}, {640, 384, 640, 320}, 0},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(c.width, c.height);
    // The alpha formula yields 1 to 255 and never 0, so every pixel of `visible` counts and the
    // expected rectangle is exactly `visible`. An empty `visible` skips both loops.
    for (std::uint32_t row = c.visible.y; row < c.visible.y + c.visible.h; ++row)
      for (std::uint32_t col = c.visible.x; col < c.visible.x + c.visible.w; ++col)
        p.set(col, row, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row), 0x5A,
              static_cast<std::uint8_t>(1 + (col + row) % 255));
    const std::uint32_t stride = c.region.w * 4 + c.padding;
    const std::vector<std::uint8_t> region = regionBytes(p, c.region, stride);
    const Frame whole = packAndVerify(p);
    // The region's offset has to be added to what is found inside it: with the region at row 8,
    // content starting at its row 5 must be reported at y 13.
    const Frame part = packRegion(region.data(), stride, c.region.x, c.region.y, c.region.w,
                                  c.region.h, c.width, c.height);
    expectSameFrame(part, whole);
    EXPECT_EQ(rectOf(part), c.visible);
  }
}

TEST(PackRegion, BadInputGivesEmptyPictureOfThePassedSize) {
  std::vector<std::uint8_t> opaque(std::size_t{64} * 64 * 4, 0xFF);
  struct Bad {
    std::string name;
    bool nullPixels;
    std::uint32_t stride, x, y, w, h, width, height;
  };
  // The edge cases overshoot by one, 49 + 16 = 65 against 64. In the overflow case 0xFFFFFFF0 + 16
  // wraps to 0 in 32 bits, so a plain x + w <= width test would let it through.
  const Bad cases[] = {
      {"null pixels", true, 64, 0, 0, 16, 16, 64, 64},
      {"stride one byte short", false, 16 * 4 - 1, 0, 0, 16, 16, 64, 64},
      {"region width 0", false, 64, 0, 0, 0, 16, 64, 64},
      {"region height 0", false, 64, 0, 0, 16, 0, 64, 64},
      {"region past the right edge", false, 64, 49, 0, 16, 16, 64, 64},
      {"region past the bottom edge", false, 64, 0, 49, 16, 16, 64, 64},
      {"region offset overflowing", false, 64, 0xFFFFFFF0u, 0, 16, 16, 64, 64},
      {"picture width 0", false, 64, 0, 0, 1, 1, 0, 64},
      {"picture width 8193", false, 64, 0, 0, 16, 16, 8193, 1},
      {"more than 16777216 pixels", false, 64, 0, 0, 16, 16, 8192, 2049},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame f = packRegion(c.nullPixels ? nullptr : opaque.data(), c.stride, c.x, c.y, c.w, c.h,
                               c.width, c.height);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(rectOf(f), Rect{});
    EXPECT_TRUE(f.data.empty());
  }
  // The largest region of the largest picture is accepted.
  Picture p(8192, 2048);
  p.set(8191, 2047, 9, 8, 7, 6);
  // The pointer addresses the region's first pixel while the stride is still the whole picture's,
  // so a region can be packed straight from a larger buffer. Only the last four bytes of this one
  // belong to it.
  const Frame f = packRegion(p.bytes.data() + std::size_t{2047} * p.stride + 8191 * 4, p.stride,
                             8191, 2047, 1, 1, 8192, 2048);
  EXPECT_EQ(rectOf(f), (Rect{8191, 2047, 1, 1}));
}

TEST(PackRegion, RandomRegionsMatchTheWholePicture) {
  std::mt19937 rng(20260317);
  auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
    return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
  };
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t w = pick(1, 90), h = pick(1, 50);
    Picture p(w, h);
    // Content inside a random rectangle; a region around it, reaching further at random.
    Rect inner{pick(0, w - 1), pick(0, h - 1), 0, 0};
    // The upper bounds use the x and y already drawn, which keeps the rectangle inside the picture
    // and at least one pixel in size.
    inner.w = pick(1, w - inner.x), inner.h = pick(1, h - inner.y);
    const std::uint32_t visible = pick(0, 4) == 0 ? 0 : pick(1, pick(0, 1) ? 4 : inner.w * inner.h);
    for (std::uint32_t k = 0; k < visible; ++k) {
      p.set(inner.x + pick(0, inner.w - 1), inner.y + pick(0, inner.h - 1),
            static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(round), 3,
            static_cast<std::uint8_t>(pick(1, 255)));
    }
    Rect region;
    // Draws the region's left and top edges first, then its right and bottom edges, from which the
    // offsets are subtracted. For w = 90 and an inner rectangle over columns 20 to 29, a region.x
    // of 5 allows widths 25 to 85. The region thus always covers the inner rectangle, without
    // which the two Frames could differ.
    region.x = pick(0, inner.x), region.y = pick(0, inner.y);
    region.w = pick(inner.x + inner.w, w) - region.x;
    region.h = pick(inner.y + inner.h, h) - region.y;
    const std::uint32_t stride = region.w * 4 + (pick(0, 2) == 0 ? pick(1, 9) * 4 : 0);
    const std::vector<std::uint8_t> bytes = regionBytes(p, region, stride);
    SCOPED_TRACE("round " + std::to_string(round));
    expectSameFrame(packRegion(bytes.data(), stride, region.x, region.y, region.w, region.h, w, h),
                    packFrame(p.bytes.data(), p.stride, w, h));
    if (HasFailure())
      break;
  }
}

// A valid Frame for the tests below to damage: 20 columns by 12 rows, 960 bytes unpacked, with a
// transparent margin on all sides.
Frame packedSample() {
  Picture p(30, 20);
  for (std::uint32_t row = 3; row < 15; ++row)
    for (std::uint32_t col = 5; col < 25; ++col)
      p.set(col, row, static_cast<std::uint8_t>(col * row), static_cast<std::uint8_t>(row), 0, 255);
  return p.pack();
}

TEST(UnpackFrame, EmptyPicture) {
  Frame empty;
  empty.width = 100, empty.height = 50;
  std::vector<std::uint8_t> out{1, 2, 3};
  EXPECT_TRUE(unpackFrame(empty, out));
  EXPECT_TRUE(out.empty());

  // A zero rectangle that still carries data is not a valid empty picture.
  Frame stray = empty;
  stray.data = {0x10, 0x00};
  out = {1};
  EXPECT_FALSE(unpackFrame(stray, out));
  stray.contentWidth = 5;  // one side zero is still an empty picture
  EXPECT_FALSE(unpackFrame(stray, out));
}

TEST(UnpackFrame, RefusesRectanglesAndDataOutsideTheLimits) {
  const Frame good = packedSample();
  struct Case {
    std::string name;
    void (*mutate)(Frame&);
  };
  // Both sides can be within 8192 and still be too much together: 8192 * 2049 * 4 is 67141632
  // bytes.
  const Case cases[] = {
      {"content width 8193", [](Frame& f) { f.contentWidth = 8193, f.contentHeight = 1; }},
      {"content height 8193", [](Frame& f) { f.contentHeight = 8193, f.contentWidth = 1; }},
      {"more than 67108864 bytes", [](Frame& f) { f.contentWidth = 8192, f.contentHeight = 2049; }},
      {"empty data", [](Frame& f) { f.data.clear(); }},
      {"data longer than LZ4 can produce",
       [](Frame& f) {
         // For the sample's 960 bytes the bound is 960 + 960 / 255 + 16 = 979, so the data grows
         // to 980 bytes. The original block stays intact at the front.
         f.data.resize(static_cast<std::size_t>(LZ4_compressBound(
                           static_cast<int>(f.contentWidth * f.contentHeight * 4))) +
                       1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f = good;
    c.mutate(f);
    std::vector<std::uint8_t> out{4, 5, 6};
    EXPECT_FALSE(unpackFrame(f, out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 5, 6}));  // left unchanged
  }
}

TEST(UnpackFrame, RefusesCorruptedOrMismatchedData) {
  const Frame good = packedSample();
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(unpackFrame(good, out));
  ASSERT_EQ(out.size(), 20u * 12 * 4);

  Frame truncated = good;
  // An LZ4 block ends in literals, so dropping the last byte leaves the final run shorter than its
  // stated length.
  truncated.data.pop_back();
  EXPECT_FALSE(unpackFrame(truncated, out));

  Frame taller = good;  // the block holds fewer bytes than the rectangle claims
  // The rectangle now claims 13 rows, 1040 bytes, while the block yields 960. Decoding without an
  // error is not enough; the size must match exactly.
  taller.contentHeight += 1;
  EXPECT_FALSE(unpackFrame(taller, out));

  Frame shorter = good;  // the block holds more bytes than the rectangle claims
  shorter.contentHeight -= 1;
  EXPECT_FALSE(unpackFrame(shorter, out));

  // Every single-byte corruption is either refused or unpacks to exactly the claimed size;
  // none may crash or write past the output (ASan watches).
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < good.data.size(); ++i) {
    Frame bad = good;
    // The mask is 1 to 255, never 0, so the byte really changes.
    bad.data[i] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    std::vector<std::uint8_t> o;
    // Success is allowed here: a changed literal can still decode to the full size, only with
    // different pixels.
    if (unpackFrame(bad, o)) {
      EXPECT_EQ(o.size(), good.contentWidth * good.contentHeight * 4u);
    }
  }

  Frame garbage = good;  // a token that claims a match offset before the start of the block
  // The rectangle stays valid and the data is short enough, so the refusal has to come from
  // decoding the block.
  garbage.data = {0x0F, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(unpackFrame(garbage, out));
}

}  // namespace
}  // namespace vane
