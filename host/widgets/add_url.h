// A widget made from a link: the control window's link form. The plugin creates the browser
// source itself, places it in the chosen scene and connects it at once. Everything typed is
// checked before OBS is touched; a failure leaves no trace of the new widget.

#pragma once

#include <string>

namespace host {

// Creates a browser source named `name` (or "name (2)", ... when taken) showing `link`, adds it
// to scene `sceneName` and connects it as a widget the plugin made. Arguments are UTF-8 as
// typed, untrimmed. Empty on success, otherwise the message for the user.
std::string addUrl(const std::string& name, const std::string& link, const std::string& sceneName);

}  // namespace host
