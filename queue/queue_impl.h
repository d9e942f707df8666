// The queue state behind vane::Queue. Every field is guarded by `mutex`, which each public
// operation of Queue takes for its whole duration; the internal operations below expect it
// held and never take it themselves.
//
// Invariants: a clip is never both in `waiting` and `current`; clip ids are unique; `waiting`
// stays in sortWaiting order (preferred first, then by id), except that a clip put back after
// a read error stays at the end until the next sort; `preferred`, when non-zero, names a clip
// in `waiting`.

#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "queue/clip.h"
#include "queue/queue.h"

namespace vane {

// A silent chunk kept while no clip is open, to become the clip's pre-roll.
struct PendingAudio {
  std::int64_t time = 0;
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::uint32_t speakers = 0;
  std::vector<float> samples;
};

// Recording state of one source.
struct Recorder {
  std::shared_ptr<Clip> clip;        // the clip being recorded, if any
  bool videoVisible = false;         // the last frame handled had content
  bool blocked = false;              // recording failed; ignored until quiet longer than the gap
  std::int64_t lastActivity = 0;     // latest audible or visible time, kept while blocked too
  std::deque<PendingAudio> preroll;  // at most 128 chunks, none older than 140 ms
};

// Cache limits.
inline constexpr std::uint64_t kQuotaBytes = 4294967296ull;       // 4096 MiB
inline constexpr std::uint64_t kMinFreeBytes = 134217727ull;      // free space must exceed
inline constexpr std::uint64_t kSpaceProbeInterval = 8388607ull;  // bytes between probes

// Loading reads a clip file front to back in reads of kLoadMinRead bytes, each next read twice
// as long up to kLoadMaxRead; a payload that ends beyond the next read is sought over instead,
// and the read after a seek is kLoadMinRead again.
inline constexpr std::size_t kLoadMinRead = 16384;
inline constexpr std::size_t kLoadMaxRead = 65536;

// Recording constants.
inline constexpr float kAudibleThreshold = 3e-5f;
inline constexpr std::int64_t kPrerollUs = 140000;
inline constexpr std::size_t kPrerollChunks = 128;
inline constexpr std::int64_t kSilentTailUs = 99999;
inline constexpr std::int64_t kEndTailUs = 30000;

struct Queue::Impl {
  explicit Impl(const std::filesystem::path& folder);

  std::filesystem::path folder;
  std::mutex mutex;
  std::map<std::string, Recorder> recorders;
  std::vector<std::shared_ptr<Clip>> waiting;
  std::shared_ptr<Clip> current;
  std::set<std::string> prioritySources;
  bool automatic = true;
  bool priorityJumped = false;
  std::uint64_t armed = 0;
  std::int64_t gapUs = 1100000;
  std::uint64_t preferred = 0;
  std::uint64_t lastId = 0;
  std::int64_t playOrigin = 0;
  std::int64_t pausedAt = -1;
  std::uint64_t nextVideo = 0;
  std::uint64_t nextAudio = 0;
  std::vector<std::string> ended;
  std::string fault;
  std::uint64_t diskBytes = 0;
  std::uint64_t spaceCounter = 8388608;

  // Clip files (cache.cpp). Failures throw std::runtime_error with a short English text.
  void admit(std::uint64_t bytes);
  void createClipFile(Clip& clip);
  void appendRecord(Clip& clip, RecordHeader header, const std::uint8_t* payload);
  void finishClip(Clip& clip);
  void load(const std::filesystem::path& path);
  void removeClipFiles(Clip& clip);

  // Queue store (queue_store.cpp).
  void setPreferred(std::uint64_t id);
  void sortWaiting();
  void deleteClip(Clip& clip);
  std::vector<Row> rows();
  void remove(std::uint64_t id);
  void quarantineMissing(const std::set<std::string>& present);

  // Recording (recording.cpp).
  // The caller keeps the chunk and the frame, so that they are freed after the mutex is
  // released; silent samples are moved out of `chunk` into the pre-roll.
  void audio(const std::string& source, std::int64_t time, Audio& chunk, bool audible);
  void video(const std::string& source, std::int64_t time, const Frame& frame);
  void appendAudio(Clip& clip, std::int64_t time, std::uint32_t rate, std::uint32_t channels,
                   std::uint32_t speakers, const std::vector<float>& samples);
  void appendVideo(Clip& clip, std::int64_t time, const Frame& frame);
  std::shared_ptr<Clip> clipFor(Recorder& recorder, const std::string& source, std::int64_t time);
  void recordingFailed(Recorder& recorder);
  void recordingPhase(std::int64_t now);

  // Scheduling and playback (playback.cpp).
  std::shared_ptr<Clip> pick() const;
  void choose(std::int64_t now, const std::set<std::string>& active);
  std::vector<Output> tick(std::int64_t now, const std::set<std::string>& active);
  void step();
  void next(std::uint64_t id);
  void repeatInterrupted(std::uint64_t id);
  void skip(std::uint64_t id);
  void detach(const std::string& source);
  void setGap(std::int64_t ms);

  // Position of the waiting clip with this id, or waiting.end().
  std::vector<std::shared_ptr<Clip>>::iterator findWaiting(std::uint64_t id);
};

}  // namespace vane
