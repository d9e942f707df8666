// Owners of libobs graphics objects: texrenders, staging surfaces, textures and effects. Each
// destroys its object exactly once, inside the graphics context: the deleter enters it itself,
// so an owner may end on any thread (on the graphics thread, which already holds the context,
// entering again only counts one more entry). An empty owner never enters the context.

#pragma once

#include <obs.h>

#include <memory>

namespace host {

struct TexrenderDeleter {
  void operator()(gs_texrender_t* texrender) const {
    obs_enter_graphics();
    gs_texrender_destroy(texrender);
    obs_leave_graphics();
  }
};

struct StageSurfaceDeleter {
  void operator()(gs_stagesurf_t* surface) const {
    obs_enter_graphics();
    gs_stagesurface_destroy(surface);
    obs_leave_graphics();
  }
};

struct TextureDeleter {
  void operator()(gs_texture_t* texture) const {
    obs_enter_graphics();
    gs_texture_destroy(texture);
    obs_leave_graphics();
  }
};

struct EffectDeleter {
  void operator()(gs_effect_t* effect) const {
    obs_enter_graphics();
    gs_effect_destroy(effect);
    obs_leave_graphics();
  }
};

using Texrender = std::unique_ptr<gs_texrender_t, TexrenderDeleter>;
using StageSurface = std::unique_ptr<gs_stagesurf_t, StageSurfaceDeleter>;
using Texture = std::unique_ptr<gs_texture_t, TextureDeleter>;
using Effect = std::unique_ptr<gs_effect_t, EffectDeleter>;

}  // namespace host
