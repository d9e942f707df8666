// Where a captured picture can be visible, found on the GPU. The picture is cut into tiles of
// kTileSide x kTileSide pixels (those of the last column and row cut short by the picture's
// edge), and an effect in OBS's effect language reduces it, in two passes, to a map with one
// texel per tile that says whether any pixel of the tile has an alpha above zero: the first
// pass looks at every pixel of each 8 x 8 block, the second at every block of each tile. Every
// read is a point sample at the centre of one texel, so the map is exact: a single pixel of
// alpha 1/255 anywhere marks its tile, and no pixel outside a tile marks it. The map is staged like
// a picture and read back a frame later, a few KiB instead of the picture's megabytes.

#pragma once

#include <obs.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "host/obs/gs_owners.h"

namespace host {

// A rectangle of a picture, in pixels; empty when its width or height is 0.
struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool empty() const { return width == 0 || height == 0; }
  bool operator==(const PixelRect&) const = default;
};

class AlphaTiles {
 public:
  static constexpr std::uint32_t kBlockSide = 8;                        // pixels, first pass
  static constexpr std::uint32_t kTileBlocks = 4;                       // blocks, second pass
  static constexpr std::uint32_t kTileSide = kBlockSide * kTileBlocks;  // pixels

  AlphaTiles() = default;
  AlphaTiles(const AlphaTiles&) = delete;
  AlphaTiles& operator=(const AlphaTiles&) = delete;

  // Makes the effect and the targets for width x height pictures (the effect once for all of
  // them, the targets again for another size). False, with a line in OBS's log, when the effect
  // does not compile or a target cannot be made. Inside the graphics context.
  bool prepare(std::uint32_t width, std::uint32_t height);

  // Reduces `picture`, a texture of the prepared size, to the tile map and stages the map.
  // False when a pass could not render; then nothing is staged. Inside the graphics context.
  bool reduce(gs_texture_t* picture);

  // Maps the map staged by the last reduce and returns the rectangle of pixels covering every
  // tile marked visible, clipped to the picture: empty when no tile is. nullopt when the map
  // cannot be mapped. Inside the graphics context.
  std::optional<PixelRect> visibleRect();

  // Bytes of GPU memory its targets and staging surface hold.
  std::uint64_t gpuBytes() const;

  std::uint32_t mapWidth() const { return mapWidth_; }
  std::uint32_t mapHeight() const { return mapHeight_; }

 private:
  std::shared_ptr<gs_effect_t> effect_;  // shared by every AlphaTiles alive
  gs_eparam_t* image_ = nullptr;
  gs_eparam_t* imageSize_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;              // the picture
  std::uint32_t blocksWidth_ = 0, blocksHeight_ = 0;  // the first pass's target
  std::uint32_t mapWidth_ = 0, mapHeight_ = 0;        // the tile map
  Texrender blocks_;
  Texrender map_;
  StageSurface mapStage_;
};

// The number of `side`-sized pieces that cover `length`.
constexpr std::uint32_t piecesCovering(std::uint32_t length, std::uint32_t side) {
  return (length + side - 1) / side;
}

}  // namespace host
