/*
 * Builds the JSON that vendor.cpp sends out and turns it into text. The viewJson result serves
 * both as the GetView answer and as the value compared with the last event emitted, so a field
 * that differed on each build would raise an event each time.
 */
#include "host/remote/remote_view.h"

#include "host/view/status_line.h"

namespace host {

using nlohmann::json;

json viewJson(const View& view) {
  // Starting from json::array() makes an empty list come out as [] and not null.
  json sources = json::array();
  for (const Source& s : view.sources) {
    sources.push_back({
        {"sourceUuid", s.uuid},
        {"sourceName", s.name},
        {"places", s.places},
        {"connected", s.connected},
        {"priority", s.priority},
        {"onScene", s.onScene},
        {"duplicate", s.duplicate},
        {"widgetVisible", s.widgetVisible},
        {"noAudioTrack", s.noAudioTrack},
        {"outputMissing", s.outputMissing},
        {"muted", s.muted},
        {"widgetAudible", s.widgetAudible},
    });
  }
  json scenes = json::array();
  // The double braces make an object: one name and value pair, not a two-element array.
  for (const std::string& name : view.scenes)
    scenes.push_back({{"name", name}});
  json rows = json::array();
  for (const vane::Row& r : view.rows) {
    rows.push_back({
        {"id", r.id},
        {"sourceUuid", r.source},
        {"playing", r.playing},
        {"interrupted", r.interrupted},
        {"recording", r.recording},
        {"next", r.next},
        {"armed", r.armed},
        {"lengthUs", r.length},
    });
  }
  return {
      {"sources", std::move(sources)}, {"scenes", std::move(scenes)}, {"rows", std::move(rows)},
      {"automatic", view.automatic},   {"gapMs", view.gapMs},         {"message", view.message},
      {"status", statusLine(view)},    {"cacheMiB", view.cacheMiB},   {"freeMiB", view.freeMiB},
      {"freeKnown", view.freeKnown},
  };
}

json remoteAnswer(const std::string& refusal) {
  if (refusal.empty())
    return {{"ok", true}};
  return {{"ok", false}, {"message", refusal}};
}

std::string remoteText(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace host
