// The graphics adapter behind a Direct3D 11 device, as DXGI describes it. libobs names
// Direct3D adapters only through its own enumeration, which leaves out the software adapter
// (WARP) while still rendering with it; the device itself always knows its adapter.

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct GraphicsAdapter {
  std::string name;  // DXGI's description, UTF-8
  std::uint32_t vendorId = 0;
  std::uint32_t deviceId = 0;
  bool softwareFlag = false;  // DXGI_ADAPTER_FLAG_SOFTWARE
};

// The adapter of `device`, an ID3D11Device*. Empty when the device cannot say, and always
// off Windows.
std::optional<GraphicsAdapter> direct3d11Adapter(void* device);

}  // namespace platform
