// Frame packing against its floor, measured side by side in one run:
//   - a fully transparent 1080p frame against one plain vectorised read of the same bytes;
//   - a 1080p frame holding a 600x300 rectangle against what packing it cannot avoid: one plain
//     read of the whole frame (the rectangle is found by reading every pixel's alpha) followed by
//     LZ4 of that rectangle alone.
// Prints each ratio with its goal after the table.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/goal_reporter.h"
#include "queue/frame.h"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kStride = kWidth * 4;
constexpr std::uint32_t kRectX = 700, kRectY = 400, kRectW = 600, kRectH = 300;

const std::vector<std::uint8_t>& transparentFrame() {
  static const std::vector<std::uint8_t> frame(std::size_t{kStride} * kHeight, 0);
  return frame;
}

// Two kinds of alert picture for the rectangle, on an opaque alpha: flat artwork (smooth
// gradients, which LZ4 packs about 5:1) and decoded video (the same gradients with their low
// two bits varying from pixel to pixel, as in frames of a compressed animation).
enum Content : int { kFlatArtwork = 0, kDecodedVideo = 1 };

std::vector<std::uint8_t> frameWithRect(Content content) {
  std::vector<std::uint8_t> f(std::size_t{kStride} * kHeight, 0);
  std::uint32_t noise = 1;
  for (std::uint32_t row = 0; row < kRectH; ++row) {
    for (std::uint32_t col = 0; col < kRectW; ++col) {
      std::uint8_t* p =
          f.data() + std::size_t{kRectY + row} * kStride + std::size_t{kRectX + col} * 4;
      for (std::uint32_t c = 0; c < 3; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const std::uint32_t grain = content == kDecodedVideo ? noise >> 30 : 0;
        p[c] = static_cast<std::uint8_t>(((col / 4) * (c + 1) + row / 2 + grain) & 0xFF);
      }
      p[3] = 255;
    }
  }
  return f;
}

void BM_PackTransparent1080p(benchmark::State& state) {
  const auto& frame = transparentFrame();
  for (auto _ : state) {
    vane::Frame f = vane::packFrame(frame.data(), kStride, kWidth, kHeight);
    benchmark::DoNotOptimize(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_PackTransparent1080p);

void BM_PlainRead1080p(benchmark::State& state) {
  const auto& frame = transparentFrame();
  for (auto _ : state) {
    // Every byte ORed into four independent accumulators; the compiler vectorises the loop.
    std::uint64_t acc[4] = {};
    const std::uint8_t* p = frame.data();
    for (std::size_t i = 0; i < frame.size(); i += 32) {
      for (std::size_t k = 0; k < 4; ++k) {
        std::uint64_t v;
        std::memcpy(&v, p + i + 8 * k, 8);
        acc[k] |= v;
      }
    }
    benchmark::DoNotOptimize(acc[0] | acc[1] | acc[2] | acc[3]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_PlainRead1080p);

void BM_Pack1080pWithRect600x300(benchmark::State& state) {
  const auto frame = frameWithRect(static_cast<Content>(state.range(0)));
  for (auto _ : state) {
    vane::Frame f = vane::packFrame(frame.data(), kStride, kWidth, kHeight);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_Pack1080pWithRect600x300)->Arg(kFlatArtwork)->Arg(kDecodedVideo);

void BM_Lz4OfRect600x300(benchmark::State& state) {
  const auto frame = frameWithRect(static_cast<Content>(state.range(0)));
  std::vector<std::uint8_t> rect;
  for (std::uint32_t row = 0; row < kRectH; ++row) {
    const std::uint8_t* begin = frame.data() + std::size_t{kRectY + row} * kStride + kRectX * 4;
    rect.insert(rect.end(), begin, begin + kRectW * 4);
  }
  std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(rect.size()))));
  for (auto _ : state) {
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(rect.data()), out.data(),
                                       static_cast<int>(rect.size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
    state.counters["ratio"] = static_cast<double>(rect.size()) / n;
  }
}
BENCHMARK(BM_Lz4OfRect600x300)->Arg(kFlatArtwork)->Arg(kDecodedVideo);

}  // namespace

int main(int argc, char** argv) {
  tvbench::GoalReporter reporter;
  if (!tvbench::runBenchmarks(argc, argv, reporter))
    return 1;
  reporter.printTimeRatio("packFrame(transparent 1080p) / plain read", "BM_PackTransparent1080p",
                          "BM_PlainRead1080p", 1.25);
  reporter.printTimeRatioToSum("packFrame(1080p, 600x300 flat artwork) / read+LZ4",
                               "BM_Pack1080pWithRect600x300/0",
                               {"BM_PlainRead1080p", "BM_Lz4OfRect600x300/0"}, 1.2);
  reporter.printTimeRatioToSum("packFrame(1080p, 600x300 decoded video) / read+LZ4",
                               "BM_Pack1080pWithRect600x300/1",
                               {"BM_PlainRead1080p", "BM_Lz4OfRect600x300/1"}, 1.2);
  benchmark::Shutdown();
  return 0;
}
