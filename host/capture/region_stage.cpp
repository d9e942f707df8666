/*
 * Reads a rectangle back through the smallest of four surface sizes that holds it. resize must
 * come first, since at the initial zero size copyAndMap refuses every rectangle; trim then frees
 * classes by the time copyAndMap last stamped on them.
 */
#include "host/capture/region_stage.h"

#include <cstddef>

namespace host {

void RegionStage::resize(std::uint32_t width, std::uint32_t height) {
  if (width == width_ && height == height_)
    return;
  classes_ = {};
  width_ = width;
  height_ = height;
  for (std::uint32_t k = 0; k < kClasses; ++k) {
    classes_[k].width = piecesCovering(width, 1u << k);
    classes_[k].height = piecesCovering(height, 1u << k);
  }
}

// Tries the smallest class first. For a 1920x1080 picture, 500x100 passes over 240x135 and 480x270
// and settles on 960x540, class 1; class 0 is the fallback.
std::uint32_t RegionStage::classFor(std::uint32_t w, std::uint32_t h) const {
  std::uint32_t k = kClasses - 1;
  while (k > 0 && (classes_[k].width < w || classes_[k].height < h))
    --k;
  return k;
}

gs_stagesurf_t* RegionStage::copyAndMap(gs_texture_t* picture, const PixelRect& rect,
                                        std::int64_t now, std::uint8_t** data,
                                        std::uint32_t* pitch) {
  // Summed in 64 bits so that a large offset cannot wrap and pass the check.
  if (!picture || rect.empty() || std::uint64_t{rect.x} + rect.width > width_ ||
      std::uint64_t{rect.y} + rect.height > height_) {
    return nullptr;
  }
  const std::uint32_t k = classFor(rect.width, rect.height);
  SizeClass& size = classes_[k];
  // The picture's own size class stages the picture itself: no copy, no texture.
  const bool whole = k == 0;
  if (!size.stage || (!whole && !size.texture)) {
    if (!whole)
      size.texture.reset(gs_texture_create(size.width, size.height, GS_BGRA, 1, nullptr, 0));
    size.stage.reset(gs_stagesurface_create(size.width, size.height, GS_BGRA));
    if (!size.stage || (!whole && !size.texture)) {
      // Both go together, so a class is complete or empty; trim and the next call rely on that.
      size.texture.reset();
      size.stage.reset();
      return nullptr;
    }
  }
  size.lastUsed = now;
  if (whole) {
    gs_stage_texture(size.stage.get(), picture);
  } else {
    gs_copy_texture_region(size.texture.get(), 0, 0, picture, rect.x, rect.y, rect.width,
                           rect.height);
    gs_stage_texture(size.stage.get(), size.texture.get());
  }
  if (!gs_stagesurface_map(size.stage.get(), data, pitch))
    return nullptr;
  // The stage holds the whole picture here, so step to the rectangle's corner: at (10, 20) with a
  // pitch of 7680, 153640 bytes in.
  if (whole)
    *data += std::size_t{rect.y} * *pitch + std::size_t{rect.x} * 4;
  return size.stage.get();
}

void RegionStage::trim(std::int64_t now) {
  for (SizeClass& size : classes_) {
    if (size.stage && now - size.lastUsed > kRegionIdleUs) {
      size.texture.reset();
      size.stage.reset();
    }
  }
}

std::uint64_t RegionStage::gpuBytes() const {
  std::uint64_t bytes = 0;
  for (const SizeClass& size : classes_) {
    const std::uint64_t surface = std::uint64_t{size.width} * size.height * 4;
    bytes += (size.stage ? surface : 0) + (size.texture ? surface : 0);
  }
  return bytes;
}

}  // namespace host
