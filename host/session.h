// The collection session: the time during which the plugin works on one scene collection.
//
// Its queue folder (data folder / "queue" / collection key) is locked against other OBS
// processes, a vane::Queue is open on it, and the runtime runs. At most one session exists;
// every user works on a counted reference taken through currentRun(), so the Run outlives each
// of them. Opening, closing and the rename migration run on OBS's user-interface thread.

#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/capture/captured.h"
#include "platform/platform.h"
#include "queue/queue.h"

namespace host {

struct Link;  // a connected widget's capture link

// The open session. Members are destroyed in reverse order: the queue before the lock file.
struct Run {
  platform::FileLock lockFile;  // held while the session is open
  std::unique_ptr<vane::Queue> queue;
  std::mutex linkLock;  // guards `links`
  std::mutex captureLock;
  std::mutex feedLock;  // one capture record fed, or one source detached, at a time
  std::map<std::string, std::shared_ptr<Link>> links;  // browser-source UUID -> link
  std::condition_variable wake;                        // waits on captureLock
  std::deque<Captured> pending;                        // guarded by captureLock
  std::uint64_t pendingBytes = 0;                      // guarded by captureLock
  std::atomic<bool> stop{false};
  std::atomic<bool> dropped{false};
  std::atomic<bool> failed{false};
  std::thread thread;  // the runtime thread; joined before the Run goes
};

// The per-user data folder; not created here. Throws std::runtime_error("LocalAppData").
std::filesystem::path dataPath();

// The queue folder of a collection key.
std::filesystem::path queueFolder(const std::string& key);

// The open session, or null.
std::shared_ptr<Run> currentRun();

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
