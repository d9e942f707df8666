// The runtime thread, one per open session: it feeds what capture posted into the queue, ticks
// the queue, and plays what the queue hands out through the output sources. Run::start starts
// it and Run::stop ends it. Part of host/'s root: uses the session, capture and the engine.

#pragma once

#include <memory>

namespace host {

class Run;

// The longest the thread sleeps between two passes.
inline constexpr int kRuntimeWaitMs = 7;

// The thread's body; returns once the session stops (after feeding what it had taken) or after
// a failure, which blanks every output source and leaves the session inert.
void runtimeLoop(std::shared_ptr<Run> run);

}  // namespace host
