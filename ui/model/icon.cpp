// The generated icon: three bars and a triangle pointing right, orange on dark, with
// transparent corners.

#include "ui/model/icon.h"

#include <cstdlib>

namespace ui {
namespace {

constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kOrange = 0xFFFFB45E;
constexpr std::uint32_t kDark = 0xFF182220;

// True in a 2 by 2 block at each corner, where both coordinates lie within two pixels of an edge.
bool inCorner(int x, int y) {
  const bool edgeColumn = x <= 1 || x >= kIconSide - 2;
  const bool edgeRow = y <= 1 || y >= kIconSide - 2;
  return edgeColumn && edgeRow;
}

// Each bar is ten pixels wide and three high, with three rows between bars; the middle one centres
// on row 16, like the triangle.
bool inBar(int x, int y) {
  if (x < 5 || x > 14)
    return false;
  return (y >= 9 && y <= 11) || (y >= 15 && y <= 17) || (y >= 21 && y <= 23);
}

// The half-height shrinks by one per column: column 18 covers rows 8 to 24, column 26 only row 16.
bool inTriangle(int x, int y) {
  return x >= 18 && x <= 26 && std::abs(y - 16) <= 26 - x;
}

}  // namespace

std::array<std::uint32_t, kIconSide * kIconSide> iconPixels() {
  std::array<std::uint32_t, kIconSide * kIconSide> pixels{};
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      std::uint32_t value = kDark;
      if (inCorner(x, y))
        value = kTransparent;
      else if (inBar(x, y) || inTriangle(x, y))
        value = kOrange;
      pixels[static_cast<std::size_t>(y * kIconSide + x)] = value;
    }
  }
  return pixels;
}

}  // namespace ui
