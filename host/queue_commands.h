// The four control-window commands that go straight to the open session's queue; each does
// nothing while no session is open. On OBS's user-interface thread (or the vendor's hand-off to
// it). Part of host/'s root: uses the session only.

#pragma once

#include <cstdint>

namespace host {

// vane::Queue's step, next, skip (of a non-zero id) and remove, on the open session's queue.
void step();
void next(std::uint64_t id);
void skip(std::uint64_t id);
void removeWaiting(std::uint64_t id);

}  // namespace host
