// The generated 32 x 32 icon: three bars and a triangle pointing right, orange on dark, with
// transparent corners.

#include "ui/model/icon.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kOrange = 0xFFFFB45E;
constexpr std::uint32_t kDark = 0xFF182220;

std::uint32_t pixel(int x, int y) {
  static const auto pixels = ui::iconPixels();
  return pixels[static_cast<std::size_t>(y * ui::kIconSide + x)];
}

// Rows top-down: '.' transparent, 'o' orange, '#' dark.
const char* const kPicture[ui::kIconSide] = {
    "..############################..",  // 0
    "..############################..",  // 1
    "################################",  // 2
    "################################",  // 3
    "################################",  // 4
    "################################",  // 5
    "################################",  // 6
    "################################",  // 7
    "##################o#############",  // 8
    "#####oooooooooo###oo############",  // 9
    "#####oooooooooo###ooo###########",  // 10
    "#####oooooooooo###oooo##########",  // 11
    "##################ooooo#########",  // 12
    "##################oooooo########",  // 13
    "##################ooooooo#######",  // 14
    "#####oooooooooo###oooooooo######",  // 15
    "#####oooooooooo###ooooooooo#####",  // 16
    "#####oooooooooo###oooooooo######",  // 17
    "##################ooooooo#######",  // 18
    "##################oooooo########",  // 19
    "##################ooooo#########",  // 20
    "#####oooooooooo###oooo##########",  // 21
    "#####oooooooooo###ooo###########",  // 22
    "#####oooooooooo###oo############",  // 23
    "##################o#############",  // 24
    "################################",  // 25
    "################################",  // 26
    "################################",  // 27
    "################################",  // 28
    "################################",  // 29
    "..############################..",  // 30
    "..############################..",  // 31
};

TEST(Icon, EveryPixelAsDrawn) {
  for (int y = 0; y < ui::kIconSide; ++y) {
    for (int x = 0; x < ui::kIconSide; ++x) {
      const char drawn = kPicture[y][x];
      const std::uint32_t expected = drawn == '.' ? kTransparent : (drawn == 'o' ? kOrange : kDark);
      EXPECT_EQ(pixel(x, y), expected) << "x " << x << ", y " << y;
    }
  }
}

TEST(Icon, TransparentTwoByTwoCorners) {
  for (int x : {0, 1, 30, 31}) {
    for (int y : {0, 1, 30, 31})
      EXPECT_EQ(pixel(x, y), kTransparent) << x << ", " << y;
  }
  for (const auto& [x, y] : {std::pair{2, 0}, {0, 2}, {29, 1}, {31, 29}, {2, 2}})
    EXPECT_EQ(pixel(x, y), kDark) << x << ", " << y;
}

TEST(Icon, ThreeBarsFromColumn5To14) {
  for (int y = 0; y < ui::kIconSide; ++y) {
    const bool bar = (y >= 9 && y <= 11) || (y >= 15 && y <= 17) || (y >= 21 && y <= 23);
    EXPECT_EQ(pixel(5, y), bar ? kOrange : kDark) << y;
    EXPECT_EQ(pixel(14, y), bar ? kOrange : kDark) << y;
    EXPECT_EQ(pixel(4, y) == kOrange || pixel(15, y) == kOrange, false) << y;
  }
}

TEST(Icon, TriangleFromColumn18Rows8To24ToColumn26Row16) {
  for (int y = 0; y < ui::kIconSide; ++y) {
    EXPECT_EQ(pixel(18, y), y >= 8 && y <= 24 ? kOrange : kDark) << y;
    EXPECT_EQ(pixel(22, y), y >= 12 && y <= 20 ? kOrange : kDark) << y;
    EXPECT_EQ(pixel(26, y), y == 16 ? kOrange : kDark) << y;
    EXPECT_EQ(pixel(17, y), kDark) << y;
    EXPECT_EQ(pixel(27, y), kDark) << y;
  }
}

}  // namespace
