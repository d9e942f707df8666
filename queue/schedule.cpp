// Scheduling and playback: the waiting list's order and the persisted choice of the next clip,
// which clip starts when, and the pacing of its frames and audio on the runtime clock.

#include "queue/schedule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/platform.h"

namespace vane {
namespace {

// The id is written under the temporary name and then moved into place, so a failed write does not
// damage the saved choice.
constexpr const char* kPreferredFile = "preferred.next";
constexpr const char* kPreferredTemp = "preferred.next.tmp";

Output endedItem(const std::string& source) {
  Output item;
  item.kind = OutputKind::Ended;
  item.source = source;
  return item;
}

// Interrupted clips stay in the list but cannot start until repeatInterrupted() clears the flag.
bool candidate(const Clip& clip) {
  return !clip.interrupted && !clip.removed;
}

}  // namespace

// The saved id is read before sorting because the order depends on it, and it is checked after
// sorting because a valid one must then be at the front.
void Schedule::restore(std::vector<std::shared_ptr<Clip>> clips) {
  waiting = std::move(clips);
  {
    // Closed before anything may delete it: Windows does not delete an open file.
    std::ifstream saved(folder / kPreferredFile);
    // A missing or unreadable number means no choice; a stream that never opened would leave the
    // old value in place.
    if (!(saved >> preferred))
      preferred = 0;
  }
  sortWaiting();
  // The id belongs to no loaded clip, so both the choice and its file are dropped.
  if (preferred != 0 && (waiting.empty() || waiting.front()->id != preferred))
    setPreferred(0);
}

void Schedule::sortWaiting() {
  const std::uint64_t first = preferred;
  std::sort(waiting.begin(), waiting.end(), [first](const auto& a, const auto& b) {
    // Preferred id first, then ascending: with 7 preferred, 3, 7, 9 become 7, 3, 9. The test for
    // equal ids keeps the ordering strict, as std::sort requires.
    return a->id != b->id && (a->id == first || (b->id != first && a->id < b->id));
  });
}

// Returns false only when a non-zero choice could not be saved. The choice in memory has changed
// even then, so it still applies to this run.
bool Schedule::setPreferred(std::uint64_t id) {
  preferred = id;
  std::error_code ignored;
  if (id == 0) {
    std::filesystem::remove(folder / kPreferredFile, ignored);
    return true;
  }
  const std::filesystem::path temp = folder / kPreferredTemp;
  std::ofstream out(temp, std::ios::trunc);  // text mode: CR LF on Windows
  out << id << '\n';
  // Closed before the check, so that errors from flushing count and the rename does not meet an
  // open file.
  out.close();
  // replaceFile reports success with a result that tests false.
  if (!out.fail() && !platform::replaceFile(temp, folder / kPreferredFile))
    return true;
  std::filesystem::remove(temp, ignored);
  return false;
}

// Clears only the ids that name the clip; taking it out of `waiting` or `current` is done
// beforehand by skip(), takeWaiting() or detach().
void Schedule::forget(const Clip& clip) {
  if (clip.id == preferred)
    setPreferred(0);
  if (clip.id == armed)
    armed = 0;
}

void Schedule::enqueue(std::shared_ptr<Clip> clip) {
  waiting.push_back(std::move(clip));
}

std::vector<std::shared_ptr<Clip>>::iterator Schedule::findWaiting(std::uint64_t id) {
  return std::find_if(waiting.begin(), waiting.end(), [id](const auto& c) { return c->id == id; });
}

// The clip that would start next: an armed manual start (only that one), else the preferred
// clip, else the oldest candidate right after a priority overtake, else the first candidate of
// a priority source, else the first candidate. Candidates are waiting clips that are neither
// interrupted nor removed, in list order.
std::shared_ptr<Clip> Schedule::pick() const {
  std::shared_ptr<Clip> first, firstPriority;
  for (const auto& clip : waiting) {
    if (!candidate(*clip))
      continue;
    // While a clip is armed the others are passed over, so if the armed one cannot start, the
    // answer is null and not a substitute.
    if (armed != 0) {
      if (clip->id == armed)
        return clip;
      continue;
    }
    if (clip->id == preferred)
      return clip;
    if (!first)
      first = clip;
    if (!firstPriority && prioritySources.count(clip->source) != 0)
      firstPriority = clip;
  }
  if (armed != 0 || !first)
    return nullptr;
  // Lets an overtaken clip go before the next priority one. With 1 ordinary and 2 and 3 from a
  // priority source, 2 starts first and sets the flag, then 1 starts and clears it, then 3.
  if (priorityJumped || !firstPriority)
    return first;
  return firstPriority;
}

std::vector<Row> Schedule::rows() const {
  // Picked once, so at most one clip is marked as next, and none when nothing can start.
  const std::shared_ptr<Clip> picked = pick();
  std::vector<Row> result;
  result.reserve(waiting.size() + 1);
  if (current) {
    result.push_back({current->id, current->source, true, false, !current->complete, false, false,
                      current->length});
  }
  for (const auto& clip : waiting) {
    result.push_back({clip->id, clip->source, false, clip->interrupted, !clip->complete,
                      clip == picked, armed == clip->id, clip->length});
  }
  return result;
}

// Returns false only when the marker cannot be written. Having nothing to start, or waiting for a
// source, is not a failure.
bool Schedule::start(std::int64_t now, const std::set<std::string>& active) {
  if (current || (!automatic && armed == 0))
    return true;
  const std::shared_ptr<Clip> clip = pick();
  // The queue waits for the picked clip's source; it does not start another clip instead.
  if (!clip || active.count(clip->source) == 0)
    return true;
  // Written before any state changes, so that on failure the clip stays in the list, still armed
  // or preferred, and can be tried again.
  if (!writeMarker(*clip))
    return false;
  // Worked out while the clip is still in the list; its own id is not below itself, so it does not
  // count. Only older clips that could have started themselves make this an overtake.
  priorityJumped = prioritySources.count(clip->source) != 0 &&
                   std::any_of(waiting.begin(), waiting.end(), [&](const auto& other) {
                     return candidate(*other) && other->id < clip->id;
                   });
  if (clip->id == preferred)
    setPreferred(0);
  current = clip;
  armed = 0;
  // The local pointer and `current` keep the clip alive once its entry is gone.
  waiting.erase(findWaiting(clip->id));
  // Record times are now measured from this moment, and both indexes restart at the first entry. A
  // negative pausedAt means not paused.
  playOrigin = now;
  pausedAt = -1;
  nextVideo = 0;
  nextAudio = 0;
  return true;
}

// Clearing the list makes each ending come out once. skip() fills it, so a clip ended by a command
// is announced here and not by the command.
std::vector<Output> Schedule::takeEnded() {
  std::vector<Output> items;
  for (const std::string& source : ended)
    items.push_back(endedItem(source));
  ended.clear();
  return items;
}

// Appends what is due at `now` to `items`. On a read failure the items already added stay, and the
// clip goes back to the waiting list as interrupted.
Schedule::Played Schedule::play(std::int64_t now, const std::set<std::string>& active,
                                std::vector<Output>& items) {
  Played played;
  if (!current)
    return played;
  if (active.count(current->source) == 0) {
    // Only the first tick without the source sets the time, so the whole absence is counted on
    // return.
    if (pausedAt < 0)
      pausedAt = now;
    return played;
  }
  if (pausedAt >= 0) {
    // Shifts the origin by the length of the pause so that playback resumes where it stopped.
    // Origin 1,000,000, paused at 3,000,000 and back at 5,000,000 gives origin 3,000,000 and t =
    // 2,000,000, as at the pause.
    playOrigin += now - pausedAt;
    pausedAt = -1;
  }
  const std::int64_t t = now - playOrigin;

  try {
    // Only the newest due frame is shown; frames that became due before it are skipped.
    const auto& videoIndex = current->videoIndex;
    // Ends one past the last due entry. From 2, with entries 2 to 4 due, v becomes 5: entry 4 is
    // shown, and the payloads of 2 and 3 are never read.
    std::uint64_t v = nextVideo;
    while (v < videoIndex.size() && videoIndex[v].header.time <= t)
      ++v;
    if (v != nextVideo) {
      nextVideo = v;
      const IndexEntry entry = videoIndex[v - 1];
      Output item;
      item.kind = OutputKind::VideoFrame;
      item.source = current->source;
      // Turns the time within the clip back into runtime clock time, including the shift from
      // pauses.
      item.time = entry.header.time + playOrigin;
      item.frame = {entry.header.width(),
                    entry.header.height(),
                    entry.header.x(),
                    entry.header.y(),
                    entry.header.contentWidth(),
                    entry.header.contentHeight(),
                    readPayload(*current, entry)};
      items.push_back(std::move(item));
    }

    // Every due audio chunk, in order, exactly once.
    const auto& audioIndex = current->audioIndex;
    while (nextAudio < audioIndex.size() && audioIndex[nextAudio].header.time <= t) {
      const IndexEntry entry = audioIndex[nextAudio++];
      const std::vector<std::uint8_t> bytes = readPayload(*current, entry);
      Output item;
      item.kind = OutputKind::AudioChunk;
      item.source = current->source;
      item.time = entry.header.time + playOrigin;
      item.audio.rate = entry.header.rate();
      item.audio.channels = entry.header.channels();
      item.audio.speakers = entry.header.speakers();
      // Division rounds down, so leftover bytes that do not fill a sample are ignored, and the
      // copy below stays within both buffers.
      item.audio.samples.resize(bytes.size() / sizeof(float));
      std::memcpy(item.audio.samples.data(), bytes.data(), item.audio.samples.size() * 4);
      // A NaN or infinite sample is treated like a failed read: the chunk is not sent and the show
      // ends in the handler below.
      if (!std::all_of(item.audio.samples.begin(), item.audio.samples.end(),
                       [](float s) { return std::isfinite(s); })) {
        throw std::runtime_error("invalid PCM");
      }
      items.push_back(std::move(item));
    }

    // A clip may play while it is still being recorded, so running out of entries is not the end
    // until it is complete. Waiting for the length lets the last chunk play out.
    if (current->complete && t >= current->length && nextVideo == videoIndex.size() &&
        nextAudio == audioIndex.size()) {
      // The Ended item comes out at the start of the next tick.
      played.finished = skip(0);
    }
  } catch (...) {
    played.readFailed = true;
    if (current) {
      // Goes straight into this tick's items, after anything already produced, and not through
      // `ended`.
      items.push_back(endedItem(current->source));
      // Without this flag pick() could choose the same unreadable clip again.
      current->interrupted = true;
      waiting.push_back(current);
      current.reset();
    }
  }
  return played;
}

// Works as a toggle in manual mode: one call arms the clip that pick() would choose, the next
// disarms it. The show itself begins in start(), once the clip's source is active.
void Schedule::step() {
  if (current || automatic)
    return;
  if (armed != 0) {
    armed = 0;
  } else if (const std::shared_ptr<Clip> clip = pick()) {
    armed = clip->id;
  }
}

// An unknown or interrupted id changes nothing and returns true, since only a failed save is
// reported as false.
bool Schedule::next(std::uint64_t id) {
  const auto it = findWaiting(id);
  if (it == waiting.end() || (*it)->interrupted)
    return true;
  // An armed clip would win over the preferred one in pick(), so it has to be cleared for the new
  // choice to count.
  armed = 0;
  const bool saved = setPreferred(id);
  // Sorted even if the save failed, because the choice is already in force in memory.
  sortWaiting();
  return saved;
}

// Applies only to interrupted clips, which next() refuses. The clip becomes a candidate again and
// moves to the front as the preferred one.
bool Schedule::repeatInterrupted(std::uint64_t id) {
  const auto it = findWaiting(id);
  if (it == waiting.end() || !(*it)->interrupted)
    return true;
  // The marker stays: until the show starts, a restart brings the clip back interrupted.
  (*it)->interrupted = false;
  armed = 0;
  const bool saved = setPreferred(id);
  sortWaiting();
  return saved;
}

// An id of 0 means whatever is playing. Any other id must match, so a command meant for a show
// that has just ended does not cut off the one after it.
std::shared_ptr<Clip> Schedule::skip(std::uint64_t id) {
  if (!current || (id != 0 && id != current->id))
    return nullptr;
  ended.push_back(current->source);
  pausedAt = -1;
  // The move empties `current`, which is what marks the show as over; returning a copy would leave
  // the clip playing.
  return std::move(current);
}

std::shared_ptr<Clip> Schedule::takeWaiting(std::uint64_t id) {
  const auto it = findWaiting(id);
  if (it == waiting.end())
    return nullptr;
  // Copied before the erase, which destroys the list's own pointer.
  std::shared_ptr<Clip> clip = *it;
  waiting.erase(it);
  return clip;
}

// Gathers the playing clip and the waiting ones of the source for the caller to delete. `armed`
// and `preferred` may still name one of them until forget() is called for it.
std::vector<std::shared_ptr<Clip>> Schedule::detach(const std::string& source) {
  std::vector<std::shared_ptr<Clip>> gone;
  if (current && current->source == source)
    gone.push_back(skip(0));
  std::vector<std::shared_ptr<Clip>> kept;
  // Each pointer is moved to one of the two lists in its existing order, so the kept clips need no
  // new sort. The emptied entries are replaced right after.
  for (auto& clip : waiting)
    (clip->source == source ? gone : kept).push_back(std::move(clip));
  waiting = std::move(kept);
  prioritySources.erase(source);
  return gone;
}

// The clip being played is not in `waiting`, so it is untouched. A failed marker does not stop the
// loop: the remaining clips are still held back, and the result is false.
bool Schedule::quarantineMissing(const std::set<std::string>& present) {
  bool marked = true;
  for (const auto& clip : waiting) {
    // Clips that are already interrupted are skipped, so repeated calls do not write their markers
    // again.
    if (present.count(clip->source) != 0 || clip->interrupted)
      continue;
    clip->interrupted = true;
    if (clip->id == armed)
      armed = 0;
    if (clip->id == preferred)
      setPreferred(0);
    if (!writeMarker(*clip))
      marked = false;
  }
  return marked;
}

void Schedule::setAuto(bool on) {
  automatic = on;
  // Dropped in both directions, so that a manual start left over from one mode cannot decide what
  // plays in the other.
  armed = 0;
}

void Schedule::priority(const std::string& source, bool on) {
  if (on) {
    prioritySources.insert(source);
  } else {
    prioritySources.erase(source);
  }
}

void Schedule::recordingFailed(const std::shared_ptr<Clip>& clip) {
  if (clip->id == armed)
    armed = 0;
  // A clip already playing keeps going with what was recorded before the failure; only one that
  // has not started is held back.
  if (clip != current)
    clip->interrupted = true;
}

}  // namespace vane
