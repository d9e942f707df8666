// One captured picture or audio block on its way from a capture thread to the runtime thread.

#pragma once

#include <cstdint>
#include <string>

#include "queue/queue.h"

namespace host {

struct Captured {
  std::string source;        // the link's id: the browser source's UUID
  std::uint64_t serial = 0;  // the link's serial: tells records of an earlier link apart
  std::int64_t time = 0;     // µs on the runtime clock
  bool audio = false;
  vane::Frame frame;      // pictures only
  vane::Audio audioData;  // audio only

  // What the record holds in memory, as the pending budget counts it: the allocated sizes of
  // its buffers plus a fixed allowance for the record itself.
  std::uint64_t budgetBytes() const {
    return frame.data.capacity() + audioData.samples.capacity() * sizeof(float) + 180;
  }
};

// The pending queue's budget: records beyond it are dropped.
inline constexpr std::uint64_t kPendingBudgetBytes = 134217728;  // 128 MiB

}  // namespace host
