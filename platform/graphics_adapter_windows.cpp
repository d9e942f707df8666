/*
 * Finds the adapter behind a Direct3D 11 device by stepping from the device to its DXGI interface,
 * its adapter and that adapter's description, returning empty at the first step that fails.
 */
#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include "platform/graphics_adapter.h"
#include "platform/utf16.h"

namespace platform {

std::optional<GraphicsAdapter> direct3d11Adapter(void* device) {
  using Microsoft::WRL::ComPtr;
  if (!device)
    return std::nullopt;
  ComPtr<IDXGIDevice> dxgiDevice;
  if (FAILED(static_cast<ID3D11Device*>(device)->QueryInterface(IID_PPV_ARGS(&dxgiDevice))))
    return std::nullopt;
  ComPtr<IDXGIAdapter> adapter;
  if (FAILED(dxgiDevice->GetAdapter(&adapter)))
    return std::nullopt;
  // Every adapter a Direct3D 11 device runs on speaks DXGI 1.1, which has the software flag.
  ComPtr<IDXGIAdapter1> adapter1;
  DXGI_ADAPTER_DESC1 desc{};
  // The || stops when As() fails, so GetDesc1 is not called through a null adapter1.
  if (FAILED(adapter.As(&adapter1)) || FAILED(adapter1->GetDesc1(&desc)))
    return std::nullopt;
  return GraphicsAdapter{fromWide(desc.Description), desc.VendorId, desc.DeviceId,
                         (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0};
}

}  // namespace platform
