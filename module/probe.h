/* The native test build's window into the module. OBS knows nothing of these functions: the
 * test host looks them up in the loaded module (obs_get_module_lib + dlsym) to see what the
 * headless control was asked to do and to drive what, in the product, the runtime thread and
 * the control window drive. Windows builds and release builds have no probe. */

#pragma once

#include <obs.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tallyvane_probe_control_state {
  bool exists;
  bool visible;
  int created;
  int shown;
  int closed;
};

typedef void (*tallyvane_probe_control_fn)(struct tallyvane_probe_control_state* state);

/* Copies the runtime message (UTF-8, NUL-terminated, cut to `size`) and returns its length. */
typedef size_t (*tallyvane_probe_runtime_message_fn)(char* buffer, size_t size);

/* Whether a session is open; with one open, its queue's gap and automatic mode. */
typedef bool (*tallyvane_probe_session_fn)(int64_t* gap_ms, bool* automatic);

/* The control-window commands host::gap and host::automatic. */
typedef void (*tallyvane_probe_gap_fn)(int64_t ms);
typedef void (*tallyvane_probe_automatic_fn)(bool on);

/* showFrame on the output source `source` with a packed frame; false when `source` is not a
 * live output source. */
typedef bool (*tallyvane_probe_show_frame_fn)(obs_source_t* source, uint32_t width, uint32_t height,
                                              uint32_t x, uint32_t y, uint32_t content_width,
                                              uint32_t content_height, const uint8_t* data,
                                              size_t size);

/* The open session's queue rows, flags and fault. */
struct tallyvane_probe_row {
  uint64_t id;
  char source[64];
  bool playing;
  bool interrupted;
  bool recording;
  bool next;
  bool armed;
  int64_t length_us;
};
struct tallyvane_probe_state {
  bool open;
  bool dropped;
  bool failed;
  size_t links;
  uint64_t pending_bytes;
  char fault[512];
};
/* Copies up to `max` rows and returns how many the queue has. */
typedef size_t (*tallyvane_probe_rows_fn)(struct tallyvane_probe_row* rows, size_t max);
typedef void (*tallyvane_probe_session_state_fn)(struct tallyvane_probe_state* state);

/* The runtime's queue commands: 0 step, 1 next, 2 skip, 3 remove a waiting clip. */
typedef void (*tallyvane_probe_command_fn)(int command, uint64_t id);

/* Holds the open session's queue-feed lock (from a thread of the probe's own) until called
 * again with false: the runtime thread stops at its next record while capture goes on. */
typedef void (*tallyvane_probe_hold_feed_fn)(bool hold);

/* host::connect on the browser source with UUID `uuid`: copies the message (UTF-8,
 * NUL-terminated, cut to `size`; empty on success) and returns its length. */
typedef size_t (*tallyvane_probe_connect_fn)(const char* uuid, char* message, size_t size);

/* host::restore and host::addUrl, with the message as for connect; then host::setPriority and
 * host::recover. */
typedef size_t (*tallyvane_probe_restore_fn)(const char* uuid, char* message, size_t size);
typedef size_t (*tallyvane_probe_add_url_fn)(const char* name, const char* link, const char* scene,
                                             char* message, size_t size);
typedef void (*tallyvane_probe_set_priority_fn)(const char* uuid, bool on);
typedef void (*tallyvane_probe_recover_fn)(uint64_t id);

/* host::view() as the JSON text the obs-websocket vendor sends in GetView's "view" (UTF-8, see
 * host/remote/remote_view.h). Copies it NUL-terminated, cut to `size`, and returns its length. */
typedef size_t (*tallyvane_probe_view_fn)(char* buffer, size_t size);

#ifdef __cplusplus
}
#endif
