// What a viewer of the program saw and heard, taken from libobs's own raw video and audio
// callbacks of the main output (channel 0 composited, mix 0 mixed): for every program frame,
// which of the watched rectangles showed its colour and the frame stamp drawn in it; for every
// audio block, the strength of each watched tone.

#pragma once

#include <obs.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "testhost/widget_source.h"

namespace tvtest {

struct ProgramFrame {
  std::uint64_t timestamp = 0;  // ns, OBS's video time
  std::vector<bool> shown;      // per watched alert: its rectangle shows its colour
  std::vector<std::optional<std::uint32_t>> stamps;  // per watched alert: the stamp it shows
  std::vector<std::uint8_t> thumbnail;  // BGRA, thumbnailWidth x thumbnailHeight when kept
};

struct ProgramAudio {
  std::uint64_t timestamp = 0;  // ns
  std::uint32_t frames = 0;
  std::vector<double> tones;  // per watched alert: RMS amplitude of its tone in the block
  double rms = 0;             // of the whole block, left channel
  std::vector<float> left;    // kept only when samples are kept
};

// What a viewer sees in one program frame of `width` x `height` BGRA pixels, `stride` bytes a
// row: which of `alerts` shows its colour in its rectangle and the stamp drawn there, and a
// thumbnail shrunk by `thumbnailDivisor` (0: none). The timestamp is left to the caller.
ProgramFrame seeFrame(const std::uint8_t* bgra, std::size_t stride, std::uint32_t width,
                      std::uint32_t height, const std::vector<Alert>& alerts,
                      std::uint32_t thumbnailDivisor);

// What a listener hears in one block of `frames` samples of the left channel at `sampleRate`:
// the strength of each of `alerts`' tones and the block's RMS; the samples too when
// `keepSamples`. The timestamp is left to the caller.
ProgramAudio hearBlock(const float* left, std::uint32_t frames, double sampleRate,
                       const std::vector<Alert>& alerts, bool keepSamples);

class ProgramRecorder {
 public:
  // Watches `alerts` (their rectangles in program pixels and their tones); keeps thumbnails
  // shrunk by `thumbnailDivisor` (0: none) and the samples when asked.
  ProgramRecorder(std::vector<Alert> alerts, std::uint32_t thumbnailDivisor = 0,
                  bool keepSamples = false);
  ~ProgramRecorder();
  ProgramRecorder(const ProgramRecorder&) = delete;
  ProgramRecorder& operator=(const ProgramRecorder&) = delete;

  std::vector<ProgramFrame> frames() const;
  std::vector<ProgramAudio> audio() const;
  std::uint32_t thumbnailWidth() const { return thumbWidth_; }
  std::uint32_t thumbnailHeight() const { return thumbHeight_; }

 private:
  static void onVideo(void* param, video_data* frame);
  static void onAudio(void* param, std::size_t mix, audio_data* data);

  std::vector<Alert> alerts_;
  std::uint32_t divisor_;
  bool keepSamples_;
  std::uint32_t width_ = 0, height_ = 0, thumbWidth_ = 0, thumbHeight_ = 0;
  mutable std::mutex mutex_;
  std::vector<ProgramFrame> frames_;
  std::vector<ProgramAudio> audio_;
};

// A stretch of program frames that showed one alert.
struct Showing {
  std::size_t first = 0, last = 0;  // frame indexes
  std::vector<std::uint32_t> stamps;
};

// The maximal runs of consecutive frames showing alert `index`.
inline std::vector<Showing> runsOf(const std::vector<ProgramFrame>& frames, std::size_t index) {
  std::vector<Showing> runs;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].shown[index])
      continue;
    if (runs.empty() || runs.back().last + 1 != i)
      runs.push_back({i, i, {}});
    runs.back().last = i;
    if (frames[i].stamps[index])
      runs.back().stamps.push_back(*frames[i].stamps[index]);
  }
  return runs;
}

}  // namespace tvtest
