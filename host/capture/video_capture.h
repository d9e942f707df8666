// Capture of the connected widgets' pictures, once per OBS video frame on the graphics thread:
// each running link's browser source is rendered off-screen at its own size and read back one
// frame late (so a picture is posted a frame after it was drawn, with its own capture time),
// packed, and posted to the Captures the link belongs to. Transparent pictures are not posted,
// except the first one after a visible stretch, so the queue sees the picture end.
//
// How a picture is read back is the link's CaptureMethod (link.h): by default AlphaTiles on a
// GPU and FullReadBack on a software renderer. With AlphaTiles, the picture is reduced on the
// GPU to a map of the tiles where it has alpha (alpha_tiles.h) and only that map is staged; at the
// next call, before the texrender is drawn over, the map is read and, when a tile is visible, only
// the rectangle of the visible tiles is copied out of the texrender and read back (region_stage.h),
// to be packed as the whole picture would be. A transparent widget thus costs its drawing, the
// reduction and a few KiB of read-back, and holds one picture-sized texture. With FullReadBack, the
// whole picture goes through two staging surfaces used in turn and is packed every frame.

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

// Bytes of GPU memory the link's capture holds: its texrender's texture, staging surfaces and
// the reduction's and region read-back's targets. Inside the graphics context.
std::uint64_t captureSurfaceBytes(const Link& link);

}  // namespace host
