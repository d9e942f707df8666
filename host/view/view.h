// The control window's snapshot of the whole state: browser sources of the open collection with
// their connection health, scene names, queue rows, mode, gap, cache and disk figures and one
// line of warning or fault text. Every value is a copy, so the window may keep the last view
// and address its lists by position. Standard library and the engine's row type only: the
// window and its tests build on this header alone.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "queue/queue.h"

namespace host {

struct Source {
  std::string uuid;        // the browser source's OBS UUID ("" if OBS gives none)
  std::string name;        // the browser source's OBS name
  std::string places;      // placement paths, each once, in byte order, joined with ", "
  bool connected = false;  // the link table holds a link for `uuid`
  // All but `duplicate` are computed for connected sources only and false for the others.
  bool priority = false;       // the output source's `priority` setting
  bool onScene = false;        // the output source is present and active
  bool duplicate = false;      // another listed source has the same widget address
  bool widgetVisible = false;  // one of the widget's own scene items is visible
  bool noAudioTrack = false;   // the output source's mixer mask is 0
  bool outputMissing = false;  // the output source is removed or in no scene
  bool muted = false;          // the output source is muted or at volume <= 0.00001
  bool widgetAudible = false;  // the widget's own sound may still reach stream or monitor

  bool operator==(const Source&) const = default;
};

struct View {
  std::vector<Source> sources;      // in the order of their first placement
  std::vector<std::string> scenes;  // in the frontend's order
  std::vector<vane::Row> rows;      // as the queue returns them
  bool automatic = true;
  std::string message;  // the single warning or fault line; "" when all is well
  std::uint32_t gapMs = vane::kDefaultGapMs;
  std::uint64_t cacheMiB = 0;  // clip files, rounded up
  std::uint64_t freeMiB = 0;   // available on the data folder's volume, rounded down
  bool freeKnown = false;      // the free-space query succeeded

  bool operator==(const View&) const = default;
};

// Builds the snapshot on OBS's user-interface thread.
View view();

}  // namespace host
