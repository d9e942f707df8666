// Small file systems that the test fixture mounts for faults that only a real volume can
// make: "small" is a 64 MiB tmpfs (less free space than the cache's floor), "tight" a
// 160 MiB tmpfs (above the floor until a test fills it). Tests that use them run one at a time.
// Without root the fixture mounts nothing and such tests are skipped.

#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tvtest {

inline std::optional<std::filesystem::path> testMount(const char* name) {
  const char* root = std::getenv("TV_TEST_MOUNTS");
  if (root == nullptr)
    return std::nullopt;
  const std::filesystem::path mount = std::filesystem::path(root) / name;
  std::error_code error;
  if (!std::filesystem::exists(mount / ".mounted", error))
    return std::nullopt;
  return mount;
}

}  // namespace tvtest

#define TV_REQUIRE_MOUNT(var, name)                                     \
  const auto var##_mount = ::tvtest::testMount(name);                   \
  if (!var##_mount)                                                     \
    GTEST_SKIP() << "the test file systems are not mounted (not root)"; \
  const std::filesystem::path var = *var##_mount
