// What capture shares with the runtime thread during one session: the link table, the records
// posted for the runtime thread to take, and the session's stop and dropped flags. The session
// owns one; a link reaches it through a weak reference that, while locked, keeps the whole
// session alive.
//
// Locks: the link lock guards the link table, the capture lock the pending records; both are
// held only inside these operations, never while another lock is taken, and no link is
// destroyed under them (whoever takes links out lets go of them after the lock).
// Threads: capture posts from OBS's graphics and audio threads, the runtime thread takes, the
// user-interface thread changes the link table and stops.

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/capture/captured.h"

namespace host {

struct Link;
using LinkRef = std::shared_ptr<Link>;

class Captures {
 public:
  Captures() = default;
  Captures(const Captures&) = delete;
  Captures& operator=(const Captures&) = delete;

  // The link table: browser-source UUID -> link.
  // Its links in key order, copied under the link lock.
  std::vector<LinkRef> links() const;
  // The link of browser source `id`, or null.
  LinkRef find(const std::string& id) const;
  // Enters `link` under its id; an entry already there stays and `link` is not entered.
  void insert(LinkRef link);
  // Takes the link of `id` out of the table; null when there is none.
  LinkRef remove(const std::string& id);
  // Takes every link out of the table.
  std::map<std::string, LinkRef> removeAll();

  // Hands a record to the runtime thread; drops it while the session stops, and drops it with
  // the dropped flag raised when the pending records would exceed their budget.
  void post(Captured&& record);
  // Takes every pending record, first waiting until `deadline` for one to come or for the stop.
  std::deque<Captured> take(std::chrono::steady_clock::time_point deadline);
  std::size_t pendingCount() const;
  std::uint64_t pendingBytes() const;

  // Raises the stop flag and wakes the runtime thread: nothing is posted any more.
  void stop();
  bool stopping() const { return stop_.load(); }

  // Whether a record was dropped for the budget, or a picture failed to pack.
  void raiseDropped() { dropped_.exchange(true); }
  bool dropped() const { return dropped_.load(); }

 private:
  mutable std::mutex linkLock_;           // guards `links_`
  std::map<std::string, LinkRef> links_;  // browser-source UUID -> link
  mutable std::mutex captureLock_;        // guards `pending_` and `pendingBytes_`
  std::condition_variable wake_;          // waits on captureLock_
  std::deque<Captured> pending_;
  std::uint64_t pendingBytes_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropped_{false};
};

}  // namespace host
