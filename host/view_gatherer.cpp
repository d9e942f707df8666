// The view model's shell: gathers the facts from OBS, the link table and the queue on OBS's
// user-interface thread and hands them to the pure model (view_model.h).

#include <obs.h>

#include <exception>
#include <obs.hpp>
#include <optional>

#include "host/capture/link.h"
#include "host/obs/browser_source.h"
#include "host/obs/scene_inventory.h"
#include "host/session.h"
#include "host/view/view.h"
#include "host/view/view_model.h"
#include "platform/platform.h"

namespace host {
namespace {

// A std::string must not be built from a null pointer, so null becomes empty text.
std::string textOf(const char* text) {
  return text ? text : "";
}

LinkFacts linkFacts(const SceneInventory& inventory, obs_source_t* widget, const Link& link) {
  obs_source_t* output = link.output.get();
  LinkFacts facts;
  // obs_source_get_settings() returns a counted reference, which the wrapper releases when the
  // function ends.
  OBSDataAutoRelease outputSettings = obs_source_get_settings(output);
  facts.priority = obs_data_get_bool(outputSettings, "priority");
  facts.outputRemoved = obs_source_removed(output);
  // Uses the inventory that view() built for this snapshot, so the widget's and the output's
  // placements are judged from the same scene state.
  facts.outputPlaced = !placementsOf(inventory, output).empty();
  facts.outputActive = obs_source_active(output);
  facts.outputMixers = obs_source_get_audio_mixers(output);
  facts.outputMuted = obs_source_muted(output);
  facts.outputVolume = obs_source_get_volume(output);
  OBSDataAutoRelease widgetSettings = obs_source_get_settings(widget);
  facts.widgetReroute = obs_data_get_bool(widgetSettings, "reroute_audio");
  facts.widgetMixers = obs_source_get_audio_mixers(widget);
  facts.widgetMonitoringNone = obs_source_get_monitoring_type(widget) == OBS_MONITORING_TYPE_NONE;
  return facts;
}

// Reads both the file and the URL whichever is in use; sourcesOf() later compares the one that
// `is_local_file` selects.
WidgetFacts widgetFacts(const SceneInventory& inventory, Run& run, obs_source_t* widget,
                        const std::string& uuid) {
  WidgetFacts facts;
  facts.name = textOf(obs_source_get_name(widget));
  OBSDataAutoRelease settings = obs_source_get_settings(widget);
  facts.isLocalFile = obs_data_get_bool(settings, "is_local_file");
  facts.localFile = textOf(obs_data_get_string(settings, "local_file"));
  facts.url = textOf(obs_data_get_string(settings, "url"));
  // Without a link the optional stays empty, and the model then shows the source as not connected.
  if (const LinkRef link = run.findLink(uuid))
    facts.link = linkFacts(inventory, widget, *link);
  return facts;
}

// An empty result keeps freeKnown false in the view, so a failed query raises no low-disk warning.
std::optional<std::uint64_t> availableBytes() {
  try {
    return platform::availableSpace(dataPath());
  } catch (const std::exception&) {
    return std::nullopt;  // no data folder, or the query failed
  }
}

}  // namespace

View view() {
  // Held until the function returns, so all the queue and capture figures below come from the same
  // Run, even if the current session is replaced meanwhile.
  const std::shared_ptr<Run> run = currentRun();
  if (!run)
    return viewWithoutRun(runtimeMessage());

  RunFacts facts;
  const SceneInventory inventory = buildSceneInventory();
  facts.scenes = inventory.sceneNames;
  for (const Placement& placement : inventory.placements) {
    obs_source_t* source = obs_sceneitem_get_source(placement.item);
    if (!isBrowserSource(source))
      continue;
    const std::string uuid = textOf(obs_source_get_uuid(source));
    // The facts are read once per UUID, but each placement is recorded. A widget placed in two
    // scenes gives one entry here and two in `placements`, from which the model joins the paths
    // and finds whether one of them is visible.
    if (!facts.widgets.contains(uuid))
      facts.widgets.emplace(uuid, widgetFacts(inventory, *run, source, uuid));
    facts.placements.push_back({uuid, placement.path, obs_sceneitem_visible(placement.item)});
  }
  facts.rows = run->queue().rows();
  facts.automatic = run->queue().automatic();
  facts.gapMs = run->queue().gap();
  facts.diskBytes = run->queue().diskBytes();
  facts.availableBytes = availableBytes();
  facts.fault = run->queue().fault();
  facts.dropped = run->captures().dropped();
  facts.failed = run->failed();
  // The runtime message is kept outside the Run, which is why both the path with a session and the
  // one without can read it.
  return viewOf(std::move(facts), runtimeMessage());
}

}  // namespace host
