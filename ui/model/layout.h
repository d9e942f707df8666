// The window's geometry in units of 1/96 inch and its conversion to pixels.

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/model/refresh_model.h"

namespace ui {

// As Win32's MulDiv: number * numerator / denominator in 64 bits, rounded to the nearest
// integer with halves away from zero; -1 when the denominator is 0 or the result's magnitude
// exceeds 2147483647 (so -2147483648 gives -1 too).
int mulDiv(int number, int numerator, int denominator);

inline int toPixels(int units, int dpi) {
  return mulDiv(units, dpi, 96);
}
inline int toUnits(int pixels, int dpi) {
  return mulDiv(pixels, 96, dpi);
}

struct Size {
  int width = 0;
  int height = 0;
};

// The new window's outer size and the minimum tracking size, in pixels.
Size windowSize(int dpi);
Size minTrackSize(int dpi);

// One control's place, in units.
struct Placement {
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// The controls shown on both tabs (101 to 105), in the order they are placed.
std::vector<Placement> commonLayout(int width, int height);
// The current tab's controls, in the order they are placed.
std::vector<Placement> tabLayout(Tab tab, int width, int height);
// The status line (127), placed last.
Placement statusLayout(int width, int height);

// The 21 controls that belong to one tab, hidden before the current tab's are placed.
inline constexpr int kFirstTabControl = 106;
inline constexpr int kLastTabControl = 126;

}  // namespace ui
