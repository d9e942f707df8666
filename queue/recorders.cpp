// Recording: turning a source's continuous stream of audio chunks and frames into clips.

#include "queue/recorders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vane {
namespace {

// Without the cap, 5 GiB would wrap to 1 GiB and could look like an acceptable size.
std::uint32_t payloadSize(std::size_t bytes) {
  // Anything past 32 bits is refused by checkRecord through the saturated value.
  return bytes > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(bytes);
}

// The record an audio chunk becomes, at time 0: a chunk is valid exactly when its record is,
// and lasts as long.
RecordHeader chunkRecord(const Audio& chunk) {
  return RecordHeader::audio(0, payloadSize(chunk.samples.size() * sizeof(float)), chunk.rate,
                             chunk.channels, chunk.speakers);
}

void appendAudio(ClipCache& cache, Clip& clip, std::int64_t time, const Audio& chunk) {
  RecordHeader header = chunkRecord(chunk);
  // Record times count from the clip's origin, and anything earlier is clamped to 0. A clip opened
  // at 1,000,000 has its origin at 860,000, so a chunk at 900,000 is stored at 40,000.
  header.time = std::max<std::int64_t>(0, time - clip.origin);
  cache.appendRecord(clip, header, reinterpret_cast<const std::uint8_t*>(chunk.samples.data()));
}

void appendVideo(ClipCache& cache, Clip& clip, std::int64_t time, const Frame& frame) {
  const RecordHeader header = RecordHeader::video(
      std::max<std::int64_t>(0, time - clip.origin), payloadSize(frame.data.size()), frame.width,
      frame.height, frame.x, frame.y, frame.contentWidth, frame.contentHeight);
  cache.appendRecord(clip, header, frame.data.data());
}

}  // namespace

bool validChunk(const Audio& chunk) {
  return checkRecord(chunkRecord(chunk));
}

// Stops at the first sample above the threshold.
bool audible(const std::vector<float>& samples) {
  return std::any_of(samples.begin(), samples.end(),
                     [](float s) { return std::fabs(s) > kAudibleThreshold; });
}

// A loud chunk opens or extends a clip. A silent one goes to the tail of an open clip or, with
// none open, to the pre-roll. Exceptions from either path end in fail() and are reported through
// the outcome.
RecordingOutcome Recorders::audio(ClipCache& cache, const std::string& source, std::int64_t t,
                                  Audio& chunk, bool loud) {
  RecordingOutcome outcome;
  Recorder& recorder = sources[source];
  try {
    if (loud) {
      // The record is built at time 0, so its end time is the chunk's duration.
      const std::int64_t end = t + recordEndTime(chunkRecord(chunk));
      // Updated before the blocked check, because a blocked source must also go quiet before it is
      // released. The maximum keeps a late chunk from moving the time back.
      recorder.lastActivity = std::max(recorder.lastActivity, end);
      if (recorder.blocked)
        return outcome;
      const std::shared_ptr<Clip> clip = clipFor(cache, recorder, source, t, outcome);
      clip->lastActivity = std::max(clip->lastActivity, end);
      appendAudio(cache, *clip, t, chunk);
      return outcome;
    }
    if (recorder.blocked)
      return outcome;
    if (recorder.clip) {
      // Silence is kept for just under 100 ms after the last activity.
      if (t <= recorder.clip->lastActivity + kSilentTailUs)
        appendAudio(cache, *recorder.clip, t, chunk);
      return outcome;
    }
    auto& preroll = recorder.preroll;
    // Making room before the push keeps the queue at 128 chunks or fewer. At t = 500,000, chunks
    // from before 360,000 are dropped as well.
    while (!preroll.empty() &&
           (preroll.size() >= kPrerollChunks || preroll.front().time < t - kPrerollUs)) {
      preroll.pop_front();
    }
    preroll.push_back({t, std::move(chunk)});
  } catch (...) {
    fail(recorder, outcome);
  }
  return outcome;
}

RecordingOutcome Recorders::video(ClipCache& cache, const std::string& source, std::int64_t t,
                                  const Frame& frame) {
  RecordingOutcome outcome;
  Recorder& recorder = sources[source];
  try {
    // A frame with no content area does not count as activity, so it neither opens a clip nor
    // keeps one from being finished.
    if (frame.contentWidth != 0 && frame.contentHeight != 0) {
      recorder.lastActivity = std::max(recorder.lastActivity, t);
      if (recorder.blocked)
        return outcome;
      const std::shared_ptr<Clip> clip = clipFor(cache, recorder, source, t, outcome);
      clip->lastActivity = std::max(clip->lastActivity, t);
      appendVideo(cache, *clip, t, frame);
      // Set only once the frame is stored, so that the next empty frame is recorded as the
      // clearing of the picture.
      recorder.videoVisible = true;
      return outcome;
    }
    // One empty frame is stored when the picture clears; repeated ones are not.
    if (recorder.blocked || !recorder.videoVisible)
      return outcome;
    if (!recorder.clip) {
      recorder.videoVisible = false;
      return outcome;
    }
    appendVideo(cache, *recorder.clip, t, frame);
    recorder.videoVisible = false;
  } catch (...) {
    fail(recorder, outcome);
  }
  return outcome;
}

// Returns the open clip or starts one. It throws on a bad source id or a failed write, so it must
// be called inside the caller's try block.
std::shared_ptr<Clip> Recorders::clipFor(ClipCache& cache, Recorder& recorder,
                                         const std::string& source, std::int64_t t,
                                         RecordingOutcome& outcome) {
  if (recorder.clip)
    return recorder.clip;
  if (source.empty() || source.size() > kMaxSourceIdBytes)
    throw std::runtime_error("source id");

  const std::shared_ptr<Clip> clip = cache.newClip(source);
  clip->origin = t - kPrerollUs;
  clip->lastActivity = t;
  // Comes before the clip is published. If creating the file throws, neither the outcome nor the
  // recorder holds the clip; if writing the pre-roll throws later, the outcome reports it as both
  // opened and broken.
  cache.createClipFile(*clip);
  outcome.opened = clip;  // from now on it may be shown while it records
  recorder.clip = clip;

  for (const PendingAudio& pending : recorder.preroll) {
    // Old chunks are evicted only when another silent one arrives, so after a pause in the stream
    // the pre-roll can still hold some from before the origin.
    if (pending.time < clip->origin)
      continue;
    appendAudio(cache, *clip, pending.time, pending.chunk);
  }
  recorder.preroll.clear();
  return clip;
}

// Works with or without an open clip. It leaves lastActivity alone, since finishQuiet() measures
// from it when to lift the block.
void Recorders::fail(Recorder& recorder, RecordingOutcome& outcome) {
  outcome.failed = true;
  if (recorder.clip) {
    Clip& clip = *recorder.clip;
    clip.writer.close();
    clip.complete = true;  // no end record: after a restart it loads interrupted
    outcome.broken.push_back(std::move(recorder.clip));
  }
  recorder.clip.reset();
  recorder.blocked = true;
}

RecordingOutcome Recorders::finishQuiet(ClipCache& cache, std::int64_t now) {
  RecordingOutcome outcome;
  auto reset = [](Recorder& r) {
    r.clip.reset();
    r.videoVisible = false;
    r.blocked = false;
    r.preroll.clear();
  };
  for (auto& [source, recorder] : sources) {
    if (recorder.clip) {
      // A quiet time equal to the gap still keeps the clip open; it has to be exceeded.
      if (now - recorder.lastActivity <= gapUs)
        continue;
      try {
        cache.finishClip(*recorder.clip);
      } catch (...) {
        fail(recorder, outcome);
        // Skips the reset so that the source stays blocked for now; a later tick lifts the block
        // if the source is still quiet.
        continue;
      }
      // The finished clip lives on through its other owners; only the recorder lets go of it.
      reset(recorder);
    } else if (recorder.blocked && now - recorder.lastActivity > gapUs) {
      reset(recorder);
    }
  }
  return outcome;
}

// The block and the pre-roll go too, so a later chunk from this source starts with a fresh
// recorder.
void Recorders::forget(const std::string& source) {
  sources.erase(source);
}

void Recorders::setGap(std::int64_t ms) {
  if (std::find(kGapChoicesMs.begin(), kGapChoicesMs.end(), ms) != kGapChoicesMs.end())
    gapUs = ms * 1000;
}

}  // namespace vane
