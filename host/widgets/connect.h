// Connecting a widget: the browser source is hidden wherever it stands and an output source of
// the queue takes its place, directly above it, in every placement. All or nothing: a failure
// undoes every change to the scenes. What returning needs later is written into OBS's own data
// (the output source's settings, the private settings of each output item), which OBS saves
// with the collection.

#pragma once

#include <string>

#include "host/commands.h"  // connect(uuid): empty, or the message; the scenes then as they were
#include "host/obs/obs_refs.h"

namespace host {

// Connects `source`; `created` is true when the plugin made the widget itself from a link.
std::string connectSource(SourceRef source, bool created);

// `name` when no source bears it, otherwise the first free "name (2)", "name (3)", ...
std::string uniqueSourceName(const std::string& name);

}  // namespace host
