#include "platform/graphics_adapter.h"

namespace platform {

// No Direct3D off Windows.
std::optional<GraphicsAdapter> direct3d11Adapter(void*) {
  return std::nullopt;
}

}  // namespace platform
