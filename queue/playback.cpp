// Scheduling: which waiting clip goes next.

#include "queue/queue_impl.h"

namespace vane {

// The clip that would start next: an armed manual start (only that one), else the preferred
// clip, else the oldest candidate right after a priority overtake, else the first candidate of
// a priority source, else the first candidate. Candidates are waiting clips that are neither
// interrupted nor removed, in list order.
std::shared_ptr<Clip> Queue::Impl::pick() const {
  std::shared_ptr<Clip> first, firstPriority;
  for (const auto& clip : waiting) {
    if (clip->interrupted || clip->removed)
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

}  // namespace vane
