// The content of record k of the crash recorder's alert, shared by the recorder and the test
// that checks what survived.

#pragma once

#include <cstdint>
#include <vector>

#include "queue/frame.h"
#include "queue/queue.h"

namespace tvcrash {

inline bool isVideo(std::uint64_t k) {
  return k % 3 == 0;
}

// 480 stereo frames, audible, with a value that names k.
inline vane::Audio audioFor(std::uint64_t k) {
  vane::Audio a;
  a.rate = 48000;
  a.channels = 2;
  a.speakers = 2;
  a.samples.assign(960, 0.01f + static_cast<float>(k % 997) / 1000.0f);
  return a;
}

// A 320 x 180 picture with an opaque block whose position and shade name k.
inline vane::Frame frameFor(std::uint64_t k) {
  std::vector<std::uint8_t> pixels(320 * 180 * 4, 0);
  const std::uint32_t x = static_cast<std::uint32_t>(k % 200),
                      y = static_cast<std::uint32_t>(k % 100);
  for (std::uint32_t row = y; row < y + 60; ++row)
    for (std::uint32_t col = x; col < x + 100; ++col) {
      std::uint8_t* p = &pixels[(row * 320 + col) * 4];
      p[0] = static_cast<std::uint8_t>(k), p[1] = static_cast<std::uint8_t>(k >> 8),
      p[2] = static_cast<std::uint8_t>(col), p[3] = 255;
    }
  return vane::packFrame(pixels.data(), 320 * 4, 320, 180);
}

}  // namespace tvcrash
