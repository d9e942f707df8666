#include <d3d11.h>
#include <dxgi1_2.h>

#include "platform/graphics_adapter.h"
#include "platform/utf16.h"

namespace platform {

namespace {

// Releases a COM interface once.
template <class T>
struct ComOwner {
  T* p = nullptr;
  ~ComOwner() {
    if (p)
      p->Release();
  }
};

}  // namespace

std::optional<GraphicsAdapter> direct3d11Adapter(void* device) {
  if (!device)
    return std::nullopt;
  auto* d3d = static_cast<ID3D11Device*>(device);
  ComOwner<IDXGIDevice> dxgiDevice;
  if (FAILED(d3d->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgiDevice.p))))
    return std::nullopt;
  ComOwner<IDXGIAdapter> adapter;
  if (FAILED(dxgiDevice.p->GetAdapter(&adapter.p)))
    return std::nullopt;

  GraphicsAdapter result;
  ComOwner<IDXGIAdapter1> adapter1;
  if (SUCCEEDED(adapter.p->QueryInterface(__uuidof(IDXGIAdapter1),
                                          reinterpret_cast<void**>(&adapter1.p)))) {
    DXGI_ADAPTER_DESC1 desc{};
    if (FAILED(adapter1.p->GetDesc1(&desc)))
      return std::nullopt;
    result.name = fromWide(desc.Description);
    result.vendorId = desc.VendorId;
    result.deviceId = desc.DeviceId;
    result.softwareFlag = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    return result;
  }
  DXGI_ADAPTER_DESC desc{};
  if (FAILED(adapter.p->GetDesc(&desc)))
    return std::nullopt;
  result.name = fromWide(desc.Description);
  result.vendorId = desc.VendorId;
  result.deviceId = desc.DeviceId;
  return result;
}

}  // namespace platform
