// The native test build's probe (see probe.h): thin adapters over the host's own functions.

#include "host/probe.h"

#include <algorithm>
#include <cstring>

#include "host/control.h"
#include "host/output_source.h"
#include "host/session.h"
#include "host/settings.h"

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// from a library built with hidden symbols.
#define TALLYVANE_PROBE extern "C" __attribute__((visibility("default")))

TALLYVANE_PROBE void tallyvane_probe_control(tallyvane_probe_control_state* out) {
  // One snapshot fills the whole struct by position, so the order of values must match the order
  // of its fields.
  const host::ControlState state = host::controlState();
  *out = {state.exists, state.visible, state.created, state.shown, state.closed};
}

TALLYVANE_PROBE size_t tallyvane_probe_runtime_message(char* buffer, size_t size) {
  const std::string message = host::runtimeMessage();
  // With size 0 the buffer is not touched. Otherwise one byte is kept for the NUL: a 10-byte
  // message and size 5 give 4 bytes, a NUL at index 4 and the return value 10, which tells the
  // caller that the text was cut.
  if (size > 0) {
    const size_t n = std::min(size - 1, message.size());
    std::memcpy(buffer, message.data(), n);
    buffer[n] = '\0';
  }
  return message.size();
}

// On false neither output is written, so the caller must not read them.
TALLYVANE_PROBE bool tallyvane_probe_session(int64_t* gapMs, bool* automatic) {
  const auto run = host::currentRun();
  if (!run)
    return false;
  *gapMs = run->queue->gap();
  *automatic = run->queue->automatic();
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
  // The pixel bytes are the range from data to data + size; size is not compared with the
  // dimensions here, so the caller has to pass matching values.
  vane::Frame frame{width, height, x, y, contentWidth, contentHeight, {data, data + size}};
  host::showFrame(*outlet, std::move(frame));
  return true;
}
