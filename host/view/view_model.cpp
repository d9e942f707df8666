/*
 * Turns gathered facts into the snapshot without calling OBS. viewOf() first merges the placements
 * into one entry per source, then copies the queue's state and converts the byte figures, and last
 * derives the message from that finished view. Nothing is kept between calls, so equal facts give
 * equal views.
 */
#include "host/view/view_model.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "host/core/messages.h"

namespace host {
namespace {

constexpr std::uint64_t kMiB = 1048576;

Source sourceFrom(const std::string& uuid, const WidgetFacts& widget) {
  Source source;
  source.uuid = uuid;
  source.name = widget.name;
  source.connected = widget.link.has_value();
  if (!widget.link)
    return source;
  const LinkFacts& link = *widget.link;
  source.priority = link.priority;
  // An output that is missing is never reported as on scene, even if OBS still calls it active.
  source.outputMissing = link.outputRemoved || !link.outputPlaced;
  source.onScene = !source.outputMissing && link.outputActive;
  source.noAudioTrack = link.outputMixers == 0;
  source.muted = link.outputMuted || link.outputVolume <= 0.00001f;
  // Silence needs all three conditions together: rerouted audio, no mixer track and no monitoring.
  // One failing condition is enough to count the widget as audible.
  source.widgetAudible =
      !(link.widgetReroute && link.widgetMixers == 0 && link.widgetMonitoringNone);
  return source;
}

// The connected test matters for `duplicate`, the one flag here that an unconnected source can
// carry: two unconnected sources with one address raise no warning.
bool needsCheck(const Source& source) {
  return source.connected &&
         (source.widgetVisible || source.widgetAudible || source.duplicate || source.outputMissing);
}

}  // namespace

std::uint64_t mebibytesUp(std::uint64_t bytes) {
  // 1048576 bytes give 1, and 1048577 give 1 + 1 = 2.
  return bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0);  // (bytes + kMiB - 1) / kMiB, no overflow
}

std::vector<Source> sourcesOf(const std::vector<Placed>& placements,
                              const std::map<std::string, WidgetFacts>& widgets) {
  std::vector<Source> sources;
  std::map<std::string, std::size_t> position;                    // UUID -> index in sources
  std::map<std::pair<bool, std::string>, std::size_t> addresses;  // first source per address
  std::vector<std::set<std::string>> paths;                       // byte order, each once
  const WidgetFacts unknown;
  for (const Placed& placed : placements) {
    // sources.size() is the index the new entry is about to get. A repeated UUID leaves the map
    // unchanged and `met` points at the earlier index.
    auto [met, fresh] = position.try_emplace(placed.uuid, sources.size());
    if (fresh) {
      const auto facts = widgets.find(placed.uuid);
      const WidgetFacts& widget = facts == widgets.end() ? unknown : facts->second;
      sources.push_back(sourceFrom(placed.uuid, widget));
      paths.emplace_back();
      const std::string& address = widget.isLocalFile ? widget.localFile : widget.url;
      if (!address.empty()) {
        // The key includes the kind, so a local path never matches a URL of the same text. With
        // three sources on one address, the second marks 0 and 1, and the third marks 0 again and
        // 2.
        const auto [first, added] =
            addresses.try_emplace({widget.isLocalFile, address}, met->second);
        if (!added) {
          sources[first->second].duplicate = true;
          sources[met->second].duplicate = true;
        }
      }
    }
    // Taken only after the push_back above, which may move the vector's elements.
    Source& source = sources[met->second];
    if (source.connected && placed.visible)
      source.widgetVisible = true;
    paths[met->second].insert(placed.path);
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    for (const std::string& path : paths[i]) {
      if (!sources[i].places.empty())
        sources[i].places += ", ";
      sources[i].places += path;
    }
  }
  return sources;
}

std::string messageOf(const View& view, const std::string& fault, bool dropped, bool failed,
                      const std::string& runtimeMessage) {
  std::string message = fault;
  if (message.empty()) {
    // Without the freeKnown test a failed query would look like a full disk, since freeMiB is then
    // 0.
    if (view.freeKnown && view.freeMiB <= kLowDiskMiB) {
      message = text::kLowDisk;
    } else if (view.cacheMiB >= kCacheWarningMiB) {
      message = text::kCacheAlmostFull;
    } else if (std::any_of(view.sources.begin(), view.sources.end(), needsCheck)) {
      message = text::kCheckConnections;
    } else if (std::any_of(view.rows.begin(), view.rows.end(), [](const vane::Row& row) {
                 return row.recording && row.length > kLongRecordingUs;
               })) {
      message = text::kLongRecording;
    }
  }
  // The assignments from here on overwrite, so the later one wins: a stopped queue hides dropped
  // capture, and both hide the fault.
  if (dropped)
    message = text::kCaptureDropped;
  if (failed)
    message = text::kQueueStopped;
  if (message.empty())
    message = runtimeMessage;
  return message;
}

View viewWithoutRun(const std::string& runtimeMessage) {
  View view;
  view.message = runtimeMessage.empty() ? std::string(text::kWaitingForCollection) : runtimeMessage;
  return view;
}

View viewOf(RunFacts facts, const std::string& runtimeMessage) {
  View view;
  view.scenes = std::move(facts.scenes);
  view.sources = sourcesOf(facts.placements, facts.widgets);
  view.rows = std::move(facts.rows);
  view.automatic = facts.automatic;
  // Clamped before narrowing, so -5 becomes 0 and 5000000000 becomes 4294967295 instead of
  // wrapping.
  view.gapMs = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(facts.gapMs, 0, std::numeric_limits<std::uint32_t>::max()));
  view.cacheMiB = mebibytesUp(facts.diskBytes);
  if (facts.availableBytes) {
    view.freeKnown = true;
    // Rounding down makes one byte less than 256 MiB count as 255, which already meets the
    // low-disk limit.
    view.freeMiB = *facts.availableBytes / kMiB;
  }
  view.message = messageOf(view, facts.fault, facts.dropped, facts.failed, runtimeMessage);
  return view;
}

}  // namespace host
