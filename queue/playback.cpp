// Scheduling and playback: which waiting clip goes next, when it may start, and the pacing of
// its frames and audio on the runtime clock. One clip is shown at a time, only while its
// source's output is on air; off air the show pauses and later resumes where it stopped.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "queue/queue_impl.h"

namespace vane {
namespace {

constexpr const char* kShowStateFault = "Не удалось сохранить состояние показа";
constexpr const char* kReadFault = "Ошибка чтения фрагмента. Его можно повторить вручную";

Output endedItem(const std::string& source) {
  Output item;
  item.kind = OutputKind::Ended;
  item.source = source;
  return item;
}

bool candidate(const Clip& clip) {
  return !clip.interrupted && !clip.removed;
}

}  // namespace

// The clip that would start next: an armed manual start (only that one), else the preferred
// clip, else the oldest candidate right after a priority overtake, else the first candidate of
// a priority source, else the first candidate. Candidates are waiting clips that are neither
// interrupted nor removed, in list order.
std::shared_ptr<Clip> Queue::Impl::pick() const {
  std::shared_ptr<Clip> first, firstPriority;
  for (const auto& clip : waiting) {
    if (!candidate(*clip))
      continue;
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
  if (priorityJumped || !firstPriority)
    return first;
  return firstPriority;
}

void Queue::Impl::choose(std::int64_t now, const std::set<std::string>& active) {
  if (current || (!automatic && armed == 0))
    return;
  const std::shared_ptr<Clip> clip = pick();
  // The queue waits for the picked clip's source; it does not start another clip instead.
  if (!clip || active.count(clip->source) == 0)
    return;
  if (!writeMarker(*clip)) {
    fault = kShowStateFault;
    return;
  }
  priorityJumped = prioritySources.count(clip->source) != 0 &&
                   std::any_of(waiting.begin(), waiting.end(), [&](const auto& other) {
                     return candidate(*other) && other->id < clip->id;
                   });
  if (clip->id == preferred)
    setPreferred(0);
  current = clip;
  armed = 0;
  waiting.erase(findWaiting(clip->id));
  playOrigin = now;
  pausedAt = -1;
  nextVideo = 0;
  nextAudio = 0;
}

std::vector<Output> Queue::Impl::tick(std::int64_t now, const std::set<std::string>& active) {
  recordingPhase(now);

  std::vector<Output> items;
  for (const std::string& source : ended)
    items.push_back(endedItem(source));
  ended.clear();

  choose(now, active);
  if (!current)
    return items;
  if (active.count(current->source) == 0) {
    if (pausedAt < 0)
      pausedAt = now;
    return items;
  }
  if (pausedAt >= 0) {
    playOrigin += now - pausedAt;
    pausedAt = -1;
  }
  const std::int64_t t = now - playOrigin;

  try {
    // Only the newest due frame is shown; frames that became due before it are skipped.
    const auto& videoIndex = current->videoIndex;
    std::uint64_t v = nextVideo;
    while (v < videoIndex.size() && videoIndex[v].header.time <= t)
      ++v;
    if (v != nextVideo) {
      nextVideo = v;
      const IndexEntry entry = videoIndex[v - 1];
      Output item;
      item.kind = OutputKind::VideoFrame;
      item.source = current->source;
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
      item.audio.samples.resize(bytes.size() / sizeof(float));
      std::memcpy(item.audio.samples.data(), bytes.data(), item.audio.samples.size() * 4);
      if (!std::all_of(item.audio.samples.begin(), item.audio.samples.end(),
                       [](float s) { return std::isfinite(s); })) {
        throw std::runtime_error("invalid PCM");
      }
      items.push_back(std::move(item));
    }

    if (current->complete && t >= current->length && nextVideo == videoIndex.size() &&
        nextAudio == audioIndex.size()) {
      // The Ended item comes out at the start of the next tick.
      ended.push_back(current->source);
      deleteClip(*current);
      current.reset();
      pausedAt = -1;
    }
  } catch (...) {
    fault = kReadFault;
    if (current) {
      items.push_back(endedItem(current->source));
      current->interrupted = true;
      waiting.push_back(current);
      current.reset();
    }
  }
  return items;
}

void Queue::Impl::step() {
  if (current || automatic)
    return;
  if (armed != 0) {
    armed = 0;
  } else if (const std::shared_ptr<Clip> clip = pick()) {
    armed = clip->id;
  }
}

void Queue::Impl::next(std::uint64_t id) {
  const auto it = findWaiting(id);
  if (it == waiting.end() || (*it)->interrupted)
    return;
  armed = 0;
  setPreferred(id);
  sortWaiting();
}

void Queue::Impl::repeatInterrupted(std::uint64_t id) {
  const auto it = findWaiting(id);
  if (it == waiting.end() || !(*it)->interrupted)
    return;
  // The marker stays: until the show starts, a restart brings the clip back interrupted.
  (*it)->interrupted = false;
  armed = 0;
  setPreferred(id);
  sortWaiting();
}

void Queue::Impl::skip(std::uint64_t id) {
  if (!current || (id != 0 && id != current->id))
    return;
  ended.push_back(current->source);
  deleteClip(*current);
  current.reset();
  pausedAt = -1;
}

void Queue::Impl::detach(const std::string& source) {
  if (current && current->source == source)
    skip(0);
  std::vector<std::shared_ptr<Clip>> kept;
  for (const auto& clip : waiting) {
    if (clip->source == source) {
      deleteClip(*clip);
    } else {
      kept.push_back(clip);
    }
  }
  waiting = std::move(kept);
  recorders.erase(source);
  prioritySources.erase(source);
}

void Queue::Impl::setGap(std::int64_t ms) {
  if (ms == 500 || ms == 1100 || ms == 2000 || ms == 3000)
    gapUs = ms * 1000;
}

// The facade: every operation holds the mutex for its whole duration.

std::vector<Output> Queue::tick(std::int64_t now, const std::set<std::string>& active) {
  std::lock_guard lock(impl_->mutex);
  return impl_->tick(now, active);
}

void Queue::step() {
  std::lock_guard lock(impl_->mutex);
  impl_->step();
}

void Queue::next(std::uint64_t id) {
  std::lock_guard lock(impl_->mutex);
  impl_->next(id);
}

void Queue::repeatInterrupted(std::uint64_t id) {
  std::lock_guard lock(impl_->mutex);
  impl_->repeatInterrupted(id);
}

void Queue::skip(std::uint64_t id) {
  std::lock_guard lock(impl_->mutex);
  impl_->skip(id);
}

void Queue::priority(const std::string& source, bool on) {
  std::lock_guard lock(impl_->mutex);
  if (on) {
    impl_->prioritySources.insert(source);
  } else {
    impl_->prioritySources.erase(source);
  }
}

void Queue::detach(const std::string& source) {
  std::lock_guard lock(impl_->mutex);
  impl_->detach(source);
}

void Queue::setAuto(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->automatic = on;
  impl_->armed = 0;
}

bool Queue::automatic() {
  std::lock_guard lock(impl_->mutex);
  return impl_->automatic;
}

void Queue::setGap(std::int64_t ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->setGap(ms);
}

std::int64_t Queue::gap() {
  std::lock_guard lock(impl_->mutex);
  return impl_->gapUs / 1000;
}

}  // namespace vane
