// The benchmarks' variants of the module: the module as it ships, except that its links capture
// with the one method TALLYVANE_FORCED_METHOD names (a CaptureMethod, host/capture/link.h)
// whatever the renderer, so that scripts/bench-obs.sh can compare both methods in the real OBS
// Studio on any machine. Built only in trees with the benchmarks, never installed. The method
// is set while the library loads, before OBS calls into it.

#include "host/capture/link.h"

namespace {

const bool forced = [] {
  host::setDefaultCaptureMethod(host::CaptureMethod::TALLYVANE_FORCED_METHOD);
  return true;
}();

}  // namespace
