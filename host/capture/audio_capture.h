// Capture of a connected widget's sound: OBS hands every block of the browser source's audio
// to the link's audio capture callback, which turns it into interleaved float samples with a
// time on the runtime clock and posts it to the Captures the link belongs to.

#pragma once

#include <obs.h>

#include <cstdint>
#include <optional>

namespace host {

struct Link;

inline constexpr std::uint32_t kMaxAudioBlockFrames = 131072;

// Channels of an OBS speaker layout value: 1, 2, 3, 4, 5, 6 and 8 have as many; any other
// value (0 for an unset layout, 7, above 8) has none.
std::optional<std::uint32_t> channelCount(std::uint32_t speakers);

// The audio capture callback; `param` is the Link. A muted source is captured all the same.
void onSourceAudio(void* param, obs_source_t* source, const audio_data* block, bool muted);

// The time of a block on the runtime clock, in µs. Blocks stamped within 3 s of the wall clock
// or of the runtime clock are placed by that clock; any other time base is anchored to the
// runtime clock and keeps its spacing until it jumps back or drifts more than 0.5 s behind or
// 1 s ahead. `nowUs` and `wallUs` are the two clocks' current times.
std::int64_t mapAudioTime(Link& link, std::uint64_t stampNs, std::uint32_t frames,
                          std::uint32_t rate, std::int64_t nowUs, std::int64_t wallUs);
std::int64_t mapAudioTime(Link& link, std::uint64_t stampNs, std::uint32_t frames,
                          std::uint32_t rate);

}  // namespace host
