// The collection folder of the test user's own profile: Roaming\obs-studio\basic\scenes of the
// Wine prefix's user, which the restore finds from the access token (no override reaches it).
// The test owns Roaming\obs-studio while it runs: it must not exist beforehand, unless a
// crashed run of these tests left it (then it carries the marker file), and it is removed at
// the end.

#pragma once

#include <windows.h>
// clang-format off
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "tests/installer/support/collections.h"

namespace tvtest {

class RoamingScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    PWSTR path = nullptr;
    ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path), S_OK);
    roaming_ = path;
    ::CoTaskMemFree(path);
    const std::filesystem::path obs = roaming_ / "obs-studio";
    std::error_code error;
    if (std::filesystem::exists(obs / kMarker))
      std::filesystem::remove_all(obs, error);
    ASSERT_FALSE(std::filesystem::exists(obs))
        << displayPath(obs) << " exists and is not the tests': remove it to run these tests";
    std::filesystem::create_directories(folder());
    writeFile(obs / kMarker, "");
    owned_ = true;
  }
  void TearDown() override {
    std::error_code error;
    if (owned_)
      std::filesystem::remove_all(roaming_ / "obs-studio", error);
  }

  const std::filesystem::path& roaming() const { return roaming_; }
  std::filesystem::path folder() const { return roaming_ / "obs-studio" / "basic" / "scenes"; }

 private:
  static std::string displayPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
  }
  static constexpr char kMarker[] = "tallyvane-tests-own-this";
  std::filesystem::path roaming_;
  bool owned_ = false;
};

}  // namespace tvtest
