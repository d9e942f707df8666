// Giving a connected widget back to OBS as it stood before it was connected, and the two small
// commands on connected sources. All three run on OBS's user-interface thread.
//
// Returning reads only what connecting wrote into OBS's data. It checks the whole connection
// before it changes anything: when the scenes no longer match that record, nothing changes, the
// source stays connected and its alerts stay queued.

#pragma once

#include <cstdint>
#include <string>

namespace host {

// Returns the connected browser source with UUID `uuid` (UTF-8): its widget items are shown as
// they were (or removed, for a widget made from a link), every output item is removed, its
// audio settings come back, its capture ends and the queue forgets its alerts; the collection
// is saved. Empty on success, otherwise the message for the user.
std::string restore(const std::string& uuid);

// Puts the interrupted alert of row `id` back into the queue as the next one to play, if its
// source is still connected.
void recover(std::uint64_t id);

// Switches the priority of the connected browser source `uuid`. The value lives in the output
// source's settings, so it is saved with the collection and comes back after a restart.
void setPriority(const std::string& uuid, bool on);

}  // namespace host
