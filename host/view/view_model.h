// The view model's decisions, apart from OBS: the shell (view.cpp) gathers plain facts about
// the collection, the link table and the queue, and these functions turn them into a View.

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/view/view.h"

namespace host {

inline constexpr std::uint64_t kLowDiskMiB = 255;           // at most: warning
inline constexpr std::uint64_t kCacheWarningMiB = 3600;     // at least: warning
inline constexpr std::int64_t kLongRecordingUs = 90000000;  // more than: warning

// What a connected source's link tells about its output source and the widget's audio.
struct LinkFacts {
  bool priority = false;       // the output source's boolean setting `priority`
  bool outputRemoved = false;  // OBS reports the output source as removed
  bool outputPlaced = false;   // some placement of the inventory shows the output source
  bool outputActive = false;   // OBS's active state of the output source
  std::uint32_t outputMixers = 0;
  bool outputMuted = false;
  float outputVolume = 1.0f;   // linear
  bool widgetReroute = false;  // the widget's boolean setting `reroute_audio`
  std::uint32_t widgetMixers = 0;
  bool widgetMonitoringNone = true;
};

// One browser source as met at its first placement.
struct WidgetFacts {
  std::string name;
  bool isLocalFile = false;       // the boolean setting `is_local_file`
  std::string localFile;          // the setting `local_file`
  std::string url;                // the setting `url`
  std::optional<LinkFacts> link;  // present when the link table holds a link
};

// One placement of a browser source, in inventory order.
struct Placed {
  std::string uuid;
  std::string path;
  bool visible = false;  // the placement's scene item is visible
};

// Everything the snapshot is built from while a session is open.
struct RunFacts {
  std::vector<std::string> scenes;
  std::vector<Placed> placements;
  std::map<std::string, WidgetFacts> widgets;  // by UUID; each placed UUID has an entry
  std::vector<vane::Row> rows;
  bool automatic = true;
  std::int64_t gapMs = vane::kDefaultGapMs;
  std::uint64_t diskBytes = 0;
  std::optional<std::uint64_t> availableBytes;  // none when the free-space query failed
  std::string fault;                            // the queue's fault text
  bool dropped = false;
  bool failed = false;
};

// Bytes in mebibytes, rounded up.
std::uint64_t mebibytesUp(std::uint64_t bytes);

// The sources of `placements`, in the order of each UUID's first placement.
std::vector<Source> sourcesOf(const std::vector<Placed>& placements,
                              const std::map<std::string, WidgetFacts>& widgets);

// The one message line, highest precedence first: failed, dropped, the queue's fault, the four
// warnings, `runtimeMessage`. Reads the view's sources, rows and figures.
std::string messageOf(const View& view, const std::string& fault, bool dropped, bool failed,
                      const std::string& runtimeMessage);

// The view without a session.
View viewWithoutRun(const std::string& runtimeMessage);

// The view of an open session.
View viewOf(RunFacts facts, const std::string& runtimeMessage);

}  // namespace host
