#include "host/capture/video_capture.h"

#include <util/platform.h>

#include <memory>
#include <optional>

#include "host/capture/output_source.h"
#include "host/obs/renderer.h"

namespace host {
namespace {

void destroyTargets(Link& link) {
  link.stage[0].reset();
  link.stage[1].reset();
  link.stageTime[0] = link.stageTime[1] = 0;
  link.stageIndex = 0;
  link.tiles.reset();
  link.regions.reset();
  link.tilesTime = 0;
  link.texrender.reset();
}

// The method Automatic stands for on this renderer; the first link to ask says in OBS's log
// which it is.
CaptureMethod automaticMethod() {
  const Renderer renderer = currentRenderer();
  const CaptureMethod method =
      renderer.software ? CaptureMethod::FullReadBack : CaptureMethod::AlphaTiles;
  static bool said = false;
  if (!said) {
    said = true;
    blog(LOG_INFO, "[Tallyvane] adapter \"%s\": widgets are captured with %s",
         renderer.name.c_str(),
         renderer.software ? "the full read-back (software renderer)" : "alpha tiles");
  }
  return method;
}

// Makes the targets of the link's method at its size, settling Automatic first. A renderer
// that cannot compile the alpha tile effect leaves the link with the full read-back. False
// when a target cannot be made.
bool makeTargets(Link& link) {
  if (link.method == CaptureMethod::Automatic)
    link.method = automaticMethod();
  link.texrender.reset(gs_texrender_create(GS_BGRA, GS_ZS_NONE));
  if (link.method == CaptureMethod::AlphaTiles) {
    link.tiles = std::make_unique<AlphaTiles>();
    if (link.tiles->prepare(link.width, link.height)) {
      link.regions = std::make_unique<RegionStage>();
      link.regions->resize(link.width, link.height);
      link.targetsMethod = CaptureMethod::AlphaTiles;
      return link.texrender != nullptr;
    }
    link.tiles.reset();
    link.method = CaptureMethod::FullReadBack;
  }
  link.stage[0].reset(gs_stagesurface_create(link.width, link.height, GS_BGRA));
  link.stage[1].reset(gs_stagesurface_create(link.width, link.height, GS_BGRA));
  link.targetsMethod = CaptureMethod::FullReadBack;
  return link.texrender && link.stage[0] && link.stage[1];
}

// Hands the picture captured at `time` to the runtime thread. Transparent pictures are not
// posted, except the first one after a visible stretch.
void post(Link& link, Captures& captures, vane::Frame&& frame, std::int64_t time) {
  const bool nonEmpty = frame.contentWidth != 0;
  if (nonEmpty || link.lastNonEmpty) {
    Captured record;
    record.source = link.id;
    record.serial = link.serial;
    record.time = time;
    record.frame = std::move(frame);
    captures.post(std::move(record));
  }
  link.lastNonEmpty = nonEmpty;
}

// The whole picture: staged into one of two surfaces in turn, the other one (staged a call
// ago) mapped and packed.
void captureFullReadBack(Link& link, Captures& captures, std::int64_t now) {
  if (!renderForCapture(link.texrender.get(), link.browser.get(), link.width, link.height))
    return;
  gs_texture_t* texture = gs_texrender_get_texture(link.texrender.get());
  if (!texture)
    return;

  gs_stage_texture(link.stage[link.stageIndex].get(), texture);
  link.stageTime[link.stageIndex] = now;
  link.stageIndex ^= 1;
  const std::uint32_t ready = link.stageIndex;
  if (link.stageTime[ready] == 0)
    return;

  std::uint8_t* data = nullptr;
  std::uint32_t pitch = 0;
  if (!gs_stagesurface_map(link.stage[ready].get(), &data, &pitch))
    return;
  vane::Frame frame;
  try {
    frame = vane::packFrame(data, pitch, link.width, link.height);
  } catch (...) {
    gs_stagesurface_unmap(link.stage[ready].get());
    captures.raiseDropped();
    return;
  }
  gs_stagesurface_unmap(link.stage[ready].get());
  post(link, captures, std::move(frame), link.stageTime[ready]);
}

// Reads back the picture the texrender still holds, captured at `time`, by its tile map: only
// the rectangle of its visible tiles, nothing when there is none.
void readVisibleTiles(Link& link, Captures& captures, std::int64_t time, std::int64_t now) {
  const std::optional<PixelRect> visible = link.tiles->visibleRect();
  if (!visible)
    return;
  vane::Frame frame;
  frame.width = link.width;
  frame.height = link.height;
  if (!visible->empty()) {
    gs_texture_t* texture = gs_texrender_get_texture(link.texrender.get());
    const PixelRect r = *visible;
    try {
      const bool read =
          link.regions->read(texture, r, now, [&](const std::uint8_t* data, std::uint32_t pitch) {
            frame =
                vane::packRegion(data, pitch, r.x, r.y, r.width, r.height, link.width, link.height);
          });
      if (!read)
        return;
    } catch (...) {
      captures.raiseDropped();
      return;
    }
  }
  post(link, captures, std::move(frame), time);
}

// The tile map of the picture drawn a call ago is read back first, while the texrender still
// holds that picture; then this call's picture is drawn over it and reduced, its map staged.
void captureAlphaTiles(Link& link, Captures& captures, std::int64_t now) {
  if (link.tilesTime != 0) {
    const std::int64_t time = link.tilesTime;
    link.tilesTime = 0;
    readVisibleTiles(link, captures, time, now);
  }
  link.regions->trim(now);

  if (!renderForCapture(link.texrender.get(), link.browser.get(), link.width, link.height))
    return;
  gs_texture_t* texture = gs_texrender_get_texture(link.texrender.get());
  if (texture && link.tiles->reduce(texture))
    link.tilesTime = now;
}

}  // namespace

bool renderForCapture(gs_texrender_t* target, obs_source_t* source, std::uint32_t width,
                      std::uint32_t height) {
  gs_texrender_reset(target);
  if (!gs_texrender_begin(target, width, height))
    return false;
  vec4 clear;
  vec4_zero(&clear);
  gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
  gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
  gs_blend_state_push();
  gs_reset_blend_state();
  const bool previous = gs_set_linear_srgb(true);
  obs_source_video_render(source);
  gs_set_linear_srgb(previous);
  gs_blend_state_pop();
  gs_texrender_end(target);
  return true;
}

bool capturableSize(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && width <= kMaxCaptureSide && height >= 1 && height <= kMaxCaptureSide &&
         std::uint64_t{width} * height <= kMaxCapturePixels;
}

void captureLinks(Captures& captures) {
  if (captures.stopping())
    return;
  const auto now = static_cast<std::int64_t>(os_gettime_ns() / 1000);
  for (const LinkRef& link : captures.links())
    captureVideo(*link, captures, now);
}

void captureVideo(Link& link, Captures& captures, std::int64_t now) {
  if (!link.running.load() || obs_source_removed(link.browser.get()))
    return;

  // At most one capture per OBS video frame.
  const std::uint64_t frameTime = obs_get_video_frame_time();
  if (frameTime != 0 && frameTime == link.lastFrameTime)
    return;
  link.lastFrameTime = frameTime;

  const std::uint32_t w = obs_source_get_width(link.browser.get());
  const std::uint32_t h = obs_source_get_height(link.browser.get());
  if (!capturableSize(w, h))
    return;
  link.outlet->width.exchange(w);  // the output source always has the widget's size
  link.outlet->height.exchange(h);

  if (w != link.width || h != link.height || !link.texrender || link.method != link.targetsMethod) {
    destroyTargets(link);
    link.width = w;
    link.height = h;
    if (!makeTargets(link)) {
      destroyTargets(link);
      return;
    }
  }
  if (link.targetsMethod == CaptureMethod::AlphaTiles)
    captureAlphaTiles(link, captures, now);
  else
    captureFullReadBack(link, captures, now);
}

std::uint64_t captureSurfaceBytes(const Link& link) {
  std::uint64_t bytes = 0;
  if (link.texrender && gs_texrender_get_texture(link.texrender.get()))
    bytes += std::uint64_t{link.width} * link.height * 4;
  for (const StageSurface& stage : link.stage) {
    if (stage)
      bytes += std::uint64_t{link.width} * link.height * 4;
  }
  if (link.tiles)
    bytes += link.tiles->gpuBytes();
  if (link.regions)
    bytes += link.regions->gpuBytes();
  return bytes;
}

}  // namespace host
