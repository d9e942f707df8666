/*
 * Defines the demo's built-in cast and carries a cast to JSON and back. A step names its service
 * by index, and alertOf joins the service's look with the step's timing and colour to make a full
 * alert; widgetScripts groups these alerts into one script per service. castJson writes the cast
 * together with derived parts, the canvas, settings and scripts, which castFromJson does not read
 * back. castFromJson checks each field it reads and throws std::invalid_argument with the field's
 * path, such as cast.steps[2].rgb.
 */
#include "tools/demo/script.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "testhost/obs_host.h"

namespace tvdemo {
namespace {

using nlohmann::json;

// The mask keeps the text to six digits, which with the terminator fits the buffer. Leading zeros
// are kept, as colour() insists on six characters: 0x00FF00 becomes 00ff00.
std::string hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

[[noreturn]] void bad(const std::string& where, const std::string& why) {
  throw std::invalid_argument("the demo's cast: " + where + " " + why);
}

const json& field(const json& object, const char* key, const std::string& where) {
  if (!object.is_object())
    bad(where, "is not an object");
  const auto it = object.find(key);
  if (it == object.end())
    bad(where + "." + key, "is missing");
  return *it;
}

// Both bounds are included. The callers' narrowing casts rely on this range check.
std::int64_t integer(const json& object, const char* key, const std::string& where,
                     std::int64_t low, std::int64_t high) {
  const json& value = field(object, key, where);
  if (!value.is_number_integer())
    bad(where + "." + key, "is not an integer");
  const std::int64_t n = value.get<std::int64_t>();
  if (n < low || n > high) {
    bad(where + "." + key, "is " + std::to_string(n) + ", outside " + std::to_string(low) + ".." +
                               std::to_string(high));
  }
  return n;
}

// Checks only that the value is a finite number; a range, where one is needed, is the caller's to
// test.
double number(const json& object, const char* key, const std::string& where) {
  const json& value = field(object, key, where);
  if (!value.is_number() || !std::isfinite(value.get<double>()))
    bad(where + "." + key, "is not a number");
  return value.get<double>();
}

std::uint32_t colour(const json& object, const char* key, const std::string& where) {
  const json& value = field(object, key, where);
  const std::string text = value.is_string() ? value.get<std::string>() : std::string();
  std::uint32_t rgb = 0;
  // The scan alone is not enough, since %x also accepts leading spaces, a sign or an 0x prefix.
  // The search for other characters rules those out, and a value that is not a string arrives here
  // as empty text and fails on its length.
  if (text.size() != 6 || std::sscanf(text.c_str(), "%6x", &rgb) != 1 ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    bad(where + "." + key, "is not an rrggbb colour");
  }
  return rgb;
}

}  // namespace

// The two looks occupy separate boxes, x 20 to 260 and 380 to 620, so neither alert could hide the
// other if both were on one frame. Starts must not decrease from step to step, or castFromJson
// would refuse the cast.
Cast demoCast(bool quick) {
  tvtest::Alert donate;
  donate.x = 20, donate.y = 20, donate.width = 240, donate.height = 120;
  donate.toneHz = 440;
  donate.amplitude = 0.4f;
  tvtest::Alert tip;
  tip.x = 380, tip.y = 220, tip.width = 240, tip.height = 120;
  tip.toneHz = 1250;
  tip.amplitude = 0.4f;
  Cast cast;
  cast.services = {{"Coinlark", donate, 0xE53935}, {"TipBox", tip, 0x1E88E5}};
  if (quick) {
    // The second alert starts at 300 ms, while the first runs until 800, so they overlap; the
    // third, from 1500 to 2200, stands alone.
    cast.steps = {{0, 0, 800, 0xE53935}, {1, 300, 700, 0x1E88E5}, {0, 1500, 700, 0xB71C1C}};
  } else {
    // Two overlapping pairs, 0 to 800 with 300 to 1200 and 1800 to 2500 with 2000 to 2800, then a
    // single alert from 3600 to 4500.
    cast.steps = {{0, 0, 800, 0xE53935},
                  {1, 300, 900, 0x1E88E5},
                  {0, 1800, 700, 0xB71C1C},
                  {1, 2000, 800, 0x3949AB},
                  {0, 3600, 900, 0xF4511E}};
  }
  return cast;
}

// Works on a copy of the look, so the cast is unchanged. An index outside the services throws
// std::out_of_range.
tvtest::Alert alertOf(const Cast& cast, const Step& step) {
  tvtest::Alert alert = cast.services.at(step.service).look;
  alert.startMs = step.startMs;
  alert.lengthMs = step.lengthMs;
  alert.rgb = step.rgb;
  return alert;
}

std::vector<std::string> widgetScripts(const Cast& cast) {
  // Sized by service and not by step, so a service without steps still gets a script and the
  // result can be indexed like cast.services. Steps keep their order within a service: with
  // services 0, 1, 0 the first gets steps 0 and 2.
  std::vector<std::vector<tvtest::Alert>> alerts(cast.services.size());
  for (const Step& step : cast.steps)
    alerts.at(step.service).push_back(alertOf(cast, step));
  std::vector<std::string> out;
  for (const auto& own : alerts)
    out.push_back(tvtest::formatScript(own));
  return out;
}

json castJson(const Cast& cast) {
  const std::vector<std::string> scripts = widgetScripts(cast);
  json services = json::array();
  for (std::size_t s = 0; s < cast.services.size(); ++s) {
    const Service& service = cast.services[s];
    const tvtest::Alert& look = service.look;
    // Rounding the amplitude to six decimals removes the noise of widening a float: 0.4f would
    // otherwise be written as about 0.400000006.
    services.push_back({
        {"name", service.name},
        {"legendRgb", hex(service.legendRgb)},
        {"x", look.x},
        {"y", look.y},
        {"width", look.width},
        {"height", look.height},
        {"toneHz", look.toneHz},
        {"amplitude", std::round(double(look.amplitude) * 1e6) / 1e6},
        // What the widget is given: a browser source's settings and, once it is connected,
        // its script.
        {"settings",
         {{"url", "https://alerts.example/" + service.name},
          {"width", tvtest::kCanvasWidth},
          {"height", tvtest::kCanvasHeight}}},
        {"script", scripts[s]},
    });
  }
  json steps = json::array();
  for (const Step& step : cast.steps) {
    steps.push_back({{"service", step.service},
                     {"startMs", step.startMs},
                     {"lengthMs", step.lengthMs},
                     {"rgb", hex(step.rgb)}});
  }
  return {{"canvas", {{"width", tvtest::kCanvasWidth}, {"height", tvtest::kCanvasHeight}}},
          {"services", std::move(services)},
          {"steps", std::move(steps)}};
}

Cast castFromJson(const json& object) {
  constexpr std::int64_t kMaxInt = std::numeric_limits<std::int32_t>::max();
  Cast cast;
  // The services are read before the steps because their count limits each step's service index:
  // with two services, 0 and 1 are valid.
  const json& services = field(object, "services", "cast");
  if (!services.is_array() || services.empty())
    bad("cast.services", "is not a list of services");
  for (std::size_t s = 0; s < services.size(); ++s) {
    const std::string where = "cast.services[" + std::to_string(s) + "]";
    const json& entry = services[s];
    Service service;
    const json& name = field(entry, "name", where);
    if (!name.is_string() || name.get<std::string>().empty())
      bad(where + ".name", "is not a name");
    service.name = name.get<std::string>();
    service.legendRgb = colour(entry, "legendRgb", where);
    service.look.x = static_cast<std::uint32_t>(integer(entry, "x", where, 0, kMaxInt));
    service.look.y = static_cast<std::uint32_t>(integer(entry, "y", where, 0, kMaxInt));
    service.look.width =
        static_cast<std::uint32_t>(integer(entry, "width", where, tvtest::kStampBits, kMaxInt));
    service.look.height = static_cast<std::uint32_t>(integer(entry, "height", where, 4, kMaxInt));
    service.look.toneHz = number(entry, "toneHz", where);
    service.look.amplitude = static_cast<float>(number(entry, "amplitude", where));
    // A tone at or above half the sample rate cannot be represented in sampled sound, so it is
    // refused along with zero and negative values.
    if (service.look.toneHz <= 0 || service.look.toneHz >= tvtest::kWidgetSampleRate / 2.0)
      bad(where + ".toneHz", "is not an audible tone");
    cast.services.push_back(service);
  }
  const json& steps = field(object, "steps", "cast");
  if (!steps.is_array() || steps.empty())
    bad("cast.steps", "is not a list of steps");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string where = "cast.steps[" + std::to_string(i) + "]";
    Step step;
    step.service = static_cast<std::size_t>(
        integer(steps[i], "service", where, 0, std::int64_t(cast.services.size()) - 1));
    step.startMs = integer(steps[i], "startMs", where, 0, kMaxInt);
    // The lower bound of 1 rules out an alert with no length.
    step.lengthMs = integer(steps[i], "lengthMs", where, 1, kMaxInt);
    step.rgb = colour(steps[i], "rgb", where);
    // Equal starts are allowed; 200 after 300 is not. Later code can therefore take step order as
    // start order.
    if (!cast.steps.empty() && step.startMs < cast.steps.back().startMs)
      bad(where + ".startMs", "is before the step ahead of it");
    cast.steps.push_back(step);
  }
  return cast;
}

}  // namespace tvdemo
