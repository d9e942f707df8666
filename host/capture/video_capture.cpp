#include "host/capture/video_capture.h"

#include <util/platform.h>

#include "host/capture/output_source.h"

namespace host {
namespace {

void destroyTargets(Link& link) {
  link.stage[0].reset();
  link.stage[1].reset();
  link.texrender.reset();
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

  if (w != link.width || h != link.height || !link.texrender) {
    destroyTargets(link);
    link.stageIndex = 0;
    link.stageTime[0] = link.stageTime[1] = 0;
    link.width = w;
    link.height = h;
    link.texrender.reset(gs_texrender_create(GS_BGRA, GS_ZS_NONE));
    link.stage[0].reset(gs_stagesurface_create(w, h, GS_BGRA));
    link.stage[1].reset(gs_stagesurface_create(w, h, GS_BGRA));
  }
  if (!link.texrender || !link.stage[0] || !link.stage[1])
    return;
  if (!renderForCapture(link.texrender.get(), link.browser.get(), link.width, link.height))
    return;
  gs_texture_t* texture = gs_texrender_get_texture(link.texrender.get());
  if (!texture)
    return;

  // Stage this frame; read back the one staged a frame ago.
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

  const bool nonEmpty = frame.contentWidth != 0;
  if (nonEmpty || link.lastNonEmpty) {
    Captured record;
    record.source = link.id;
    record.serial = link.serial;
    record.time = link.stageTime[ready];
    record.frame = std::move(frame);
    captures.post(std::move(record));
  }
  link.lastNonEmpty = nonEmpty;
}

}  // namespace host
