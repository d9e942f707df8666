// The benchmarks' variant of the module: the module as it ships, except that its links capture
// with the full read-back that the alpha tiles replaced (host/capture/link.h), so that
// scripts/bench-obs.sh can compare both methods in the real OBS Studio. Built only in trees
// with the benchmarks, never installed by scripts/install-plugin.sh's own build. The method is
// set while the library loads, before OBS calls into it.

#include "host/capture/link.h"

namespace {

const bool fullReadBack = [] {
  host::setDefaultCaptureMethod(host::CaptureMethod::FullReadBack);
  return true;
}();

}  // namespace
