// Capture of the connected widgets' pictures, once per OBS video frame on the graphics thread:
// each running link's browser source is rendered off-screen at its own size, read back through
// two staging surfaces used in turn (so a picture is read one frame after it was staged, with
// its own capture time), packed, and posted to the Captures the link belongs to. Transparent
// pictures are not posted, except the first one after a visible stretch, so the queue sees the
// picture end.

#pragma once

#include <obs.h>

#include <cstdint>

#include "host/capture/link.h"

namespace host {

// Largest widget that is captured: 8192 on a side and 16777216 pixels.
inline constexpr std::uint32_t kMaxCaptureSide = 8192;
inline constexpr std::uint64_t kMaxCapturePixels = 16777216;

bool capturableSize(std::uint32_t width, std::uint32_t height);

// Renders `source` into `target` at width x height, cleared to transparent black, as OBS
// renders a source into a scene: default blending, linear sRGB on. False when the target
// cannot begin. Inside the graphics context.
bool renderForCapture(gs_texrender_t* target, obs_source_t* source, std::uint32_t width,
                      std::uint32_t height);

// One capture of every running link of `captures`, unless it stops; what OBS's main render
// callback does for the open session. Inside the graphics context.
void captureLinks(Captures& captures);

// One capture of one link, posted to `captures`; `now` in µs on the runtime clock. Inside the
// graphics context.
void captureVideo(Link& link, Captures& captures, std::int64_t now);

}  // namespace host
