// A call handed from one thread to another (obs-websocket's request thread to OBS's
// user-interface thread) and waited for within a bound, so a busy or closing OBS costs the
// caller a refusal, not a hang. A call that has not started when the bound passes is abandoned
// and never runs: a request answered as not done must stay not done. A call that has started
// runs to its end, and its answer is the one given.

#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace host {

// Hands `task` to the other thread, which runs it once, or never (OBS closing).
using PostTask = std::function<void(std::function<void()> task)>;

// Runs `work` (which must not throw) through `post`. Returns its answer, or nullopt when
// `timeout` passed before it started.
std::optional<nlohmann::json> callWithin(const PostTask& post, std::function<nlohmann::json()> work,
                                         std::chrono::milliseconds timeout);

}  // namespace host
