/*
 * Names the adapter in use and decides from its facts whether it is a software one. On Direct3D 11
 * the device itself is asked first; libobs's enumeration serves when that fails, and on other
 * devices.
 */
#include "host/obs/renderer.h"

#include <obs.h>

#include "platform/graphics_adapter.h"

namespace host {

bool softwareAdapter(int deviceType, const AdapterFacts& facts) {
  if (deviceType == GS_DEVICE_OPENGL)
    return facts.name == "/Software";
  // One sign is enough: the flag, the pair of PCI ids together, or the name anywhere in the
  // description.
  if (deviceType == GS_DEVICE_DIRECT3D_11)
    return facts.softwareFlag ||
           (facts.vendorId == kWarpVendorId && facts.deviceId == kWarpDeviceId) ||
           facts.name.find("Microsoft Basic Render Driver") != std::string_view::npos;
  return false;
}

namespace {

// The name libobs's enumeration gives the adapter numbered `id`; "" when it lists none.
std::string enumeratedAdapterName(std::uint32_t id) {
  struct Wanted {
    std::uint32_t id;
    std::string name;
  } wanted{id, {}};
  // The callback has no captures, as a C function pointer requires; the wanted id and the result
  // travel through `param`. Returning false ends the enumeration.
  gs_enum_adapters(
      [](void* param, const char* adapter, std::uint32_t index) {
        auto* w = static_cast<Wanted*>(param);
        if (index != w->id)
          return true;
        w->name = adapter ? adapter : "";
        return false;
      },
      &wanted);
  return wanted.name;
}

}  // namespace

Renderer currentRenderer() {
  Renderer renderer;
  const int type = gs_get_device_type();
  if (type == GS_DEVICE_DIRECT3D_11) {
    if (auto adapter = platform::direct3d11Adapter(gs_get_device_obj())) {
      renderer.name = adapter->name;
      renderer.software = softwareAdapter(
          type, {adapter->name, adapter->vendorId, adapter->deviceId, adapter->softwareFlag});
      return renderer;
    }
    // Without video information the first adapter, number 0, is assumed.
    obs_video_info video{};
    renderer.name = enumeratedAdapterName(obs_get_video_info(&video) ? video.adapter : 0);
  } else {
    renderer.name = enumeratedAdapterName(0);
  }
  // Only the name is known here; the ids stay 0 and the flag false, so the name alone decides.
  renderer.software = softwareAdapter(type, {renderer.name});
  return renderer;
}

}  // namespace host
