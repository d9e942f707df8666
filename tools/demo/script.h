// The demo's cast and script: two donation widgets of two services, each with its own place on
// the canvas, colour and tone, and the alerts they play, whose times overlap. The test-host demo
// plays them in libobs; the OBS Studio demo prints them (as JSON) for the driver that builds the
// same widgets in OBS through obs-websocket, and reads them back from the run's manifest.

#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testhost/widget_source.h"

namespace tvdemo {

struct Service {
  std::string name;
  tvtest::Alert look;  // place, size and tone of its alerts
  std::uint32_t legendRgb = 0;
};

// One alert of the script. Each has a shade of its service's colour of its own, so that the
// program's frames tell the alerts of one widget apart.
struct Step {
  std::size_t service = 0;
  std::int64_t startMs = 0, lengthMs = 0;
  std::uint32_t rgb = 0;
};

struct Cast {
  std::vector<Service> services;
  std::vector<Step> steps;  // in start order
};

// The two services and the script (the short one when `quick`). Alerts of the two widgets
// overlap in time.
Cast demoCast(bool quick);

// Alert `step` as its widget plays it: the service's look at the step's time and colour.
tvtest::Alert alertOf(const Cast& cast, const Step& step);

// Each widget's script text (the scripted widget's tv_script setting), per service.
std::vector<std::string> widgetScripts(const Cast& cast);

// The cast as JSON: the canvas, the services (name, colours, tone, place, the widget's settings
// with its script text) and the steps.
nlohmann::json castJson(const Cast& cast);

// The cast back from castJson's form; std::invalid_argument naming the first field that is
// missing, of the wrong type or out of range.
Cast castFromJson(const nlohmann::json& json);

}  // namespace tvdemo
