// The runtime thread, one per open session: it feeds what capture posted into the queue, ticks
// the queue, and plays what the queue hands out through the output sources. Plus the four
// control-window commands that go straight to the queue.

#pragma once

#include <cstdint>
#include <memory>

namespace host {

struct Run;

// The longest the thread sleeps between two passes.
inline constexpr int kRuntimeWaitMs = 7;

// The thread's body; returns once `stop` is set (after feeding what it had taken) or after a
// failure, which blanks every output source and leaves the session inert.
void runtimeLoop(std::shared_ptr<Run> run);

void step();
void next(std::uint64_t id);
void skip(std::uint64_t id);
void removeWaiting(std::uint64_t id);

}  // namespace host
