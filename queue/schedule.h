// The schedule: which waiting clip goes next, when it may start, and the pacing of its frames
// and audio on the runtime clock. One clip is shown at a time, only while its source's output
// is on air; off air the show pauses and later resumes where it stopped.
//
// The waiting list and the clip being shown belong to one component because a clip moves between
// them both ways: it leaves the list when its show starts and comes back after a read error.
//
// Invariants: a clip is never both in `waiting` and `current`; clip ids are unique; `waiting`
// stays in sortWaiting order (preferred first, then by id), except that a clip put back after
// a read error stays at the end until the next sort; `preferred`, when non-zero, names a clip
// in `waiting`, and preferred.next holds it unless saving it failed; the pacing fields describe
// `current` and mean nothing while it is null.
//
// The schedule never deletes a clip file: a clip it lets go of (played to the end, skipped,
// removed, detached) is handed back to the caller, who has it forgotten (forget()) and deletes
// its file.

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "queue/clip.h"
#include "queue/queue.h"

namespace vane {

struct Schedule {
  explicit Schedule(const std::filesystem::path& queueFolder) : folder(queueFolder) {}

  std::filesystem::path folder;  // holds preferred.next
  std::vector<std::shared_ptr<Clip>> waiting;
  std::shared_ptr<Clip> current;
  std::set<std::string> prioritySources;
  bool automatic = true;
  bool priorityJumped = false;     // the clip shown last overtook an older candidate by priority
  std::uint64_t armed = 0;         // the manual start, by clip id
  std::uint64_t preferred = 0;     // the clip chosen to go next, by clip id
  std::int64_t playOrigin = 0;     // runtime-clock time of the current clip's time 0
  std::int64_t pausedAt = -1;      // when the current clip's source went off air, or -1
  std::uint64_t nextVideo = 0;     // the current clip's first video record not yet due
  std::uint64_t nextAudio = 0;     // the current clip's first audio record not handed out
  std::vector<std::string> ended;  // sources whose Ended item comes out at the next tick

  // Takes the clips loaded from the folder and the saved choice of the next clip; a saved
  // choice that names no loaded clip is dropped, from the folder too.
  void restore(std::vector<std::shared_ptr<Clip>> clips);

  // Saves `id` as the clip that goes next (0 clears the choice); false when it could not be
  // saved, in which case the choice holds in memory only.
  bool setPreferred(std::uint64_t id);
  void sortWaiting();
  // Forgets a clip that is being deleted: it is no longer preferred nor armed.
  void forget(const Clip& clip);

  // A clip that has started recording joins the end of the list: its id is above every other,
  // so the order holds.
  void enqueue(std::shared_ptr<Clip> clip);

  // The clip that would start next, if any.
  std::shared_ptr<Clip> pick() const;
  std::vector<Row> rows() const;

  // Starts the picked clip when the show is free and its source is on air; false when its
  // marker could not be written (it is then not started).
  bool start(std::int64_t now, const std::set<std::string>& active);

  // What one pacing step did beyond the items it handed out.
  struct Played {
    std::shared_ptr<Clip> finished;  // shown to the end and let go of: to be deleted
    bool readFailed = false;         // the clip was put back, interrupted
  };
  // Hands out the current clip's due items; pauses while its source is off air.
  Played play(std::int64_t now, const std::set<std::string>& active, std::vector<Output>& items);
  // The Ended items of shows that ended since the last tick.
  std::vector<Output> takeEnded();

  // Commands. next() and repeatInterrupted() return false when the choice could not be saved.
  void step();
  bool next(std::uint64_t id);
  bool repeatInterrupted(std::uint64_t id);
  // Ends the show of the current clip (0: whichever it is) and lets go of it.
  std::shared_ptr<Clip> skip(std::uint64_t id);
  // Takes the waiting clip with this id out of the list and lets go of it.
  std::shared_ptr<Clip> takeWaiting(std::uint64_t id);
  // Ends the show of this source's clip and takes its waiting clips out of the list: the clips
  // let go of, in order. The source loses its priority.
  std::vector<std::shared_ptr<Clip>> detach(const std::string& source);
  // Holds back every waiting clip whose source is not in `present`; false when a marker could
  // not be written.
  bool quarantineMissing(const std::set<std::string>& present);
  void setAuto(bool on);
  void priority(const std::string& source, bool on);
  // A clip whose recording failed: disarmed, and held back unless it is being shown.
  void recordingFailed(const std::shared_ptr<Clip>& clip);

  // Position of the waiting clip with this id, or waiting.end().
  std::vector<std::shared_ptr<Clip>>::iterator findWaiting(std::uint64_t id);
};

}  // namespace vane
