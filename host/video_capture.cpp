#include "host/video_capture.h"

#include "host/session.h"

namespace host {

void onMainRender(void*, std::uint32_t, std::uint32_t) {
  const auto run = currentRun();
  if (!run)
    return;
  // The session has no capture links yet: connecting widgets and capturing them is not built.
}

}  // namespace host
