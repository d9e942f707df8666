// SHA-256 of a file through CNG, against the standard's own test vectors.

#include "installer/actions/checksum.h"

#include <gtest/gtest.h>

#include "installer/actions/win_files.h"
#include "tests/installer/support/collections.h"
#include "tests/support/temp_dir.h"

namespace actions {
namespace {

TEST(Sha256Hex, GivesTheStandardDigestsInLowerCase) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 1 000 000 bytes: many blocks of 64 KiB and a short last one.
      {std::string(1000000, 'a'),
       L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  tvtest::TempDir dir;
  for (const auto& [bytes, digest] : cases) {
    SCOPED_TRACE(bytes.size());
    tvtest::writeFile(dir / "module.dll", bytes);
    const Handle file = openExistingFile(dir / "module.dll", false);
    EXPECT_EQ(sha256Hex(file.get()), digest);
  }
}

}  // namespace
}  // namespace actions
