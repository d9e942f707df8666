// A small WAV writer: 16-bit PCM, interleaved channels, the canonical 44-byte header.

#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tvdemo {

// A float sample in [-1, 1] as 16-bit PCM: scaled by 32767, rounded, clamped.
std::int16_t toPcm16(float sample);

// The whole file: RIFF header, "fmt " chunk (PCM, `channels`, `sampleRate`, 16 bits) and the
// "data" chunk holding `samples` (interleaved when `channels` > 1), little-endian.
std::vector<std::uint8_t> wavBytes(const std::vector<float>& samples, std::uint32_t sampleRate,
                                   std::uint16_t channels);

// Writes wavBytes to `path`; false when the file cannot be written whole.
bool writeWav(const std::filesystem::path& path, const std::vector<float>& samples,
              std::uint32_t sampleRate, std::uint16_t channels);

}  // namespace tvdemo
