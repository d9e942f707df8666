// The output source type "tallyvane_output": where the queue's alerts appear in OBS.
//
// Each instance belongs to one connected widget and has that widget's size. Its state is an
// Outlet; the process-wide outlets registry maps a live instance's OBS source to its Outlet so
// that capture links can check that a source really is a live output and find its state. The
// runtime thread hands it pictures through showFrame; the graphics thread draws the current
// Image. Sound is pushed by the runtime with obs_source_output_audio: there is no audio
// render callback.

#pragma once

#include <obs.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/obs/gs_owners.h"
#include "queue/frame.h"

namespace host {

inline constexpr char kOutputSourceId[] = "tallyvane_output";
inline constexpr std::uint32_t kOutputSourceFlags =
    OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB;

// A decoded picture, never changed once made: the frame's geometry (its packed data emptied)
// and the content rectangle's BGRA pixels, rows of contentWidth * 4 bytes.
struct Image {
  vane::Frame frame;
  std::vector<std::uint8_t> pixels;
};

struct Outlet {
  std::mutex lock;                       // guards `current`
  std::shared_ptr<const Image> current;  // the picture to draw
  // Graphics thread (and destroy) only: the picture whose pixels are in `texture`.
  std::shared_ptr<const Image> uploaded;
  Texture texture;
  std::atomic<std::uint32_t> width{1};
  std::atomic<std::uint32_t> height{1};
  obs_source_t* const source;

  explicit Outlet(obs_source_t* owner) : source(owner) {}
};

// The type's registration record.
const obs_source_info& outputSourceInfo();

// Makes `frame` the picture to draw. An empty frame clears the picture; a frame that does not
// unpack draws nothing and leaves the size alone. A picture with a non-zero full size sets the
// source's size.
void showFrame(Outlet& outlet, vane::Frame frame);

// The Outlet of a live output source, or null for any other source. The caller keeps a
// counted reference to `source`, which keeps the Outlet alive.
Outlet* findOutlet(obs_source_t* source);

}  // namespace host
