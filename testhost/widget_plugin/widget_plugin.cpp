// The scripted donation widget of the host tests (testhost/widget_source.h) as a
// plugin of its own, for the real OBS Studio: this project's OBS is built without its browser
// plugin, so this module registers "browser_source" and OBS shows it as a browser source. A
// test gives each widget its script through the source's settings (kScriptKey).

#include <obs-module.h>

#include "testhost/widget_source.h"

OBS_DECLARE_MODULE()

MODULE_EXPORT const char* obs_module_name(void) {
  return "Tallyvane test widget";
}

MODULE_EXPORT const char* obs_module_description(void) {
  return "Scripted donation widgets registered as browser_source, for Tallyvane's tests";
}

bool obs_module_load(void) {
  if (obs_get_source_output_flags(tvtest::kWidgetSourceId) != 0) {
    // A real browser plugin came first: its pages are not scripted widgets.
    blog(LOG_ERROR, "[tallyvane_test_widget] %s is already registered", tvtest::kWidgetSourceId);
    return false;
  }
  tvtest::registerWidgetSource();
  blog(LOG_INFO, "[tallyvane_test_widget] scripted %s registered", tvtest::kWidgetSourceId);
  return true;
}
