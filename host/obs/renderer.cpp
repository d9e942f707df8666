#include "host/obs/renderer.h"

#include <obs.h>

#include <cstdint>

namespace host {

bool softwareAdapterName(int deviceType, std::string_view name) {
  if (deviceType == GS_DEVICE_OPENGL)
    return name == "/Software";
  if (deviceType == GS_DEVICE_DIRECT3D_11)
    return name.find("Microsoft Basic Render Driver") != std::string_view::npos;
  return false;
}

Renderer currentRenderer() {
  Renderer renderer;
  const int type = gs_get_device_type();
  struct Wanted {
    std::uint32_t id;
    std::string* name;
  } wanted{0, &renderer.name};
  if (type == GS_DEVICE_DIRECT3D_11) {
    obs_video_info video{};
    if (obs_get_video_info(&video))
      wanted.id = video.adapter;
  }
  gs_enum_adapters(
      [](void* param, const char* adapter, std::uint32_t id) {
        auto* w = static_cast<Wanted*>(param);
        if (id != w->id)
          return true;
        *w->name = adapter ? adapter : "";
        return false;
      },
      &wanted);
  renderer.software = softwareAdapterName(type, renderer.name);
  return renderer;
}

}  // namespace host
