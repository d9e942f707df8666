// Clips made as recording makes them, for tests that drive the cache operations directly, and
// the check of the short English failure texts those operations throw.

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "queue/queue_impl.h"

namespace tvtest {

// A clip with its id, source and path in the queue's folder, before its file is created.
inline std::shared_ptr<vane::Clip> newClip(vane::Queue::Impl& impl, std::uint64_t id,
                                           const std::string& source = "widget") {
  auto clip = std::make_shared<vane::Clip>();
  clip->id = id;
  clip->source = source;
  clip->path = impl.cache.folder / vane::clipFileName(id);
  return clip;
}

// Expects `fn` to throw std::runtime_error with exactly this text.
template <typename Fn>
void expectThrowText(Fn fn, const std::string& text) {
  try {
    fn();
    ADD_FAILURE() << "no exception, expected \"" << text << "\"";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

}  // namespace tvtest
