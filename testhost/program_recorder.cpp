/*
 * Judges the program's raw output against a list of watched alerts and keeps the verdicts for a
 * test to read. OBS calls onVideo and onAudio on its own threads. They pass the raw data to
 * seeFrame and hearBlock, which work on plain buffers, then stamp the result with OBS's time and
 * append it under the mutex. frames() and audio() hand out copies taken under the same mutex, so a
 * test may call them while recording goes on.
 */
#include "testhost/program_recorder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvtest {
namespace {

// The amplitude of a sine of `hz` in `samples` (a single-bin DFT, scaled to amplitude).
double toneAmplitude(const float* samples, std::uint32_t count, double hz, double rate) {
  // Correlating with both cosine and sine makes the result independent of the tone's phase. A sine
  // of peak 0.5 over whole periods gives about 0.5. The count must not be 0, which hearBlock
  // checks.
  double re = 0, im = 0;
  const double step = 2.0 * std::numbers::pi * hz / rate;
  for (std::uint32_t i = 0; i < count; ++i) {
    re += samples[i] * std::cos(step * i);
    im -= samples[i] * std::sin(step * i);
  }
  return 2.0 * std::sqrt(re * re + im * im) / count;
}

// The casts to int keep the difference signed: 250 against 255 gives -5 and matches, where
// unsigned arithmetic would wrap.
bool near(std::uint8_t a, std::uint32_t b) {
  return std::abs(int(a) - int(b)) <= 8;
}

}  // namespace

ProgramFrame seeFrame(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
                      std::uint32_t height, const std::vector<Alert>& alerts,
                      std::uint32_t thumbnailDivisor) {
  ProgramFrame frame;
  for (const Alert& alert : alerts) {
    // One pixel stands for the whole rectangle. With height 80 it lies 20 rows down, while the
    // stamp fills the bottom 20 rows, from row 60.
    const std::uint32_t cx = alert.x + alert.width / 2;
    const std::uint32_t cy = alert.y + alert.height / 4;  // above the stamp
    bool shown = false;
    std::optional<std::uint32_t> stamp;
    if (cx < width && cy < height) {
      const std::uint8_t* p = pixels + cy * stride + std::size_t{cx} * 4;
      shown = near(p[2], (alert.rgb >> 16) & 0xFF) && near(p[1], (alert.rgb >> 8) & 0xFF) &&
              near(p[0], alert.rgb & 0xFF);
      // readStamp does no bounds checks, so the whole rectangle must lie inside the frame before
      // it may run.
      if (shown && alert.y + alert.height <= height && alert.x + alert.width <= width)
        stamp = readStamp(pixels, stride, alert);
    }
    // An alert outside the frame still gets an entry, so that index i here stays index i of the
    // alerts.
    frame.shown.push_back(shown);
    frame.stamps.push_back(stamp);
  }
  if (thumbnailDivisor) {
    const std::uint32_t thumbWidth = width / thumbnailDivisor;
    const std::uint32_t thumbHeight = height / thumbnailDivisor;
    frame.thumbnail.resize(std::size_t{thumbWidth} * thumbHeight * 4);
    for (std::uint32_t y = 0; y < thumbHeight; ++y) {
      for (std::uint32_t x = 0; x < thumbWidth; ++x) {
        const std::uint8_t* p = pixels + std::size_t{y * thumbnailDivisor} * stride +
                                std::size_t{x * thumbnailDivisor} * 4;
        std::copy_n(p, 4, &frame.thumbnail[(std::size_t{y} * thumbWidth + x) * 4]);
      }
    }
  }
  return frame;
}

ProgramAudio hearBlock(const float* left, std::uint32_t frames, double sampleRate,
                       const std::vector<Alert>& alerts, bool keepSamples) {
  ProgramAudio block;
  block.frames = frames;
  double sum = 0;
  for (std::uint32_t i = 0; i < frames; ++i)
    sum += double{left[i]} * left[i];
  // An empty block counts as silence instead of dividing by zero.
  block.rms = frames ? std::sqrt(sum / frames) : 0.0;
  for (const Alert& alert : alerts) {
    block.tones.push_back(alert.toneHz > 0 && frames > 0
                              ? toneAmplitude(left, frames, alert.toneHz, sampleRate)
                              : 0.0);
  }
  if (keepSamples)
    block.left.assign(left, left + frames);
  return block;
}

ProgramRecorder::ProgramRecorder(std::vector<Alert> alerts, std::uint32_t thumbnailDivisor,
                                 bool keepSamples)
    : alerts_(std::move(alerts)), divisor_(thumbnailDivisor), keepSamples_(keepSamples) {
  // The size is read once, so the video settings must stay as they are while the recorder lives.
  obs_video_info video{};
  obs_get_video_info(&video);
  width_ = video.output_width;
  height_ = video.output_height;
  if (divisor_) {
    thumbWidth_ = width_ / divisor_;
    thumbHeight_ = height_ / divisor_;
  }
  // Registered last, because a callback may run at once and reads the fields set above. Without a
  // conversion the frames come in OBS's own output format, which must be BGRA for seeFrame.
  obs_add_raw_video_callback(nullptr, onVideo, this);
  obs_add_raw_audio_callback(0, nullptr, onAudio, this);
}

ProgramRecorder::~ProgramRecorder() {
  obs_remove_raw_audio_callback(0, onAudio, this);
  obs_remove_raw_video_callback(onVideo, this);
}

std::vector<ProgramFrame> ProgramRecorder::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<ProgramAudio> ProgramRecorder::audio() const {
  std::lock_guard lock(mutex_);
  return audio_;
}

void ProgramRecorder::onVideo(void* param, video_data* data) {
  auto& self = *static_cast<ProgramRecorder*>(param);
  // The pixels are examined before the lock is taken, so a test copying the results holds up no
  // more than the append.
  ProgramFrame frame = seeFrame(data->data[0], data->linesize[0], self.width_, self.height_,
                                self.alerts_, self.divisor_);
  frame.timestamp = data->timestamp;
  std::lock_guard lock(self.mutex_);
  self.frames_.push_back(std::move(frame));
}

void ProgramRecorder::onAudio(void* param, std::size_t, audio_data* data) {
  auto& self = *static_cast<ProgramRecorder*>(param);
  obs_audio_info info{};
  obs_get_audio_info(&info);
  ProgramAudio block = hearBlock(reinterpret_cast<const float*>(data->data[0]), data->frames,
                                 info.samples_per_sec, self.alerts_, self.keepSamples_);
  block.timestamp = data->timestamp;
  std::lock_guard lock(self.mutex_);
  self.audio_.push_back(std::move(block));
}

}  // namespace tvtest
