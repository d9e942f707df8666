#include "host/capture/link.h"

#include "host/capture/audio_capture.h"
#include "host/capture/output_source.h"
#include "host/obs/browser_source.h"

namespace host {
namespace {

std::atomic<std::uint64_t> linkSerial{0};
std::atomic<CaptureMethod> defaultMethod{CaptureMethod::Automatic};

}  // namespace

CaptureMethod defaultCaptureMethod() {
  return defaultMethod.load();
}

void setDefaultCaptureMethod(CaptureMethod method) {
  defaultMethod.store(method);
}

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

LinkAdded addLink(const std::shared_ptr<Captures>& captures, SourceRef browser, SourceRef output) {
  if (!browser || !output)
    return LinkAdded::Refused;
  const char* uuid = obs_source_get_uuid(browser.get());
  const std::string id = uuid ? uuid : "";
  if (captures->find(id))
    return LinkAdded::Existing;
  Outlet* outlet = findOutlet(output.get());
  if (!outlet)
    return LinkAdded::Refused;

  auto link = std::make_shared<Link>();
  link->id = id;
  link->serial = ++linkSerial;
  link->browser = browser;
  link->output = output;
  link->captures = captures;
  link->outlet = outlet;

  // The widget's sound reaches only the plugin: no track, no monitoring, rerouted to OBS.
  obs_source_set_audio_mixers(browser.get(), 0);
  obs_source_set_monitoring_type(browser.get(), OBS_MONITORING_TYPE_NONE);
  setBrowserAudioFlags(browser.get(), true, false, false);
  obs_source_add_audio_capture_callback(browser.get(), onSourceAudio, link.get());
  obs_source_inc_active(browser.get());  // keeps it running although its items are hidden
  link->attached = true;

  captures->insert(link);  // an entry made meanwhile stays; ours is dropped
  return LinkAdded::Made;
}

}  // namespace host
