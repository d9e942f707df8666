// Whether OBS Studio runs anywhere on the machine: in any Windows session, of any user.

#pragma once

#include <string_view>

namespace actions {

// Whether an executable's name is one of OBS Studio's ("obs64.exe", "obs32.exe", "obs.exe"),
// without regard to case.
bool isObsProcessName(std::wstring_view name);

// Walks a snapshot of all processes.
//   the snapshot cannot be taken, or its first entry read     kProcessesUnavailable
//   a process of OBS Studio runs                              kCloseObs
//   the walk ends for any reason but the end of the list      kProcessesIncomplete
void ensureObsStopped();

}  // namespace actions
