// Whether OBS draws on a software renderer (Mesa's llvmpipe through EGL, Windows's WARP): there
// the "GPU" is the CPU, and work moved onto it costs what it would cost the caller.

#pragma once

#include <string>
#include <string_view>

namespace host {

// Whether the adapter named `name` by gs_enum_adapters on a device of `deviceType`
// (GS_DEVICE_OPENGL or GS_DEVICE_DIRECT3D_11) renders in software. libobs names an EGL display
// without a DRM render node "/Software"; Direct3D's software adapter is the Microsoft Basic
// Render Driver.
bool softwareAdapterName(int deviceType, std::string_view name);

// The name of the adapter OBS renders with (the display's device on OpenGL, the adapter of the
// video settings on Direct3D 11), and whether it renders in software. Inside the graphics
// context. An adapter that cannot be named counts as hardware.
struct Renderer {
  std::string name;  // "" when not found
  bool software = false;
};
Renderer currentRenderer();

}  // namespace host
