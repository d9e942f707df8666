// Every operation the control window calls, in one header without OBS types: the window (and
// its tests, which serve these from a recording double) build on this header and view.h alone.
// All run on OBS's user-interface thread; the three that the user starts from a form return a
// message for the user, empty on success.

#pragma once

#include <cstdint>
#include <string>

#include "host/queue_commands.h"   // step, next, skip, removeWaiting
#include "host/view/view.h"        // view
#include "host/widgets/add_url.h"  // addUrl
#include "host/widgets/restore.h"  // restore, recover, setPriority

namespace host {

// Connects the browser source with UUID `uuid` (UTF-8) in every placement.
std::string connect(const std::string& uuid);

// Automatic showing and the silence gap; they do nothing while no session is open. The queue
// takes the new value first, then the settings file is rewritten.
void automatic(bool on);
void gap(std::int64_t ms);

}  // namespace host
