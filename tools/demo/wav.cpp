/*
 * Lays out a complete sound file in memory, then writes it to disk in one go. The put helpers
 * append to one byte vector, so the order of calls in wavBytes is the order of bytes in the file.
 * Sizes are worked out before the first sample is converted, so the header needs no patching
 * afterwards.
 */
#include "tools/demo/wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace tvdemo {
namespace {

void put(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

}  // namespace

std::int16_t toPcm16(float sample) {
  // Clamping would let NaN through, and lround has no defined result for it; infinities become
  // silence too, not full scale.
  if (!std::isfinite(sample))
    return 0;
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
}

std::vector<std::uint8_t> wavBytes(const std::vector<float>& samples, std::uint32_t sampleRate,
                                   std::uint16_t channels) {
  constexpr std::uint16_t kBits = 16;
  const auto blockAlign = static_cast<std::uint16_t>(channels * kBits / 8);
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));

  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  put(out, "RIFF");
  // Counts what follows this field: the 44-byte header less its first 8 bytes, plus the samples.
  put32(out, 36 + dataBytes);
  put(out, "WAVE");
  put(out, "fmt ");
  put32(out, 16);  // the PCM format chunk's size
  put16(out, 1);   // PCM
  put16(out, channels);
  put32(out, sampleRate);
  put32(out, sampleRate * blockAlign);
  put16(out, blockAlign);
  put16(out, kBits);
  put(out, "data");
  put32(out, dataBytes);
  for (float sample : samples)
    put16(out, static_cast<std::uint16_t>(toPcm16(sample)));
  return out;
}

bool writeWav(const std::filesystem::path& path, const std::vector<float>& samples,
              std::uint32_t sampleRate, std::uint16_t channels) {
  const std::vector<std::uint8_t> bytes = wavBytes(samples, sampleRate, channels);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late write error shows in the result.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace tvdemo
