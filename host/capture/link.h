// A capture link: one connected browser source tied to its output source, with the state its
// capture needs. The link table of a Captures holds one reference; every snapshot, lookup or
// caller holds its own while it works. Capture and playback of a link stop the moment its
// `running` flag is cleared; its OBS and GPU objects go with its last reference.

#pragma once

#include <obs.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/capture/alpha_tiles.h"
#include "host/capture/captured.h"
#include "host/capture/captures.h"
#include "host/capture/region_stage.h"
#include "host/obs/gs_owners.h"
#include "host/obs/obs_refs.h"

namespace host {

struct Outlet;

// How a link's picture is read back from the GPU.
enum class CaptureMethod {
  // What capture does: AlphaTiles on a GPU, FullReadBack on a software renderer (llvmpipe,
  // WARP), where the reduction runs on the CPU and costs more than the read-back it saves.
  // Settled when the link's targets are first made.
  Automatic,
  // A tile map of where the picture has alpha, made on the GPU and read back a frame late;
  // then only the rectangle of the visible tiles, if any. A link whose renderer cannot compile
  // the tile effect falls back to the full read-back.
  AlphaTiles,
  // The whole picture, through two staging surfaces used in turn, every frame.
  FullReadBack,
};

// The method a new link takes: Automatic, unless a benchmark build set another.
CaptureMethod defaultCaptureMethod();
void setDefaultCaptureMethod(CaptureMethod method);

struct Link {
  std::string id;  // the browser source's UUID: the link table's key, the queue's source id
  std::uint64_t serial = 0;
  // Audio time mapping of an unrecognised time base (audio thread only).
  bool audioAnchored = false;
  std::int64_t audioOffset = 0;
  std::int64_t lastAudioStamp = 0;
  SourceRef browser;
  SourceRef output;
  std::weak_ptr<Captures> captures;  // where its records go; keeps the session while locked
  Outlet* outlet = nullptr;          // the output source's state; alive while `output` is held
  std::atomic<bool> running{true};
  bool attached = false;  // audio callback registered and active count raised (UI thread)
  // Video capture (graphics thread only, and destruction).
  CaptureMethod method = defaultCaptureMethod();
  CaptureMethod targetsMethod = CaptureMethod::AlphaTiles;  // what the targets were made for
  Texrender texrender;                                      // the widget, drawn at its size
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t lastFrameTime = 0;
  bool lastNonEmpty = false;
  // FullReadBack: two staging surfaces used in turn, each with the capture time of the
  // picture it holds (0: none).
  StageSurface stage[2];
  std::int64_t stageTime[2] = {0, 0};
  std::uint32_t stageIndex = 0;
  // AlphaTiles: the reduction, with the tile map of the picture the texrender holds staged
  // when tilesTime (its capture time) is not 0, and the read-back of visible rectangles.
  std::unique_ptr<AlphaTiles> tiles;
  std::unique_ptr<RegionStage> regions;
  std::int64_t tilesTime = 0;

  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link();

  // Stops capture and playback and gives the browser source back its audio callback and
  // active count. Idempotent.
  void unhook();
};

enum class LinkAdded {
  Refused,   // a null source, or `output` is no live output source; nothing was changed
  Existing,  // the browser source had a link already; nothing was changed
  Made,      // a new link
};

// Ties `browser` to the live output source `output` in `captures`: the browser's sound goes to
// the plugin only, capture starts, and the link enters the table (a link entered meanwhile
// stays, and this one is let go). On the user-interface thread.
LinkAdded addLink(const std::shared_ptr<Captures>& captures, SourceRef browser, SourceRef output);

}  // namespace host
