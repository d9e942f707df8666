// Capture of the connected widgets' pictures, once per video frame on OBS's graphics thread.

#pragma once

#include <cstdint>

namespace host {

// OBS's main render callback: captures every running link of the open session.
void onMainRender(void* data, std::uint32_t width, std::uint32_t height);

}  // namespace host
