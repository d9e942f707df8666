// Shared owners of OBS objects whose last copy releases the OBS reference exactly once.
// (obs.hpp's OBSRef types own one reference per copy; a Link shares one between threads.)

#pragma once

#include <obs.h>

#include <memory>

namespace host {

using SourceRef = std::shared_ptr<obs_source_t>;

// Takes over one counted reference (from obs_source_get_ref, obs_get_source_by_uuid, ...).
inline SourceRef adoptSource(obs_source_t* counted) {
  return SourceRef(counted, [](obs_source_t* source) { obs_source_release(source); });
}

// Adds a reference of its own to `source` (null stays null).
inline SourceRef shareSource(obs_source_t* source) {
  return source ? adoptSource(obs_source_get_ref(source)) : SourceRef();
}

}  // namespace host
