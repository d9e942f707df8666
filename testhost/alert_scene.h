// A collection with connected scripted widgets, built the way a streamer builds it: widgets in
// scenes, connected through the plugin, the connection records saved in the collection file.
// Loading it (a collection switch or OBS's start) is what makes the plugin attach its capture
// links. How a widget is connected is the caller's: the native probe, or the control window.

#pragma once

#include <util/platform.h>

#include <chrono>
#include <functional>
#include <map>
#include <obs.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testhost/frontend.h"
#include "testhost/obs_host.h"
#include "testhost/widget_source.h"

namespace tvtest {

struct WidgetPlan {
  std::string name;
  std::string scene;  // where the widget and its output stand
  Alert look;         // rectangle, colour and tone of its alerts
  std::uint32_t width = kCanvasWidth;
  std::uint32_t height = kCanvasHeight;
};

// An alert's look: its rectangle, its opaque colour and its tone.
inline Alert alertLook(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                       std::uint32_t rgb, double toneHz) {
  Alert alert;
  alert.x = x, alert.y = y, alert.width = width, alert.height = height;
  alert.rgb = rgb;
  alert.toneHz = toneHz;
  alert.amplitude = 0.4f;
  return alert;
}

// Two widgets of two services with alerts of their own colour, place and tone.
inline Alert donationLook() {
  return alertLook(20, 20, 240, 120, 0xE03020, 440);
}
inline Alert followLook() {
  return alertLook(360, 200, 240, 120, 0x2040E0, 1250);
}

inline Alert timed(Alert look, std::int64_t startMs, std::int64_t lengthMs) {
  look.startMs = startMs;
  look.lengthMs = lengthMs;
  return look;
}

// The widget of the loaded collection named `name` (a counted reference).
inline OBSSourceAutoRelease widgetNamed(const std::string& name) {
  return obs_get_source_by_name(name.c_str());
}

inline obs_scene_t* sceneNamed(const std::string& name) {
  OBSSourceAutoRelease source = obs_get_source_by_name(name.c_str());
  return obs_scene_from_source(source);  // the collection keeps it alive
}

// Connects the widget `source` through the plugin: empty on success, otherwise the message
// that refused it.
using ConnectWidget = std::function<std::string(obs_source_t* source)>;

// Builds the widgets of `plans` in the current collection of `frontend` (adding missing
// scenes), connects each with `connect`, and closes and loads the collection again, as after a
// restart of OBS: the plugin attaches its capture links from the saved connection records.
// Throws when a connection is refused.
inline void buildConnectedCollection(Frontend& frontend, const std::vector<WidgetPlan>& plans,
                                     const ConnectWidget& connect) {
  for (const WidgetPlan& plan : plans) {
    obs_scene_t* scene = sceneNamed(plan.scene);
    if (!scene)
      scene = frontend.addScene(plan.scene);
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "width", plan.width);
    obs_data_set_int(settings, "height", plan.height);
    obs_data_set_string(settings, "url", ("https://alerts.example/" + plan.name).c_str());
    OBSSourceAutoRelease widget =
        obs_source_create(kWidgetSourceId, plan.name.c_str(), settings, nullptr);
    obs_scene_add(scene, widget);
    const std::string refused = connect(widget);
    if (!refused.empty())
      throw std::runtime_error("connecting " + plan.name + " was refused: " + refused);
  }
  frontend.switchCollection(frontend.collectionName());  // save, then load
}

// Starts each widget's script: alert i of `alerts` plays on widget `alerts[i].first`.
inline std::uint64_t playAlerts(const std::vector<std::pair<std::string, Alert>>& alerts,
                                std::uint64_t delayMs = 300) {
  const std::uint64_t start = os_gettime_ns() + delayMs * 1000000;
  std::map<std::string, std::vector<Alert>> scripts;
  for (const auto& [widget, alert] : alerts)
    scripts[widget].push_back(alert);
  for (const auto& [widget, script] : scripts)
    setScript(widgetNamed(widget), script, start);
  return start;
}

// Polls `done` every 10 ms for up to `seconds` (generous: a loaded machine renders slowly),
// keeping OBS's user-interface thread going in between.
inline bool eventually(const std::function<bool()>& done, int seconds = 40) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    ObsHost::pump(10);
  }
  return true;
}

}  // namespace tvtest
