/*
 * Checks two filesystem helpers against real folders: the free-space query and the replacing move.
 * Most cases build files in a temporary folder, call the helper, then read the folder back, so the
 * result on disk is tested as well as the return value. The two helpers report failure
 * differently: the space query throws std::system_error, while the move returns a value that tests
 * true on failure.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "tests/support/clip_files.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tvtest::readBytes;
using tvtest::TempDir;
using tvtest::writeText;

std::vector<std::uint8_t> bytesOf(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(AvailableSpace, MeasuresTheVolumeOfTheFolder) {
  TV_REQUIRE_MOUNT(small, "small");  // a 64 MiB tmpfs
  const std::uint64_t space = platform::availableSpace(small);
  EXPECT_LE(space, 64u << 20);
  // The lower bound allows up to 4 MiB of the volume to be in use already.
  EXPECT_GT(space, 60u << 20);

  TempDir dir(small);
  writeText(dir / "filler", std::string(8u << 20, 'x'));
  EXPECT_LE(platform::availableSpace(dir.path()), space - (8u << 20));
}

TEST(AvailableSpace, FailsForAMissingFolder) {
  TempDir dir;
  EXPECT_GT(platform::availableSpace(dir.path()), 0u);
  EXPECT_THROW(platform::availableSpace(dir / "missing" / "deeper"), std::system_error);
}

TEST(ReplaceFile, OverwritesTheTargetInOneStep) {
  TempDir dir;
  writeText(dir / "target", "old content");
  writeText(dir / "source", "new");
  EXPECT_FALSE(platform::replaceFile(dir / "source", dir / "target"));
  EXPECT_EQ(readBytes(dir / "target"), bytesOf("new"));
  EXPECT_FALSE(fs::exists(dir / "source"));

  writeText(dir / "second", "fresh");  // no target yet
  EXPECT_FALSE(platform::replaceFile(dir / "second", dir / "created"));
  EXPECT_EQ(readBytes(dir / "created"), bytesOf("fresh"));
}

TEST(ReplaceFile, ReportsFailureAndKeepsBothSides) {
  TempDir dir;
  writeText(dir / "target", "kept");
  EXPECT_TRUE(platform::replaceFile(dir / "missing", dir / "target"));
  EXPECT_EQ(readBytes(dir / "target"), bytesOf("kept"));

  fs::create_directory(dir / "folder");
  writeText(dir / "folder" / "inside", "x");
  writeText(dir / "source", "data");
  // A folder cannot be replaced by a file, so the source must survive the refused move.
  EXPECT_TRUE(platform::replaceFile(dir / "source", dir / "folder"));
  EXPECT_EQ(readBytes(dir / "source"), bytesOf("data"));
  EXPECT_TRUE(fs::exists(dir / "folder" / "inside"));
}

}  // namespace
