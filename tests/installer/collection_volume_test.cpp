// Working copies that do not fit on the volume: the write fails and every file stays as it was.

#include <gtest/gtest.h>

#include <fstream>

#include "installer/restore/collection_restore.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/collections.h"
#include "tests/support/mounts.h"
#include "tests/support/temp_dir.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using tvtest::expectFailure;
using tvtest::folderState;
using tvtest::TempDir;

// A collection of about 1 MiB: the two-scenes document with a long caption.
std::string largeCollection() {
  Json document = tvtest::loadFixture("two-scenes-and-group.json");
  for (Json& source : document["sources"]) {
    if (source["id"] == "text_gdiplus")
      source["settings"]["text"] = std::string(1u << 20, 'x');
  }
  return collectionText(document);
}

// Writes into `path` until the volume is full.
void fillVolume(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string chunk(1u << 20, 'f');
  while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && out.flush()) {
  }
}

TEST(CommitPlans, AWorkingCopyThatDoesNotFitLeavesEveryFileAsItWas) {
  TV_REQUIRE_MOUNT(tight, "tight");  // 160 MiB
  const std::string text = largeCollection();
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("plan " + std::to_string(k));
    TempDir dir(tight);
    const fs::path folder = dir / "scenes";
    fs::create_directory(folder);
    for (const char* name : {"a.json", "b.json", "c.json"})
      tvtest::writeFile(folder / name, text);
    const tvtest::FolderState before = folderState(folder);
    std::vector<CollectionPlan> plans;
    scanCollectionFolder(folder, false, plans);
    ASSERT_EQ(plans.size(), 3u);

    // Room for the working copies before plan k and half of plan k's.
    std::uintmax_t room = plans[k].newText.size() / 2;
    for (std::size_t j = 0; j < k; ++j)
      room += plans[j].newText.size() + 65536;
    fillVolume(dir / "filler");
    fs::resize_file(dir / "filler", fs::file_size(dir / "filler") - room);

    expectFailure([&] { commitPlans(plans); }, text::kWriteWorkingCopy, plans[k].path);
    EXPECT_EQ(folderState(folder), before);
  }
}

}  // namespace
}  // namespace actions
