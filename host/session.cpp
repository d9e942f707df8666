#include "host/session.h"

#include <obs-frontend-api.h>
#include <util/bmem.h>

#include <chrono>
#include <obs.hpp>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "host/capture/link.h"
#include "host/capture/output_source.h"
#include "host/capture/video_capture.h"
#include "host/core/collection_key.h"
#include "host/core/messages.h"
#include "host/obs/browser_source.h"
#include "host/obs/scene_inventory.h"
#include "host/runtime.h"
#include "host/settings.h"

namespace host {
namespace {

// How long closing a session waits for the last capture callback to let go of it.
constexpr std::chrono::milliseconds kReleaseWait{2000};

struct CollectionInUse {};

std::mutex runtimeLock;  // guards `current` only
std::shared_ptr<Run> current;

std::mutex messageLock;
std::string message;

std::string storedKey;  // key of the collection whose session was last opened

std::string currentCollectionKey() {
  char* name = obs_frontend_get_current_scene_collection();
  std::string key = collectionKey(name ? name : "");
  bfree(name);
  return key;
}

void publish(std::shared_ptr<Run> run) {
  std::lock_guard lock(runtimeLock);
  current = std::move(run);
}

// Attaches a capture link for every output source placed in the collection whose widget is
// still a browser source. The scenes themselves are not touched.
void reconnect() {
  const SceneInventory inventory = buildSceneInventory();
  for (const Placement& placement : inventory.placements) {
    obs_source_t* output = obs_sceneitem_get_source(placement.item);
    const char* type = obs_source_get_id(output);
    if (!type || std::string_view(type) != kOutputSourceId)
      continue;
    OBSDataAutoRelease settings = obs_source_get_settings(output);
    SourceRef browser =
        adoptSource(obs_get_source_by_uuid(obs_data_get_string(settings, "original_uuid")));
    if (!browser || !isBrowserSource(browser.get()))
      continue;
    attachLink(browser, shareSource(output));
  }
}

// Opens the session; everything that can fail throws.
void openSession() {
  storedKey = currentCollectionKey();
  const std::filesystem::path folder = queueFolder(storedKey);
  std::filesystem::create_directories(folder);
  platform::FileLock lockFile(folder / "session.lock");
  if (lockFile.status() == platform::FileLock::Status::InUse)
    throw CollectionInUse{};
  if (!lockFile.held())
    throw std::runtime_error("queue lock");
  auto run = std::make_shared<Run>(std::make_unique<vane::Queue>(folder), std::move(lockFile));
  run->queue().setAuto(readSetting("automatic"));
  run->queue().setGap(readGap());
  publish(run);
  reconnect();

  std::set<std::string> present;
  for (const LinkRef& link : run->captures().links())
    present.insert(link->id);
  run->queue().quarantineMissing(present);
  run->start();
}

}  // namespace

Run::Run(std::unique_ptr<vane::Queue> queue, platform::FileLock lockFile)
    : lockFile_(std::move(lockFile)), queue_(std::move(queue)) {}

bool Run::attach(SourceRef browser, SourceRef output) {
  // The links hold the captures weakly through the Run's own count: a capture callback that
  // locks its link's reference keeps the whole session.
  const std::shared_ptr<Captures> shared(shared_from_this(), &captures_);
  const LinkAdded added = addLink(shared, browser, output);
  if (added == LinkAdded::Made) {
    const char* uuid = obs_source_get_uuid(browser.get());
    OBSDataAutoRelease settings = obs_source_get_settings(output.get());
    queue_->priority(uuid ? uuid : "", obs_data_get_bool(settings, "priority"));
  }
  return added != LinkAdded::Refused;
}

void Run::detach(const std::string& uuid) {
  const LinkRef link = captures_.remove(uuid);
  if (!link)
    return;
  link->unhook();  // clears `running`, then gives the widget back its callback and active count
  showFrame(*link->outlet, vane::Frame{});
  std::lock_guard feed(feedLock_);
  queue_->detach(uuid);
}

void Run::start() {
  thread_ = std::thread(runtimeLoop, shared_from_this());
}

void Run::stop() {
  captures_.stop();
  if (thread_.joinable())
    thread_.join();
}

void Run::fail() {
  failed_.exchange(true);
  captures_.stop();
}

std::filesystem::path dataPath() {
  return platform::dataFolder();
}

std::filesystem::path queueFolder(const std::string& key) {
  return dataPath() / "queue" / key;
}

std::shared_ptr<Run> currentRun() {
  std::lock_guard lock(runtimeLock);
  return current;
}

bool attachLink(SourceRef browser, SourceRef output) {
  const auto run = currentRun();
  return run && run->attach(std::move(browser), std::move(output));
}

void onMainRender(void*, std::uint32_t, std::uint32_t) {
  if (const auto run = currentRun())
    captureLinks(run->captures());
}

std::string runtimeMessage() {
  std::lock_guard lock(messageLock);
  return message;
}

void setRuntimeMessage(std::string text) {
  std::lock_guard lock(messageLock);
  message = std::move(text);
}

void startRuntime() {
  if (currentRun())
    return;
  setRuntimeMessage({});
  try {
    openSession();
  } catch (const CollectionInUse&) {
    setRuntimeMessage(text::kCollectionInUse);
  } catch (...) {
    stopRuntime();
    setRuntimeMessage(text::kQueueOpenFailed);
  }
}

void stopRuntime() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(runtimeLock);
    run = std::exchange(current, nullptr);
  }
  if (!run)
    return;
  run->stop();
  // Capture stops and every widget gets its audio callback and active count back here, on the
  // user-interface thread: a snapshot the graphics thread still holds must not be the one
  // whose last reference makes those OBS calls.
  for (const LinkRef& link : run->captures().links())
    link->unhook();
  run->captures().removeAll().clear();  // let go of after the link lock
  // A capture callback on OBS's graphics or audio thread may still hold the Run until its call
  // returns; the queue and then the lock file close with the last reference, on the thread
  // that lets go of it. Wait until that destruction has ended (not merely begun, when a weak
  // reference already expires), so that a session opened right after (a renamed or switched
  // collection) finds its folder free. The wait is bounded by the clock: a sleep lasts at least
  // a timer tick on Windows.
  const std::shared_ptr<const std::atomic<bool>> gone = run->goneFlag();
  run.reset();
  const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
  while (!gone->load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void migrateRenamedCollection() {
  if (!currentRun())
    return;
  const std::string oldKey = storedKey;
  const std::string newKey = currentCollectionKey();
  if (oldKey == newKey)
    return;
  stopRuntime();
  std::error_code error;
  try {
    const std::filesystem::path from = queueFolder(oldKey);
    const std::filesystem::path to = queueFolder(newKey);
    // A folder already standing under the new key is never merged into or replaced.
    if (std::filesystem::exists(to, error) || error) {
      if (!error)
        error = std::make_error_code(std::errc::file_exists);
    } else {
      std::filesystem::rename(from, to, error);
    }
  } catch (const std::exception&) {  // no data folder
    error = std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (error) {
    setRuntimeMessage(text::kQueueMoveFailed);
    return;
  }
  startRuntime();
}

}  // namespace host
