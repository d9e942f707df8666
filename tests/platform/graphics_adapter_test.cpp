// The adapter of a real Direct3D 11 device, asked of the device itself, is the one DXGI
// created it on (Windows tree; under Wine, wined3d's adapter).

#include "platform/graphics_adapter.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/utf16.h"

namespace {

template <class T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p)
      p->Release();
  }
};

TEST(GraphicsAdapter, ADeviceNamesTheAdapterItWasCreatedOn) {
  Com<IDXGIFactory1> factory;
  ASSERT_TRUE(
      SUCCEEDED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory.p))));
  Com<IDXGIAdapter1> adapter;
  ASSERT_TRUE(SUCCEEDED(factory.p->EnumAdapters1(0, &adapter.p))) << "no adapter";
  DXGI_ADAPTER_DESC1 desc{};
  ASSERT_TRUE(SUCCEEDED(adapter.p->GetDesc1(&desc)));

  Com<ID3D11Device> device;
  Com<ID3D11DeviceContext> context;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  const HRESULT created = D3D11CreateDevice(adapter.p, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels,
                                            2, D3D11_SDK_VERSION, &device.p, nullptr, &context.p);
  if (FAILED(created))
    GTEST_SKIP() << "no Direct3D 11 device here: " << std::hex << created;

  const auto found = platform::direct3d11Adapter(device.p);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, platform::fromWide(desc.Description));
  EXPECT_FALSE(found->name.empty());
  EXPECT_EQ(found->vendorId, desc.VendorId);
  EXPECT_EQ(found->deviceId, desc.DeviceId);
  EXPECT_EQ(found->softwareFlag, (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0);
}

TEST(GraphicsAdapter, NoDeviceNamesNoAdapter) {
  EXPECT_FALSE(platform::direct3d11Adapter(nullptr).has_value());
}

}  // namespace
