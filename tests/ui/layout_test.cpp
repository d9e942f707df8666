// The window's geometry: MulDiv's rounding, the window's sizes, and where each control goes.

#include "ui/model/layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using ui::Placement;

struct MulDivCase {
  int number, numerator, denominator;
  int result;
};

const MulDivCase kMulDivCases[] = {
    {752, 144, 96, 1128},
    {608, 144, 96, 912},
    {655, 144, 96, 983},  // 982.5
    {500, 144, 96, 750},
    {639, 96, 96, 639},
    {958, 96, 144, 639},  // 638.67
    {1, 1, 2, 1},
    {3, 1, 2, 2},
    {-1, 1, 2, -1},
    {-3, 1, 2, -2},
    {1, -1, 2, -1},
    {-1, -1, 2, 1},
    {5, 1, -2, -3},
    {-5, 1, -2, 3},
    {-655, 144, 96, -983},
    {1, 1, 3, 0},
    {2, 1, 3, 1},
    {-2, 1, 3, -1},
    {0, 7, 5, 0},
    {7, 5, 0, -1},
    {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    {INT_MAX, 1, 1, INT_MAX},
    {-INT_MAX, 1, 1, -INT_MAX},
    {INT_MAX, 2, 1, -1},
    {INT_MIN, 1, 2, -1073741824},
    {INT_MIN, 1, 1, -1},
};

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  for (const MulDivCase& c : kMulDivCases) {
    EXPECT_EQ(ui::mulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

#ifdef _WIN32
TEST(MulDiv, AgreesWithTheSystemsMulDiv) {
  for (const MulDivCase& c : kMulDivCases) {
    EXPECT_EQ(ui::mulDiv(c.number, c.numerator, c.denominator),
              MulDiv(c.number, c.numerator, c.denominator))
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}
#endif

TEST(WindowSize, OuterAndMinimumSizeByDpi) {
  const struct {
    int dpi;
    ui::Size window, minimum;
  } cases[] = {
      {96, {752, 608}, {655, 500}},
      {120, {940, 760}, {819, 625}},  // 818.75, 625
      {144, {1128, 912}, {983, 750}},
      {192, {1504, 1216}, {1310, 1000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::windowSize(c.dpi).width, c.window.width) << c.dpi;
    EXPECT_EQ(ui::windowSize(c.dpi).height, c.window.height) << c.dpi;
    EXPECT_EQ(ui::minTrackSize(c.dpi).width, c.minimum.width) << c.dpi;
    EXPECT_EQ(ui::minTrackSize(c.dpi).height, c.minimum.height) << c.dpi;
  }
}

MATCHER_P5(PlacedAt, id, x, y, width, height, "") {
  return arg.id == id && arg.x == x && arg.y == y && arg.width == width && arg.height == height;
}

void expectPlacements(const std::vector<Placement>& actual,
                      const std::vector<Placement>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Placement& e = expected[i];
    EXPECT_THAT(actual[i], PlacedAt(e.id, e.x, e.y, e.width, e.height)) << "place " << i;
  }
}

// A client area of 639 × 461 units: the smallest window at 96 dpi.
constexpr int kW = 639, kH = 461;

TEST(Layout, ControlsOfBothTabsInPlacingOrder) {
  expectPlacements(ui::commonLayout(kW, kH), {
                                                 {101, 16, 12, 102, 29},
                                                 {102, 124, 12, 110, 29},
                                                 {105, 497, 12, 126, 29},
                                                 {103, 16, 53, 607, 33},
                                                 {104, 16, 89, 607, 38},
                                             });
  expectPlacements({ui::statusLayout(kW, kH)}, {{127, 16, 418, 607, 40}});
}

TEST(Layout, QueueTabInPlacingOrder) {
  expectPlacements(ui::tabLayout(ui::Tab::Queue, kW, kH), {
                                                              {110, 16, 128, 244, 29},
                                                              {106, 342, 133, 186, 24},
                                                              {107, 526, 128, 97, 160},
                                                              {109, 16, 165, 607, 201},
                                                              {111, 16, 377, 116, 30},
                                                              {112, 137, 377, 116, 30},
                                                              {113, 258, 377, 131, 30},
                                                              {114, 394, 377, 109, 30},
                                                              {108, 508, 377, 98, 30},
                                                          });
}

TEST(Layout, SourcesTabInPlacingOrder) {
  expectPlacements(ui::tabLayout(ui::Tab::Sources, kW, kH), {
                                                                {115, 16, 127, 607, 105},
                                                                {116, 16, 240, 136, 29},
                                                                {117, 158, 240, 134, 29},
                                                                {118, 298, 240, 200, 29},
                                                                {119, 16, 280, 607, 22},
                                                                {120, 16, 310, 92, 22},
                                                                {121, 112, 307, 184, 26},
                                                                {124, 306, 310, 50, 22},
                                                                {125, 358, 306, 265, 160},
                                                                {122, 16, 346, 90, 22},
                                                                {123, 112, 343, 511, 26},
                                                                {126, 112, 379, 167, 29},
                                                            });
}

TEST(Layout, EachControlBelongsToOnePlace) {
  std::multiset<int> common, tabs;
  for (const Placement& p : ui::commonLayout(kW, kH))
    common.insert(p.id);
  common.insert(ui::statusLayout(kW, kH).id);
  for (ui::Tab tab : {ui::Tab::Queue, ui::Tab::Sources})
    for (const Placement& p : ui::tabLayout(tab, kW, kH))
      tabs.insert(p.id);
  EXPECT_EQ(common, (std::multiset<int>{101, 102, 103, 104, 105, 127}));
  std::multiset<int> tabControls;
  for (int id = ui::kFirstTabControl; id <= ui::kLastTabControl; ++id)
    tabControls.insert(id);
  EXPECT_EQ(tabs, tabControls);
  EXPECT_EQ(tabControls.size(), 21u);
}

// The client area in pixels goes to units, the layout works in units, and each placement goes
// back to pixels.
TEST(Layout, PixelsAt96And144Dpi) {
  const struct {
    int dpi, clientWidth, clientHeight;
    Placement check, status;
  } cases[] = {
      {96, 639, 461, {105, 497, 12, 126, 29}, {127, 16, 418, 607, 40}},
      // 958 × 692 pixels are 639 × 461 units (638.67 and 461.33).
      {144, 958, 692, {105, 746, 18, 189, 44}, {127, 24, 627, 911, 60}},
      // 1000 × 700 pixels are 667 × 467 units (666.67 and 466.67): 105 at 525 units, 787.5 px.
      {144, 1000, 700, {105, 788, 18, 189, 44}, {127, 24, 636, 953, 60}},
  };
  for (const auto& c : cases) {
    const int w = ui::toUnits(c.clientWidth, c.dpi), h = ui::toUnits(c.clientHeight, c.dpi);
    const auto pixels = [&c](const Placement& p) {
      return Placement{p.id, ui::toPixels(p.x, c.dpi), ui::toPixels(p.y, c.dpi),
                       ui::toPixels(p.width, c.dpi), ui::toPixels(p.height, c.dpi)};
    };
    const Placement check = pixels(ui::commonLayout(w, h)[2]);
    const Placement status = pixels(ui::statusLayout(w, h));
    EXPECT_THAT(check, PlacedAt(c.check.id, c.check.x, c.check.y, c.check.width, c.check.height))
        << c.dpi << " dpi, " << c.clientWidth;
    EXPECT_THAT(status,
                PlacedAt(c.status.id, c.status.x, c.status.y, c.status.width, c.status.height))
        << c.dpi << " dpi, " << c.clientWidth;
  }
}

}  // namespace
