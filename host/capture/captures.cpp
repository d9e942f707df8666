/*
 * Keeps the link table and a byte-limited queue under separate locks. post adds a record and its
 * size together, then wakes take, which empties the queue in one swap; stop ends the wait early.
 */
#include "host/capture/captures.h"

#include <utility>

#include "host/capture/link.h"

namespace host {

std::vector<LinkRef> Captures::links() const {
  std::vector<LinkRef> links;
  std::lock_guard lock(linkLock_);
  links.reserve(links_.size());
  for (const auto& entry : links_)
    links.push_back(entry.second);
  return links;
}

LinkRef Captures::find(const std::string& id) const {
  std::lock_guard lock(linkLock_);
  const auto entry = links_.find(id);
  return entry == links_.end() ? nullptr : entry->second;
}

void Captures::insert(LinkRef link) {
  // Copied before `link` is moved from. A link refused as a duplicate is released with the
  // parameter, after the lock.
  std::string id = link->id;
  std::lock_guard lock(linkLock_);
  links_.try_emplace(std::move(id), std::move(link));
}

LinkRef Captures::remove(const std::string& id) {
  LinkRef link;
  std::lock_guard lock(linkLock_);
  const auto entry = links_.find(id);
  if (entry == links_.end())
    return nullptr;
  // Moved out first, so the erase destroys an empty reference and not the link.
  link = std::move(entry->second);
  links_.erase(entry);
  return link;
}

std::map<std::string, LinkRef> Captures::removeAll() {
  std::map<std::string, LinkRef> links;
  std::lock_guard lock(linkLock_);
  links.swap(links_);
  return links;
}

void Captures::post(Captured&& record) {
  if (stop_.load())
    return;
  {
    std::lock_guard lock(captureLock_);
    const std::uint64_t size = pendingBytes_ + record.budgetBytes();
    if (size > kPendingBudgetBytes) {
      dropped_.exchange(true);
      return;  // the record is freed by the caller's scope
    }
    pendingBytes_ = size;
    pending_.push_back(std::move(record));
  }
  wake_.notify_one();
}

std::deque<Captured> Captures::take(std::chrono::steady_clock::time_point deadline) {
  std::deque<Captured> taken;
  std::unique_lock lock(captureLock_);
  wake_.wait_until(lock, deadline, [&] { return stop_.load() || !pending_.empty(); });
  // Reset under the same lock as the swap, so the count matches the queue. Records pending at a
  // stop are still returned; a timeout returns none.
  pendingBytes_ = 0;
  taken.swap(pending_);
  return taken;
}

std::size_t Captures::pendingCount() const {
  std::lock_guard lock(captureLock_);
  return pending_.size();
}

std::uint64_t Captures::pendingBytes() const {
  std::lock_guard lock(captureLock_);
  return pendingBytes_;
}

void Captures::stop() {
  // Passing through the lock after raising the flag means a waiter has either seen it or is
  // already asleep when notified; otherwise the wake could fall between its check and its sleep.
  stop_.exchange(true);
  { std::lock_guard lock(captureLock_); }
  wake_.notify_all();
}

}  // namespace host
