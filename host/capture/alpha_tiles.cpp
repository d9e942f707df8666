#include "host/capture/alpha_tiles.h"

#include <graphics/vec2.h>
#include <util/bmem.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace host {
namespace {

// The reduction, one technique per pass. Each target texel stands for the block of its source
// at (its position x side): 8 x 8 pixels of the picture in Blocks, 4 x 4 texels of the block map
// in Tiles. It is 1 when any texel of the block has its channel (alpha of the picture, red of
// the block map) above zero, else 0.
//
// Exactness, on both renderers: the pixel shader's POSITION is the centre of its target texel,
// so floor() gives the texel; every read is a point sample at the centre of one source texel,
// whose coordinate is off by far less than the half texel that would select a neighbour (less
// than 0.01 texel at 8192 texels), so each texel of the block is read once and nothing else is
// read; a block reaching past the picture's last column or row reads, clamped, that last
// column or row, which lies in the same block, so no block is marked for a pixel outside it.
// Point samples at computed coordinates rather than Loads: OpenGL turns each Load into a size
// query, a division and a sample, which made the reduction twice as slow on llvmpipe.
constexpr const char* kEffect = R"(
uniform float4x4 ViewProj;
uniform texture2d image;
uniform float2 image_size;

sampler_state point_clamp {
	Filter   = Point;
	AddressU = Clamp;
	AddressV = Clamp;
};

struct VertPos {
	float4 pos : POSITION;
};

VertPos VSPos(VertPos vert_in)
{
	VertPos vert_out;
	vert_out.pos = mul(float4(vert_in.pos.xyz, 1.0), ViewProj);
	return vert_out;
}

float4 Mark(float found)
{
	return found > 0.0 ? float4(1.0, 1.0, 1.0, 1.0) : float4(0.0, 0.0, 0.0, 0.0);
}

float4 PSBlocks(VertPos frag_in) : TARGET
{
	float2 step = 1.0 / image_size;
	float2 origin = (floor(frag_in.pos.xy) * 8.0 + 0.5) * step;
	float found = 0.0;
	for (int j = 0; j < 8; j++) {
		for (int i = 0; i < 8; i++) {
			found = max(found, image.SampleLevel(point_clamp, origin + float2(i, j) * step, 0.0).a);
		}
	}
	return Mark(found);
}

float4 PSTiles(VertPos frag_in) : TARGET
{
	float2 step = 1.0 / image_size;
	float2 origin = (floor(frag_in.pos.xy) * 4.0 + 0.5) * step;
	float found = 0.0;
	for (int j = 0; j < 4; j++) {
		for (int i = 0; i < 4; i++) {
			found = max(found, image.SampleLevel(point_clamp, origin + float2(i, j) * step, 0.0).r);
		}
	}
	return Mark(found);
}

technique Blocks
{
	pass
	{
		vertex_shader = VSPos(vert_in);
		pixel_shader  = PSBlocks(frag_in);
	}
}

technique Tiles
{
	pass
	{
		vertex_shader = VSPos(vert_in);
		pixel_shader  = PSTiles(frag_in);
	}
}
)";
static_assert(AlphaTiles::kBlockSide == 8 && AlphaTiles::kTileBlocks == 4,
              "the effect's loops are written for these sides");

// Renders one pass of `effect` over the whole `target` (width x height), reading `source`
// (sourceWidth x sourceHeight): no blending, values written as they are.
bool drawPass(gs_texrender_t* target, std::uint32_t width, std::uint32_t height,
              gs_effect_t* effect, const char* technique, gs_eparam_t* image,
              gs_eparam_t* imageSize, gs_texture_t* source, std::uint32_t sourceWidth,
              std::uint32_t sourceHeight) {
  gs_texrender_reset(target);
  if (!gs_texrender_begin(target, width, height))
    return false;
  gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
  gs_blend_state_push();
  gs_enable_blending(false);
  const bool srgb = gs_framebuffer_srgb_enabled();
  gs_enable_framebuffer_srgb(false);
  gs_effect_set_texture(image, source);
  vec2 size;
  vec2_set(&size, static_cast<float>(sourceWidth), static_cast<float>(sourceHeight));
  gs_effect_set_vec2(imageSize, &size);
  while (gs_effect_loop(effect, technique))
    gs_draw_sprite(nullptr, 0, width, height);
  gs_enable_framebuffer_srgb(srgb);
  gs_blend_state_pop();
  gs_texrender_end(target);
  return true;
}

// The effect, compiled once and shared by every AlphaTiles alive (each link has one); the last
// to go destroys it, inside the graphics context. Made only inside the graphics context, which
// keeps two callers apart. Null, with a line in OBS's log, when it does not compile.
std::shared_ptr<gs_effect_t> sharedEffect() {
  static std::weak_ptr<gs_effect_t> shared;
  if (std::shared_ptr<gs_effect_t> effect = shared.lock())
    return effect;
  char* errors = nullptr;
  gs_effect_t* made = gs_effect_create(kEffect, "tallyvane_alpha_tiles.effect", &errors);
  if (!made) {
    blog(LOG_WARNING, "[Tallyvane] the alpha tile effect did not compile: %s",
         errors ? errors : "(no message)");
    bfree(errors);
    return nullptr;
  }
  bfree(errors);
  std::shared_ptr<gs_effect_t> effect(made, EffectDeleter{});
  shared = effect;
  return effect;
}

}  // namespace

bool AlphaTiles::prepare(std::uint32_t width, std::uint32_t height) {
  if (!effect_) {
    effect_ = sharedEffect();
    if (!effect_)
      return false;
    image_ = gs_effect_get_param_by_name(effect_.get(), "image");
    imageSize_ = gs_effect_get_param_by_name(effect_.get(), "image_size");
  }
  if (width == width_ && height == height_ && blocks_ && map_ && mapStage_)
    return true;

  mapStage_.reset();
  map_.reset();
  blocks_.reset();
  width_ = height_ = 0;
  blocksWidth_ = piecesCovering(width, kBlockSide);
  blocksHeight_ = piecesCovering(height, kBlockSide);
  mapWidth_ = piecesCovering(blocksWidth_, kTileBlocks);
  mapHeight_ = piecesCovering(blocksHeight_, kTileBlocks);
  blocks_.reset(gs_texrender_create(GS_R8, GS_ZS_NONE));
  map_.reset(gs_texrender_create(GS_RGBA, GS_ZS_NONE));
  // Four bytes a texel: OpenGL packs the rows of a staged texture on four-byte boundaries.
  mapStage_.reset(gs_stagesurface_create(mapWidth_, mapHeight_, GS_RGBA));
  if (!blocks_ || !map_ || !mapStage_) {
    blog(LOG_WARNING, "[Tallyvane] no alpha tile targets for %ux%u", width, height);
    mapStage_.reset();
    map_.reset();
    blocks_.reset();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool AlphaTiles::reduce(gs_texture_t* picture) {
  if (!effect_ || !mapStage_ || !picture)
    return false;
  if (!drawPass(blocks_.get(), blocksWidth_, blocksHeight_, effect_.get(), "Blocks", image_,
                imageSize_, picture, width_, height_)) {
    return false;
  }
  gs_texture_t* blocks = gs_texrender_get_texture(blocks_.get());
  if (!blocks || !drawPass(map_.get(), mapWidth_, mapHeight_, effect_.get(), "Tiles", image_,
                           imageSize_, blocks, blocksWidth_, blocksHeight_)) {
    return false;
  }
  gs_texture_t* map = gs_texrender_get_texture(map_.get());
  if (!map)
    return false;
  gs_stage_texture(mapStage_.get(), map);
  return true;
}

std::optional<PixelRect> AlphaTiles::visibleRect() {
  std::uint8_t* data = nullptr;
  std::uint32_t pitch = 0;
  if (!mapStage_ || !gs_stagesurface_map(mapStage_.get(), &data, &pitch))
    return std::nullopt;
  std::uint32_t left = mapWidth_, right = 0, top = mapHeight_, bottom = 0;
  for (std::uint32_t row = 0; row < mapHeight_; ++row) {
    const std::uint8_t* texels = data + std::size_t{row} * pitch;
    for (std::uint32_t col = 0; col < mapWidth_; ++col) {
      std::uint32_t texel;
      std::memcpy(&texel, texels + std::size_t{col} * 4, sizeof texel);
      if (texel == 0)
        continue;
      left = std::min(left, col);
      right = std::max(right, col);
      top = std::min(top, row);
      bottom = row;
    }
  }
  gs_stagesurface_unmap(mapStage_.get());
  if (top == mapHeight_)
    return PixelRect{};
  PixelRect rect;
  rect.x = left * kTileSide;
  rect.y = top * kTileSide;
  rect.width = std::min((right + 1) * kTileSide, width_) - rect.x;
  rect.height = std::min((bottom + 1) * kTileSide, height_) - rect.y;
  return rect;
}

std::uint64_t AlphaTiles::gpuBytes() const {
  if (!mapStage_)
    return 0;
  return std::uint64_t{blocksWidth_} * blocksHeight_ +   // R8
         std::uint64_t{mapWidth_} * mapHeight_ * 4 * 2;  // RGBA target and its staging surface
}

}  // namespace host
