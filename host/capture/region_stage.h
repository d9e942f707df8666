// A rectangle of a captured picture read back alone: copied on the GPU into the top-left corner
// of a texture of the smallest size class that holds it, staged and mapped at once. A size
// class is the picture's size divided by 1, 2, 4 or 8 (rounded up); the picture's own size
// needs no copy, the picture itself is staged. Each class's texture and staging surface are made
// when the class is first needed, kept while it is in use, and let go once it has gone unused
// for kRegionIdleUs, so an idle widget holds none.

#pragma once

#include <obs.h>

#include <array>
#include <cstdint>

#include "host/capture/alpha_tiles.h"
#include "host/obs/gs_owners.h"

namespace host {

inline constexpr std::int64_t kRegionIdleUs = 5'000'000;

class RegionStage {
 public:
  static constexpr std::uint32_t kClasses = 4;

  // For width x height pictures; what was kept for another size goes.
  void resize(std::uint32_t width, std::uint32_t height);

  // Copies `rect` of `picture` (a texture of the set size), stages and maps it, and calls
  // use(data, pitch) with the rectangle's top-left pixel and the bytes between its rows; unmaps
  // after, also when `use` throws. False, without calling `use`, when the rectangle does not fit
  // the picture or a surface cannot be made or mapped. `now` (µs) marks the class used. Inside the
  // graphics context.
  template <typename Use>
  bool read(gs_texture_t* picture, const PixelRect& rect, std::int64_t now, Use&& use) {
    std::uint8_t* data = nullptr;
    std::uint32_t pitch = 0;
    gs_stagesurf_t* surface = copyAndMap(picture, rect, now, &data, &pitch);
    if (!surface)
      return false;
    struct Unmap {
      gs_stagesurf_t* surface;
      ~Unmap() { gs_stagesurface_unmap(surface); }
    } unmap{surface};
    use(static_cast<const std::uint8_t*>(data), pitch);
    return true;
  }

  // Lets go of the classes unused since `now` - kRegionIdleUs. Inside the graphics context.
  void trim(std::int64_t now);

  // The class index whose size holds a w x h rectangle of the picture (0: the picture's size).
  std::uint32_t classFor(std::uint32_t w, std::uint32_t h) const;

  // Bytes of GPU memory its textures and staging surfaces hold.
  std::uint64_t gpuBytes() const;

 private:
  struct SizeClass {
    std::uint32_t width = 0, height = 0;
    Texture texture;
    StageSurface stage;
    std::int64_t lastUsed = 0;
  };

  gs_stagesurf_t* copyAndMap(gs_texture_t* picture, const PixelRect& rect, std::int64_t now,
                             std::uint8_t** data, std::uint32_t* pitch);

  std::uint32_t width_ = 0, height_ = 0;
  std::array<SizeClass, kClasses> classes_;
};

}  // namespace host
