// The collection session: the time during which the plugin works on one scene collection.
//
// Its queue folder (data folder / "queue" / collection key) is locked against other OBS
// processes, a vane::Queue is open on it, and the runtime runs. At most one session exists;
// every user works on a counted reference taken through currentRun(), so the Run outlives each
// of them. Opening, closing and the rename migration run on OBS's user-interface thread.
//
// Part of host/'s root: uses capture, host/obs, host/core, the engine and libobs; the widgets,
// the vendor and the module use it, capture never does.
//
// Locks: the feed lock (Run) is taken before the link lock (a record's link is looked up while
// it is fed) and before the queue's calls that feed or detach; the link lock and the capture
// lock (Captures) are held only inside Captures' own operations, and the lock of currentRun()
// only to read or replace the current Run.

#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/capture/captures.h"
#include "host/obs/obs_refs.h"
#include "platform/platform.h"
#include "queue/queue.h"

namespace host {

// The open session. Made and closed on the user-interface thread, always by std::make_shared;
// its runtime thread, OBS's graphics and audio threads and the shells' threads share it.
class Run : public std::enable_shared_from_this<Run> {
 public:
  // A session on `queue`, holding `lockFile` until it goes (a test's session holds none).
  explicit Run(std::unique_ptr<vane::Queue> queue, platform::FileLock lockFile = {});
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The session's queue; safe on any thread.
  vane::Queue& queue() const { return *queue_; }

  // What capture and the runtime thread share: the link table and the pending records.
  Captures& captures() { return captures_; }
  // The link of browser source `id`, or null.
  LinkRef findLink(const std::string& id) const { return captures_.find(id); }

  // Ties `browser` to the live output source `output`: the browser's sound goes to the plugin
  // only, capture starts, and the queue learns the output's priority. True when the link exists
  // afterwards (also when it existed before); false, changing nothing, with a null source or
  // when `output` is no live output source. On the user-interface thread.
  bool attach(SourceRef browser, SourceRef output);

  // Takes the link of `uuid` out of the table and stops everything of it: capture, the output's
  // picture and the source's clips in the queue (under the feed lock). Nothing without a link.
  void detach(const std::string& uuid);

  // Holds the feed lock: while it is held, no record is fed to the queue and no source is
  // detached from it.
  [[nodiscard]] std::unique_lock<std::mutex> lockFeed() { return std::unique_lock(feedLock_); }

  // Starts the runtime thread (runtime.h). Once.
  void start();
  // Stops capture and the runtime thread and waits for the thread to end. The links stay.
  void stop();

  // After a failure of the runtime thread: the session stays open but stops taking anything.
  void fail();
  bool failed() const { return failed_.load(); }

  // True once the Run is gone whole, its lock file closed included. The last reference may go
  // on another thread (a capture call's), which then destroys the Run; a weak reference expires
  // as that destruction starts, this only when it has ended.
  std::shared_ptr<const std::atomic<bool>> goneFlag() const { return gone_.flag; }

 private:
  // Sets its flag when destroyed: declared first, so destroyed last.
  struct Gone {
    Gone() = default;
    Gone(const Gone&) = delete;
    Gone& operator=(const Gone&) = delete;
    ~Gone() { flag->store(true, std::memory_order_release); }
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
  };

  // Members are destroyed in reverse order: the links, then the queue, then the lock file,
  // then the flag that says all of it is gone.
  Gone gone_;
  platform::FileLock lockFile_;  // held while the session is open
  std::unique_ptr<vane::Queue> queue_;
  std::mutex feedLock_;  // one capture record fed, or one source detached, at a time
  Captures captures_;    // links hold it weakly, through an aliasing reference to the Run
  std::atomic<bool> failed_{false};
  std::thread thread_;  // the runtime thread; joined before the Run goes
};

// The per-user data folder; not created here. Throws std::runtime_error("LocalAppData").
std::filesystem::path dataPath();

// The queue folder of a collection key.
std::filesystem::path queueFolder(const std::string& key);

// The open session, or null.
std::shared_ptr<Run> currentRun();

// Run::attach in the open session; false without one.
bool attachLink(SourceRef browser, SourceRef output);

// OBS's main render callback, on the graphics thread: captures every running link of the open
// session.
void onMainRender(void* data, std::uint32_t width, std::uint32_t height);

// Opens the session of the collection OBS has current; never throws. A failure leaves its
// message in runtimeMessage() and no session.
void startRuntime();
// Closes the current session, if any.
void stopRuntime();
// After OBS renamed the current collection: moves its queue folder to the new key and opens
// the session again there.
void migrateRenamedCollection();

// The runtime's last failure message (empty when none); cleared when a session opens.
std::string runtimeMessage();
void setRuntimeMessage(std::string message);

}  // namespace host
