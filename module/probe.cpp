// The native test build's probe (see probe.h): thin adapters over the host's own functions.

#include "module/probe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/capture/link.h"
#include "host/capture/output_source.h"
#include "host/queue_commands.h"
#include "host/remote/remote_view.h"
#include "host/session.h"
#include "host/settings.h"
#include "host/view/view.h"
#include "host/widgets/add_url.h"
#include "host/widgets/connect.h"
#include "host/widgets/restore.h"
#include "module/control.h"

#define TALLYVANE_PROBE extern "C" __attribute__((visibility("default")))

TALLYVANE_PROBE void tallyvane_probe_control(tallyvane_probe_control_state* out) {
  const entry::ControlState state = entry::controlState();
  *out = {state.exists, state.visible, state.created, state.shown, state.closed};
}

namespace {

// Copies `text` into `out` of `size` bytes (size > 0), cut and NUL-terminated.
void copyText(char* out, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Copies a text for the caller (cut to `size`, nothing when 0) and returns its whole length.
size_t answer(const std::string& text, char* buffer, size_t size) {
  if (size > 0)
    copyText(buffer, size, text);
  return text.size();
}

}  // namespace

TALLYVANE_PROBE size_t tallyvane_probe_runtime_message(char* buffer, size_t size) {
  return answer(host::runtimeMessage(), buffer, size);
}

TALLYVANE_PROBE bool tallyvane_probe_session(int64_t* gapMs, bool* automatic) {
  const auto run = host::currentRun();
  if (!run)
    return false;
  *gapMs = run->queue().gap();
  *automatic = run->queue().automatic();
  return true;
}

TALLYVANE_PROBE void tallyvane_probe_gap(int64_t ms) {
  host::gap(ms);
}

TALLYVANE_PROBE void tallyvane_probe_automatic(bool on) {
  host::automatic(on);
}

TALLYVANE_PROBE bool tallyvane_probe_show_frame(obs_source_t* source, uint32_t width,
                                                uint32_t height, uint32_t x, uint32_t y,
                                                uint32_t contentWidth, uint32_t contentHeight,
                                                const uint8_t* data, size_t size) {
  host::Outlet* outlet = host::findOutlet(source);
  if (!outlet)
    return false;
  vane::Frame frame{width, height, x, y, contentWidth, contentHeight, {data, data + size}};
  host::showFrame(*outlet, std::move(frame));
  return true;
}

TALLYVANE_PROBE size_t tallyvane_probe_rows(tallyvane_probe_row* out, size_t max) {
  const auto run = host::currentRun();
  if (!run)
    return 0;
  const std::vector<vane::Row> rows = run->queue().rows();
  for (std::size_t i = 0; i < rows.size() && i < max; ++i) {
    const vane::Row& row = rows[i];
    out[i] = {};
    out[i].id = row.id;
    copyText(out[i].source, sizeof out[i].source, row.source);
    out[i].playing = row.playing;
    out[i].interrupted = row.interrupted;
    out[i].recording = row.recording;
    out[i].next = row.next;
    out[i].armed = row.armed;
    out[i].length_us = row.length;
  }
  return rows.size();
}

TALLYVANE_PROBE void tallyvane_probe_session_state(struct tallyvane_probe_state* out) {
  *out = {};
  const auto run = host::currentRun();
  if (!run)
    return;
  out->open = true;
  out->dropped = run->captures().dropped();
  out->failed = run->failed();
  out->links = run->captures().links().size();
  out->pending_bytes = run->captures().pendingBytes();
  copyText(out->fault, sizeof out->fault, run->queue().fault());
}

TALLYVANE_PROBE void tallyvane_probe_command(int command, uint64_t id) {
  switch (command) {
    case 0:
      host::step();
      break;
    case 1:
      host::next(id);
      break;
    case 2:
      host::skip(id);
      break;
    case 3:
      host::removeWaiting(id);
      break;
    default:
      break;
  }
}

namespace {

struct FeedHolder {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  bool holding = false;
  std::thread thread;
};
FeedHolder holder;

}  // namespace

TALLYVANE_PROBE void tallyvane_probe_hold_feed(bool hold) {
  if (hold) {
    const auto run = host::currentRun();
    if (!run || holder.thread.joinable())
      return;
    holder.release = false;
    holder.holding = false;
    holder.thread = std::thread([run] {
      const auto feed = run->lockFeed();
      std::unique_lock lock(holder.mutex);
      holder.holding = true;
      holder.changed.notify_all();
      holder.changed.wait(lock, [] { return holder.release; });
    });
    std::unique_lock lock(holder.mutex);
    holder.changed.wait(lock, [] { return holder.holding; });
    return;
  }
  if (!holder.thread.joinable())
    return;
  {
    std::lock_guard lock(holder.mutex);
    holder.release = true;
  }
  holder.changed.notify_all();
  holder.thread.join();
}

TALLYVANE_PROBE size_t tallyvane_probe_connect(const char* uuid, char* message, size_t size) {
  return answer(host::connect(uuid ? uuid : ""), message, size);
}

TALLYVANE_PROBE size_t tallyvane_probe_restore(const char* uuid, char* message, size_t size) {
  return answer(host::restore(uuid ? uuid : ""), message, size);
}

TALLYVANE_PROBE size_t tallyvane_probe_add_url(const char* name, const char* link,
                                               const char* scene, char* message, size_t size) {
  return answer(host::addUrl(name ? name : "", link ? link : "", scene ? scene : ""), message,
                size);
}

TALLYVANE_PROBE void tallyvane_probe_set_priority(const char* uuid, bool on) {
  host::setPriority(uuid ? uuid : "", on);
}

TALLYVANE_PROBE void tallyvane_probe_recover(uint64_t id) {
  host::recover(id);
}

// The view as the obs-websocket vendor sends it for GetView (host/remote/remote_view.h).
TALLYVANE_PROBE size_t tallyvane_probe_view(char* buffer, size_t size) {
  return answer(host::remoteText(host::viewJson(host::view())), buffer, size);
}
