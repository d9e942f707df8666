// Recording: turning a source's continuous stream of audio chunks and frames into clips.
//
// Per source: idle (silent chunks wait in a bounded pre-roll) -> recording (the first audible
// chunk or visible frame opens a clip carrying the last 140 ms of pre-roll) -> finished by the
// tick that finds the source quiet for longer than the gap. Any failure blocks the source
// until it has been quiet for longer than the gap; no failure reaches the caller.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "queue/queue_impl.h"

namespace vane {
namespace {

constexpr const char* kRecordingFault =
    "Не удалось сохранить фрагмент. Проверьте свободное место и длину непрерывного алерта";

// Stops at the first sample above the threshold; a NaN sample is not audible.
bool audible(const std::vector<float>& samples) {
  return std::any_of(samples.begin(), samples.end(),
                     [](float s) { return std::fabs(s) > kAudibleThreshold; });
}

std::uint64_t wallClockUs() {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

std::uint32_t payloadSize(std::size_t bytes) {
  // Anything past 32 bits is refused by checkRecord through the saturated value.
  return bytes > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(bytes);
}

// The record an audio chunk becomes, at time 0: a chunk is valid exactly when its record is,
// and lasts as long.
RecordHeader chunkRecord(std::uint32_t rate, std::uint32_t channels, std::uint32_t speakers,
                         const std::vector<float>& samples) {
  return RecordHeader::audio(0, payloadSize(samples.size() * sizeof(float)), rate, channels,
                             speakers);
}

}  // namespace

void Queue::Impl::appendAudio(Clip& clip, std::int64_t time, std::uint32_t rate,
                              std::uint32_t channels, std::uint32_t speakers,
                              const std::vector<float>& samples) {
  RecordHeader header = chunkRecord(rate, channels, speakers, samples);
  header.time = std::max<std::int64_t>(0, time - clip.origin);
  appendRecord(clip, header, reinterpret_cast<const std::uint8_t*>(samples.data()));
}

void Queue::Impl::appendVideo(Clip& clip, std::int64_t time, const Frame& frame) {
  const RecordHeader header = RecordHeader::video(
      std::max<std::int64_t>(0, time - clip.origin), payloadSize(frame.data.size()), frame.width,
      frame.height, frame.x, frame.y, frame.contentWidth, frame.contentHeight);
  appendRecord(clip, header, frame.data.data());
}

void Queue::Impl::audio(const std::string& source, std::int64_t t, Audio& chunk, bool loud) {
  Recorder& recorder = recorders[source];
  try {
    if (loud) {
      const std::int64_t end =
          t + recordEndTime(chunkRecord(chunk.rate, chunk.channels, chunk.speakers, chunk.samples));
      recorder.lastActivity = std::max(recorder.lastActivity, end);
      if (recorder.blocked)
        return;
      const std::shared_ptr<Clip> clip = clipFor(recorder, source, t);
      clip->lastActivity = std::max(clip->lastActivity, end);
      appendAudio(*clip, t, chunk.rate, chunk.channels, chunk.speakers, chunk.samples);
      return;
    }
    if (recorder.blocked)
      return;
    if (recorder.clip) {
      // Silence is kept for just under 100 ms after the last activity.
      if (t <= recorder.clip->lastActivity + kSilentTailUs) {
        appendAudio(*recorder.clip, t, chunk.rate, chunk.channels, chunk.speakers, chunk.samples);
      }
      return;
    }
    auto& preroll = recorder.preroll;
    while (!preroll.empty() &&
           (preroll.size() >= kPrerollChunks || preroll.front().time < t - kPrerollUs)) {
      preroll.pop_front();
    }
    preroll.push_back({t, chunk.rate, chunk.channels, chunk.speakers, std::move(chunk.samples)});
  } catch (...) {
    recordingFailed(recorder);
  }
}

void Queue::Impl::video(const std::string& source, std::int64_t t, const Frame& frame) {
  Recorder& recorder = recorders[source];
  try {
    if (frame.contentWidth != 0 && frame.contentHeight != 0) {
      recorder.lastActivity = std::max(recorder.lastActivity, t);
      if (recorder.blocked)
        return;
      const std::shared_ptr<Clip> clip = clipFor(recorder, source, t);
      clip->lastActivity = std::max(clip->lastActivity, t);
      appendVideo(*clip, t, frame);
      recorder.videoVisible = true;
      return;
    }
    // One empty frame is stored when the picture clears; repeated ones are not.
    if (recorder.blocked || !recorder.videoVisible)
      return;
    if (!recorder.clip) {
      recorder.videoVisible = false;
      return;
    }
    appendVideo(*recorder.clip, t, frame);
    recorder.videoVisible = false;
  } catch (...) {
    recordingFailed(recorder);
  }
}

std::shared_ptr<Clip> Queue::Impl::clipFor(Recorder& recorder, const std::string& source,
                                           std::int64_t t) {
  if (recorder.clip)
    return recorder.clip;
  if (source.empty() || source.size() > kMaxSourceIdBytes)
    throw std::runtime_error("source id");

  auto clip = std::make_shared<Clip>();
  clip->id = std::max(wallClockUs(), lastId + 1);
  lastId = clip->id;
  clip->source = source;
  clip->path = folder / clipFileName(clip->id);
  clip->origin = t - kPrerollUs;
  clip->lastActivity = t;
  createClipFile(*clip);
  waiting.push_back(clip);  // from now on it may be shown while it records
  recorder.clip = clip;

  for (const PendingAudio& pending : recorder.preroll) {
    if (pending.time < clip->origin)
      continue;
    appendAudio(*clip, pending.time, pending.rate, pending.channels, pending.speakers,
                pending.samples);
  }
  recorder.preroll.clear();
  return clip;
}

void Queue::Impl::recordingFailed(Recorder& recorder) {
  fault = kRecordingFault;
  if (recorder.clip) {
    Clip& clip = *recorder.clip;
    clip.writer.close();
    clip.complete = true;  // no end record: after a restart it loads interrupted
    if (clip.id == armed)
      armed = 0;
    if (recorder.clip != current)
      clip.interrupted = true;
  }
  recorder.clip.reset();
  recorder.blocked = true;
}

void Queue::Impl::recordingPhase(std::int64_t now) {
  auto reset = [](Recorder& r) {
    r.clip.reset();
    r.videoVisible = false;
    r.blocked = false;
    r.preroll.clear();
  };
  for (auto& [source, recorder] : recorders) {
    if (recorder.clip) {
      if (now - recorder.lastActivity <= gapUs)
        continue;
      try {
        finishClip(*recorder.clip);
      } catch (...) {
        recordingFailed(recorder);
        continue;
      }
      reset(recorder);
    } else if (recorder.blocked && now - recorder.lastActivity > gapUs) {
      reset(recorder);
    }
  }
}

void Queue::audio(const std::string& source, std::int64_t time, Audio chunk) {
  if (!checkRecord(chunkRecord(chunk.rate, chunk.channels, chunk.speakers, chunk.samples)))
    return;  // dropped silently, before locking
  const bool loud = audible(chunk.samples);
  std::lock_guard lock(impl_->mutex);
  impl_->audio(source, time, chunk, loud);
}

void Queue::video(const std::string& source, std::int64_t time, Frame frame) {
  std::lock_guard lock(impl_->mutex);
  impl_->video(source, time, frame);
}

}  // namespace vane
