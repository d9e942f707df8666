#include "host/capture/link.h"

#include <mutex>
#include <obs.hpp>

#include "host/capture/audio_capture.h"
#include "host/capture/output_source.h"
#include "host/obs/browser_source.h"
#include "host/session.h"

namespace host {
namespace {

std::atomic<std::uint64_t> linkSerial{0};

}  // namespace

// The GPU objects go after the unhook, with the members, inside the graphics context.
Link::~Link() {
  unhook();
}

void Link::unhook() {
  running.exchange(false);
  if (!attached)
    return;
  obs_source_remove_audio_capture_callback(browser.get(), onSourceAudio, this);
  obs_source_dec_active(browser.get());
  attached = false;
}

bool attachLink(SourceRef browser, SourceRef output) {
  const auto run = currentRun();
  if (!run || !browser || !output)
    return false;
  const char* uuid = obs_source_get_uuid(browser.get());
  const std::string id = uuid ? uuid : "";
  if (findLink(*run, id))
    return true;
  Outlet* outlet = findOutlet(output.get());
  if (!outlet)
    return false;

  auto link = std::make_shared<Link>();
  link->id = id;
  link->serial = ++linkSerial;
  link->browser = browser;
  link->output = output;
  link->run = run;
  link->outlet = outlet;

  // The widget's sound reaches only the plugin: no track, no monitoring, rerouted to OBS.
  obs_source_set_audio_mixers(browser.get(), 0);
  obs_source_set_monitoring_type(browser.get(), OBS_MONITORING_TYPE_NONE);
  setBrowserAudioFlags(browser.get(), true, false, false);
  obs_source_add_audio_capture_callback(browser.get(), onSourceAudio, link.get());
  obs_source_inc_active(browser.get());  // keeps it running although its items are hidden
  link->attached = true;

  {
    std::lock_guard lock(run->linkLock);
    run->links.try_emplace(id, link);  // an entry made meanwhile stays; ours is dropped
  }
  OBSDataAutoRelease settings = obs_source_get_settings(output.get());
  run->queue->priority(id, obs_data_get_bool(settings, "priority"));
  return true;
}

std::vector<LinkRef> snapshotLinks(Run& run) {
  std::vector<LinkRef> links;
  std::lock_guard lock(run.linkLock);
  links.reserve(run.links.size());
  for (const auto& entry : run.links)
    links.push_back(entry.second);
  return links;
}

LinkRef findLink(Run& run, const std::string& id) {
  std::lock_guard lock(run.linkLock);
  const auto entry = run.links.find(id);
  return entry == run.links.end() ? nullptr : entry->second;
}

void postCaptured(Run& run, Captured&& record) {
  if (run.stop.load())
    return;
  {
    std::lock_guard lock(run.captureLock);
    const std::uint64_t size = run.pendingBytes + record.budgetBytes();
    if (size > kPendingBudgetBytes) {
      run.dropped.exchange(true);
      return;  // the record is freed by the caller's scope
    }
    run.pendingBytes = size;
    run.pending.push_back(std::move(record));
  }
  run.wake.notify_one();
}

}  // namespace host
