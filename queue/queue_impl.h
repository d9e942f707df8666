// The queue state behind vane::Queue: the clip cache, the recorders and the schedule, all
// guarded by `mutex`, which each public operation of Queue takes for its whole duration; the
// internal operations below, and those of the components, expect it held and never take it
// themselves.
//
// The components never reach into one another. What crosses them goes through the operations here:
// a clip that starts recording joins the waiting list, a clip whose recording fails is held
// back, and a clip the schedule lets go of is forgotten by it and deleted from the cache. Each
// failure ends up as a Russian text in `fault`; the components only report that they failed.

#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "queue/clip.h"
#include "queue/clip_cache.h"
#include "queue/queue.h"
#include "queue/recorders.h"
#include "queue/schedule.h"

namespace vane {

struct Queue::Impl {
  // Creates the folder if needed and loads every clip file in it. Throws the file-system
  // error when the folder cannot be created or listed.
  explicit Impl(const std::filesystem::path& folder);

  std::mutex mutex;
  ClipCache cache;
  Recorders recorders;
  Schedule schedule;
  std::string fault;  // the latest failure, empty while none

  // Recording. The caller keeps the chunk and the frame, so that they are freed after the
  // mutex is released; silent samples are moved out of `chunk` into the pre-roll.
  void audio(const std::string& source, std::int64_t time, Audio& chunk, bool audible);
  void video(const std::string& source, std::int64_t time, const Frame& frame);

  // Finishes quiet recordings, then starts and paces the show.
  std::vector<Output> tick(std::int64_t now, const std::set<std::string>& active);

  // Commands that can fail or delete clips.
  void next(std::uint64_t id);
  void repeatInterrupted(std::uint64_t id);
  void skip(std::uint64_t id);
  void remove(std::uint64_t id);
  void detach(const std::string& source);
  void quarantineMissing(const std::set<std::string>& present);

  // Deletes a clip the schedule has let go of (or never held): it is forgotten as the next or
  // armed clip, and its file and bytes leave the cache.
  void deleteClip(Clip& clip);

 private:
  void apply(RecordingOutcome outcome);
};

}  // namespace vane
