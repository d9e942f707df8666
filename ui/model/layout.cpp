// The window's geometry in units of 1/96 inch, and MulDiv's rounding for the conversion.

#include "ui/model/layout.h"

#include "ui/model/ids.h"

namespace ui {

int mulDiv(int number, int numerator, int denominator) {
  if (denominator == 0)
    return -1;
  std::int64_t product = std::int64_t{number} * numerator;
  std::int64_t divisor = denominator;
  if (divisor < 0) {
    product = -product;  // at most 2^62 in magnitude, so this cannot overflow
    divisor = -divisor;
  }
  // Halves away from zero: add half the divisor to a positive product, take it from a negative
  // one, then truncate.
  const std::int64_t half = divisor / 2;
  const std::int64_t result = (product >= 0 ? product + half : product - half) / divisor;
  // MulDiv gives -1 whenever the magnitude exceeds 2147483647, INT_MIN included.
  if (result > 2147483647 || result < -2147483647)
    return -1;
  return static_cast<int>(result);
}

Size windowSize(int dpi) {
  return {toPixels(752, dpi), toPixels(608, dpi)};
}

Size minTrackSize(int dpi) {
  return {toPixels(655, dpi), toPixels(500, dpi)};
}

std::vector<Placement> commonLayout(int width, [[maybe_unused]] int height) {
  return {
      {id::kQueueTab, 16, 12, 102, 29},       {id::kSourcesTab, 124, 12, 110, 29},
      {id::kCheck, width - 142, 12, 126, 29}, {id::kHeading, 16, 53, width - 32, 33},
      {id::kHint, 16, 89, width - 32, 38},
  };
}

std::vector<Placement> tabLayout(Tab tab, int width, int height) {
  const int w = width, h = height;
  if (tab == Tab::Queue) {
    return {
        {id::kAutomatic, 16, 128, 244, 29},         {id::kGapLabel, w - 297, 133, 186, 24},
        {id::kGapBox, w - 113, 128, 97, 160},  // the height includes the drop-down list
        {id::kQueueList, 16, 165, w - 32, h - 260}, {id::kStart, 16, h - 84, 116, 30},
        {id::kSkip, 137, h - 84, 116, 30},          {id::kNext, 258, h - 84, 131, 30},
        {id::kPutBack, 394, h - 84, 109, 30},       {id::kRemove, 508, h - 84, 98, 30},
    };
  }
  return {
      {id::kSourceList, 16, 127, w - 32, h - 356},
      {id::kConnect, 16, h - 221, 136, 29},
      {id::kReturn, 158, h - 221, 134, 29},
      {id::kPriority, 298, h - 221, 200, 29},
      {id::kLinkHeading, 16, h - 181, w - 32, 22},
      {id::kNameLabel, 16, h - 151, 92, 22},
      {id::kNameField, 112, h - 154, 184, 26},
      {id::kSceneLabel, 306, h - 151, 50, 22},
      {id::kSceneBox, 358, h - 155, w - 374, 160},  // the height includes the drop-down list
      {id::kLinkLabel, 16, h - 115, 90, 22},
      {id::kLinkField, 112, h - 118, w - 128, 26},
      {id::kAdd, 112, h - 82, 167, 29},
  };
}

Placement statusLayout(int width, int height) {
  return {id::kStatus, 16, height - 43, width - 32, 40};
}

}  // namespace ui
