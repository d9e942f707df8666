// The window's and the tray's 32 x 32 icon, drawn from rules: pixels top-down, each 0xAARRGGBB.

#pragma once

#include <array>
#include <cstdint>

namespace ui {

inline constexpr int kIconSide = 32;

std::array<std::uint32_t, kIconSide * kIconSide> iconPixels();

}  // namespace ui
