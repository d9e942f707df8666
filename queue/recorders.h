// The recorders: turning each source's continuous stream of audio chunks and frames into clips.
//
// Per source: idle (silent chunks wait in a bounded pre-roll) -> recording (the first audible
// chunk or visible frame opens a clip carrying the last 140 ms of pre-roll) -> finished by the
// tick that finds the source quiet for longer than the gap. Any failure blocks the source
// until it has been quiet for longer than the gap; no failure reaches the caller.
//
// The gap lives here because it is what ends a recording: the quiet time that closes one
// clip and lets the next sound open another.
//
// Invariants: a clip held by a recorder is not complete (it may have been deleted meanwhile,
// and then takes no records); a recorder with a clip has an empty pre-roll; a blocked recorder
// holds no clip; `gapUs` is one of kGapChoicesMs, in µs.

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "queue/clip.h"
#include "queue/clip_cache.h"
#include "queue/queue.h"

namespace vane {

// Recording constants.
inline constexpr float kAudibleThreshold = 3e-5f;
inline constexpr std::int64_t kPrerollUs = 140000;
inline constexpr std::size_t kPrerollChunks = 128;
inline constexpr std::int64_t kSilentTailUs = 99999;

// A silent chunk kept while no clip is open, to become the clip's pre-roll.
struct PendingAudio {
  std::int64_t time = 0;
  Audio chunk;
};

// Recording state of one source.
struct Recorder {
  std::shared_ptr<Clip> clip;        // the clip being recorded, if any
  bool videoVisible = false;         // the last frame handled had content
  bool blocked = false;              // recording failed; ignored until quiet longer than the gap
  std::int64_t lastActivity = 0;     // latest audible or visible time, kept while blocked too
  std::deque<PendingAudio> preroll;  // at most 128 chunks, none older than 140 ms
};

// True when a chunk can be recorded: its record would be valid. Others are dropped unseen.
bool validChunk(const Audio& chunk);
// True when a sample is above the audible threshold; a NaN sample is not audible.
bool audible(const std::vector<float>& samples);

// What one recording operation did beyond the recorders' own state, for the queue to act on.
struct RecordingOutcome {
  std::shared_ptr<Clip> opened;  // a clip that started recording: it joins the waiting list
  // Clips whose recording failed: closed and complete, without an end record.
  std::vector<std::shared_ptr<Clip>> broken;
  bool failed = false;  // some recording failed, with or without a clip open
};

struct Recorders {
  std::map<std::string, Recorder> sources;
  std::int64_t gapUs = kDefaultGapMs * 1000;

  // Clip files are written through `cache`. The caller keeps the chunk and the frame, so that
  // they are freed after the mutex is released; silent samples are moved out of `chunk` into
  // the pre-roll.
  RecordingOutcome audio(ClipCache& cache, const std::string& source, std::int64_t time,
                         Audio& chunk, bool audible);
  RecordingOutcome video(ClipCache& cache, const std::string& source, std::int64_t time,
                         const Frame& frame);
  // Finishes the clips of sources quiet for longer than the gap, and unblocks such sources.
  RecordingOutcome finishQuiet(ClipCache& cache, std::int64_t now);

  // Drops the source's recorder; its clip, if any, is the caller's to delete.
  void forget(const std::string& source);
  // Takes one of kGapChoicesMs; other values are ignored.
  void setGap(std::int64_t ms);
  std::int64_t gapMs() const { return gapUs / 1000; }

 private:
  std::shared_ptr<Clip> clipFor(ClipCache& cache, Recorder& recorder, const std::string& source,
                                std::int64_t time, RecordingOutcome& outcome);
  static void fail(Recorder& recorder, RecordingOutcome& outcome);
};

}  // namespace vane
