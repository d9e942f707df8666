/*
 * Keeps a registry from live OBS sources to their state and draws the latest picture handed to
 * each. create fills and registers an Outlet, findOutlet looks it up, and destroy removes it
 * before freeing it. showFrame unpacks a frame outside the lock and swaps it in as `current`;
 * videoRender takes its own reference under that lock, uploads the pixels if the picture changed
 * and draws them at the content offset.
 */
#include "host/capture/output_source.h"

#include <map>
#include <utility>

#include "host/core/messages.h"

namespace host {
namespace {

std::mutex outletsLock;
std::map<obs_source_t*, Outlet*> outlets;

// A zero or negative setting gives 1 and one above UINT32_MAX is capped, so the narrowing cast
// never wraps.
std::uint32_t sideSetting(obs_data_t* settings, const char* name) {
  const long long value = obs_data_get_int(settings, name);
  if (value <= 0)
    return 1;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

const char* getName(void*) {
  return text::kOutputTypeName;
}

void* create(obs_data_t* settings, obs_source_t* source) {
  auto* outlet = new Outlet(source);
  outlet->width = sideSetting(settings, "width");
  outlet->height = sideSetting(settings, "height");
  // Registered only once its size is set, so findOutlet never returns a half-filled Outlet.
  std::lock_guard lock(outletsLock);
  outlets[source] = outlet;
  return outlet;
}

void destroy(void* data) {
  auto* outlet = static_cast<Outlet*>(data);
  {
    std::lock_guard lock(outletsLock);
    const auto entry = outlets.find(outlet->source);
    if (entry != outlets.end() && entry->second == outlet)
      outlets.erase(entry);
  }
  delete outlet;  // its texture goes inside the graphics context
}

std::uint32_t getWidth(void* data) {
  return static_cast<Outlet*>(data)->width.load();
}
std::uint32_t getHeight(void* data) {
  return static_cast<Outlet*>(data)->height.load();
}

// Brings the texture up to date with `image`: uploaded only when the picture changed, into the
// existing texture when the content size is the same. False when there is no texture to draw.
bool upload(Outlet& outlet, const std::shared_ptr<const Image>& image) {
  if (image == outlet.uploaded)
    return outlet.texture != nullptr;
  const vane::Frame& frame = image->frame;
  const bool sameSize = outlet.texture && outlet.uploaded &&
                        outlet.uploaded->frame.contentWidth == frame.contentWidth &&
                        outlet.uploaded->frame.contentHeight == frame.contentHeight;
  if (!sameSize) {
    outlet.texture.reset();
    // Cleared with the texture: if creation then fails, the same image does not match `uploaded`
    // at the next draw and creation is tried again.
    outlet.uploaded.reset();
    outlet.texture.reset(gs_texture_create(frame.contentWidth, frame.contentHeight, GS_BGRA, 1,
                                           nullptr, GS_DYNAMIC));
    if (!outlet.texture)
      return false;
  }
  gs_texture_set_image(outlet.texture.get(), image->pixels.data(), frame.contentWidth * 4, false);
  outlet.uploaded = image;
  return true;
}

void videoRender(void* data, gs_effect_t*) {
  auto& outlet = *static_cast<Outlet*>(data);
  std::shared_ptr<const Image> image;
  {
    // Held just for the pointer copy; the local reference keeps the picture alive if showFrame
    // replaces it during the draw.
    std::lock_guard lock(outlet.lock);
    image = outlet.current;
  }
  if (!image || image->frame.contentWidth == 0)
    return;
  if (!upload(outlet, image))
    return;

  const vane::Frame& frame = image->frame;
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_blend_state_push();
  // A source factor of one adds the colour unscaled, which suits pixels already multiplied by
  // their alpha.
  gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
  gs_technique_t* technique = gs_effect_get_technique(effect, "Draw");
  const std::size_t passes = gs_technique_begin(technique);
  for (std::size_t pass = 0; pass < passes; ++pass) {
    if (gs_technique_begin_pass(technique, pass)) {
      obs_source_draw(outlet.texture.get(), static_cast<int>(frame.x), static_cast<int>(frame.y),
                      frame.contentWidth, frame.contentHeight, false);
      gs_technique_end_pass(technique);
    }
  }
  gs_technique_end(technique);
  gs_blend_state_pop();
}

obs_source_info makeInfo() {
  obs_source_info info = {};
  info.id = kOutputSourceId;
  info.type = OBS_SOURCE_TYPE_INPUT;
  info.output_flags = kOutputSourceFlags;
  info.get_name = getName;
  info.create = create;
  info.destroy = destroy;
  info.get_width = getWidth;
  info.get_height = getHeight;
  info.video_render = videoRender;
  return info;
}

}  // namespace

const obs_source_info& outputSourceInfo() {
  static const obs_source_info info = makeInfo();
  return info;
}

void showFrame(Outlet& outlet, vane::Frame frame) {
  auto image = std::make_shared<Image>();
  image->frame = std::move(frame);
  if (image->frame.contentWidth != 0 && !vane::unpackFrame(image->frame, image->pixels)) {
    image = std::make_shared<Image>();  // all-zero geometry: draws nothing, keeps the size
  }
  // The pixels are unpacked by now, so the packed bytes need not stay in memory with the picture.
  image->frame.data = {};
  if (image->frame.width != 0 && image->frame.height != 0) {
    outlet.width.exchange(image->frame.width);
    outlet.height.exchange(image->frame.height);
  }
  // Declared outside the locked block so that, if this is the last reference, the old picture is
  // freed after the lock is released and videoRender does not wait for it.
  std::shared_ptr<const Image> previous;
  {
    std::lock_guard lock(outlet.lock);
    previous = std::exchange(outlet.current, std::move(image));
  }
}

Outlet* findOutlet(obs_source_t* source) {
  std::lock_guard lock(outletsLock);
  const auto entry = outlets.find(source);
  return entry == outlets.end() ? nullptr : entry->second;
}

}  // namespace host
