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

#include "tests/host/support/widget_source.h"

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

}  // namespace tvtest
