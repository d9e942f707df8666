// The host side of the window tests under Wine, where libobs does not run: a recording double
// of the operations the window calls (host/commands.h). It serves the View a test scripts,
// answers connect, restore and addUrl with the messages a test scripts, and records every call
// in order as text, e.g. "connect(uuid)", "gap(3000)", "addUrl(name|link|scene)"; the one
// operation a test names throws instead.

#pragma once

#include <string>
#include <vector>

#include "host/view/view.h"

namespace uitest {

struct HostDouble {
  host::View view;
  std::vector<std::string> calls;
  int views = 0;  // how often host::view() was asked for a snapshot
  std::string connectMessage, restoreMessage, addUrlMessage;
  // The operation ("view", "automatic", "gap", ...) that throws, as a missing data folder makes
  // the real one throw; empty when none does.
  std::string throwFrom;

  void reset() { *this = HostDouble{}; }
};

HostDouble& hostDouble();

}  // namespace uitest
