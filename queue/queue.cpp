// The facade: every operation holds the mutex for its whole duration.

#include "queue/queue.h"

#include "queue/queue_impl.h"

namespace vane {

// Passes calls on to the Impl built by the constructor, under its mutex. Calls that concern a
// single component go straight to it: the schedule for order and mode, the recorders for the gap,
// the cache for disk use. Calls that can delete clips or leave a failure text go through Impl's
// own methods, which take no lock themselves and rely on the one held here.
Queue::Queue(const std::filesystem::path& folder) : impl_(std::make_unique<Impl>(folder)) {}
// Defaulted here because unique_ptr needs the complete Impl to destroy it, and queue.h only
// declares that type.
Queue::~Queue() = default;

std::vector<Row> Queue::rows() {
  std::lock_guard lock(impl_->mutex);
  return impl_->schedule.rows();
}

std::uint64_t Queue::diskBytes() {
  std::lock_guard lock(impl_->mutex);
  return impl_->cache.diskBytes;
}

std::string Queue::fault() {
  std::lock_guard lock(impl_->mutex);
  // The copy is made while the lock is held; reading does not clear the text.
  return impl_->fault;
}

void Queue::remove(std::uint64_t id) {
  std::lock_guard lock(impl_->mutex);
  impl_->remove(id);
}

void Queue::quarantineMissing(const std::set<std::string>& present) {
  std::lock_guard lock(impl_->mutex);
  impl_->quarantineMissing(present);
}

void Queue::audio(const std::string& source, std::int64_t time, Audio chunk) {
  if (!validChunk(chunk))
    return;  // dropped silently, before locking
  // Needs only this call's own chunk, so it runs before the lock and keeps no other thread
  // waiting.
  const bool loud = audible(chunk.samples);
  std::lock_guard lock(impl_->mutex);
  impl_->audio(source, time, chunk, loud);
}

void Queue::video(const std::string& source, std::int64_t time, Frame frame) {
  std::lock_guard lock(impl_->mutex);
  impl_->video(source, time, frame);
}

std::vector<Output> Queue::tick(std::int64_t now, const std::set<std::string>& active) {
  std::lock_guard lock(impl_->mutex);
  return impl_->tick(now, active);
}

void Queue::step() {
  std::lock_guard lock(impl_->mutex);
  impl_->schedule.step();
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
  impl_->schedule.priority(source, on);
}

void Queue::detach(const std::string& source) {
  std::lock_guard lock(impl_->mutex);
  impl_->detach(source);
}

void Queue::setAuto(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->schedule.setAuto(on);
}

bool Queue::automatic() {
  std::lock_guard lock(impl_->mutex);
  return impl_->schedule.automatic;
}

void Queue::setGap(std::int64_t ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->recorders.setGap(ms);
}

std::int64_t Queue::gap() {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorders.gapMs();
}

}  // namespace vane
