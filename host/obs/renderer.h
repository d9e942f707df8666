// Whether OBS draws on a software renderer (Mesa's llvmpipe through EGL, Windows's WARP): there
// the "GPU" is the CPU, and work moved onto it costs what it would cost the caller.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// What is known of the adapter a device renders with. On OpenGL only the name (libobs names an
// EGL display without a DRM render node "/Software"); on Direct3D 11 what DXGI says of the
// device's own adapter: its description, PCI ids and software flag.
struct AdapterFacts {
  std::string_view name;
  std::uint32_t vendorId = 0;
  std::uint32_t deviceId = 0;
  bool softwareFlag = false;
};

// Direct3D's software adapter, WARP ("Microsoft Basic Render Driver").
inline constexpr std::uint32_t kWarpVendorId = 0x1414;
inline constexpr std::uint32_t kWarpDeviceId = 0x8c;

// Whether the adapter described by `facts`, on a device of `deviceType` (GS_DEVICE_OPENGL or
// GS_DEVICE_DIRECT3D_11), renders in software.
bool softwareAdapter(int deviceType, const AdapterFacts& facts);

// The name of the adapter OBS renders with and whether it renders in software. On OpenGL the
// display's device as libobs enumerates it; on Direct3D 11 the adapter of OBS's device itself,
// which libobs's enumeration may leave out (it skips WARP). Inside the graphics context. An
// adapter that cannot be named counts as hardware.
struct Renderer {
  std::string name;  // "" when not found
  bool software = false;
};
Renderer currentRenderer();

}  // namespace host
