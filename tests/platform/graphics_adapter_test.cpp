// The adapter of a real Direct3D 11 device, asked of the device itself, is the one DXGI
// created it on (Windows tree; under Wine, wined3d's adapter).

#include "platform/graphics_adapter.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

#include "platform/utf16.h"

namespace {

using Microsoft::WRL::ComPtr;

TEST(GraphicsAdapter, ADeviceNamesTheAdapterItWasCreatedOn) {
  ComPtr<IDXGIFactory1> factory;
  ASSERT_TRUE(SUCCEEDED(CreateDXGIFactory1(IID_PPV_ARGS(&factory))));
  ComPtr<IDXGIAdapter1> adapter;
  // Index 0 always exists when there is any adapter. Its description is read from DXGI before the
  // device exists, so the expected values do not come from the function under test.
  ASSERT_TRUE(SUCCEEDED(factory->EnumAdapters1(0, &adapter))) << "no adapter";
  DXGI_ADAPTER_DESC1 desc{};
  ASSERT_TRUE(SUCCEEDED(adapter->GetDesc1(&desc)));

  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  // With an adapter given, the driver type must be D3D_DRIVER_TYPE_UNKNOWN; a hardware type would
  // make the call fail with E_INVALIDARG.
  const HRESULT created =
      D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 2,
                        D3D11_SDK_VERSION, &device, nullptr, &context);
  // A machine without a usable driver says nothing about the lookup, so the test is skipped, not
  // failed.
  if (FAILED(created))
    GTEST_SKIP() << "no Direct3D 11 device here: " << std::hex << created;

  const auto found = platform::direct3d11Adapter(device.Get());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, platform::fromWide(desc.Description));
  EXPECT_FALSE(found->name.empty());
  EXPECT_EQ(found->vendorId, desc.VendorId);
  EXPECT_EQ(found->deviceId, desc.DeviceId);
  // Flags is a bit mask, so the one bit is taken out before it is compared with the bool.
  EXPECT_EQ(found->softwareFlag, (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0);
}

// A null device is valid input and gives an empty optional.
TEST(GraphicsAdapter, NoDeviceNamesNoAdapter) {
  EXPECT_FALSE(platform::direct3d11Adapter(nullptr).has_value());
}

}  // namespace
