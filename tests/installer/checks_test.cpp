// "CheckInstall" and "CheckProfiles" called through a real installer session, on a machine of
// the test's own: its ProgramData, its recorded checksum and its profile list.

#include "installer/actions/checks.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "installer/restore/messages.h"
#include "tests/installer/support/action_calls.h"
#include "tests/installer/support/collections.h"
#include "tests/installer/support/installer_session.h"
#include "tests/installer/support/private_machine.h"
#include "tests/installer/support/wide_failure.h"
#include "tests/support/temp_dir.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using tvtest::message;
using tvtest::PrivateMachine;
using tvtest::TempDir;
using tvtest::utf8;

constexpr UINT kFailed = tvtest::kActionFailed;
// SHA-256 of the three bytes "abc", which the cases write as module content. A file holding "abd"
// therefore never matches this record.
constexpr wchar_t kAbcDigest[] =
    L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The same digest in capitals: a record in this form has to match the same file, so the comparison
// may not depend on letter case.
constexpr wchar_t kAbcDigestUpper[] =
    L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

// The calls made below (call, expectRefused), the collected errors and the installer session_ come
// from the base fixture; nothing is added here.
class ChecksTest : public tvtest::ActionCallTest {
 protected:
};

// What lies in the two module places and what the machine records.
struct ModuleCase {
  const char* name;
  // Without a value the file is not written, though its folder is still created.
  std::optional<std::string> plugin;  // ProgramData\obs-studio\plugins\tallyvane\tallyvane.dll
  std::optional<std::string> legacy;  // ...\tallyvane\bin\64bit\tallyvane.dll
  // No value leaves the registry value unset, which is a different case from L"", where an empty
  // value is written.
  std::optional<std::wstring> recorded;
  int refused;  // -1 passes; 0 or 1 names that module place as foreign
};

TEST_F(ChecksTest, CheckInstallAcceptsOnlyTheModuleFilesWhoseChecksumIsRecorded) {
  // With no record, a module found in either place is refused. The 65- and 63-character records
  // are the true digest with one character added at the end or dropped from the front, so
  // comparing only a prefix or a part would wrongly accept them.
  const ModuleCase cases[] = {
      {"nothing installed, nothing recorded", {}, {}, {}, -1},
      {"a leftover module on a fresh machine", "abc", {}, {}, 0},
      {"a leftover in bin\\64bit on a fresh machine", {}, "abc", {}, 1},
      {"the package's own files", "abc", "abc", kAbcDigest, -1},
      {"recorded in upper case", "abc", "abc", kAbcDigestUpper, -1},
      {"only the legacy copy, matching", {}, "abc", kAbcDigest, -1},
      {"a replaced module", "abd", "abc", kAbcDigest, 0},
      {"a replaced legacy copy", "abc", "abd", kAbcDigest, 1},
      {"a record of 65 characters", "abc", {}, std::wstring(kAbcDigest) + L"0", 0},
      {"a record of 63 characters", {}, "abc", std::wstring(kAbcDigest).substr(1), 1},
      {"an empty record", "abc", {}, L"", 0},
  };
  // Folder and machine are built anew for each case, so neither files nor a recorded checksum
  // carry over from the previous one.
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir programData;
    PrivateMachine machine(programData.path());
    ASSERT_TRUE(machine.ok());
    // The order matters: index 0 is the plugin folder and index 1 is bin\64bit, and both contents
    // and ModuleCase::refused use these indexes.
    const auto places = moduleLocations(programData.path());
    EXPECT_EQ(places[0], programData / "obs-studio" / "plugins" / "tallyvane" / "tallyvane.dll");
    EXPECT_EQ(places[1], programData / "obs-studio" / "plugins" / "tallyvane" / "bin" / "64bit" /
                             "tallyvane.dll");
    const std::optional<std::string> contents[] = {c.plugin, c.legacy};
    for (int i = 0; i < 2; ++i) {
      // Both folders exist in every case, so "nothing installed" means empty folders rather than
      // absent ones.
      fs::create_directories(places[i].parent_path());
      if (contents[i]) {
        tvtest::writeFile(places[i], *contents[i]);
      }
    }
    if (c.recorded) {
      ASSERT_TRUE(PrivateMachine::setString(kProductKey, kChecksumValue, *c.recorded));
    }

    // Passing cases follow refused ones in the table, so errors has to be empty again by the time
    // they run.
    if (c.refused < 0) {
      EXPECT_EQ(call("CheckInstall"), 0u);
      EXPECT_TRUE(errors.empty());
    } else {
      expectRefused("CheckInstall", text::kForeignModule, places[c.refused]);
    }
  }
}

TEST_F(ChecksTest, CheckInstallRefusesAModuleWithASecondLink) {
  TempDir programData;
  PrivateMachine machine(programData.path());
  ASSERT_TRUE(machine.ok());
  const fs::path module = moduleLocations(programData.path())[0];
  fs::create_directories(module.parent_path());
  tvtest::writeFile(module, "abc");
  // The new name lies in the same temporary folder because a hard link cannot cross volumes. The
  // module file then has two names for one content.
  ASSERT_TRUE(::CreateHardLinkW((programData / "elsewhere.dll").c_str(), module.c_str(), nullptr));
  // The recorded checksum matches the file, so the refusal can only come from the second link, and
  // the expected text is kNotPlainFile rather than kForeignModule.
  ASSERT_TRUE(PrivateMachine::setString(kProductKey, kChecksumValue, kAbcDigest));
  expectRefused("CheckInstall", text::kNotPlainFile, module);
}

// A Windows profile of the test machine: its key under ProfileList and its folder.
struct Profile {
  std::wstring sid;
  std::wstring image;  // ProfileImagePath; empty: none
  // REG_EXPAND_SZ is for an image path that holds a %variable%.
  DWORD type = REG_SZ;
};

// Profiles that never stop an uninstall, on a machine whose uninstalling user is `own`.
std::vector<Profile> quietProfiles(const fs::path& profiles, const std::wstring& own) {
  // The test puts connected.json into own, system and bad-sid, so passing over these three has to
  // rest on their SIDs and not on what their folders hold.
  return {
      {own, (profiles / "own").native()},             // connected, but restored by RestoreScenes
      {L"S-1-5-18", (profiles / "system").native()},  // a service account, connected
      {L"S-1-5-21-1-2-3-1001", L""},                  // no ProfileImagePath
      {L"S-1-5-21-1-2-3-1002", (profiles / "no-obs").native()},  // no collection folder
      {L"S-1-5-21-1-2-3-x", (profiles / "bad-sid").native()},    // no valid SID, connected
      {L"S-1-12-1-5-6-7-8", (profiles / "clean").native()},      // a collection without outputs
  };
}

// copy_file throws when the target already exists, so callers must not place the same name twice
// in one profile.
void placeCollection(const fs::path& image, const fs::path& fixture, const fs::path& name) {
  const fs::path folder = image / "AppData" / "Roaming" / "obs-studio" / "basic" / "scenes";
  fs::create_directories(folder);
  fs::copy_file(fixture, folder / name);
}

TEST_F(ChecksTest, CheckProfilesStopsAtAnotherProfileThatStillHoldsOutputSources) {
  const std::wstring own = L"S-1-5-21-0-0-0-1000";
  const fs::path connected = tvtest::collectionFixtures() / "connected.json";
  struct Case {
    const char* name;
    Profile profile;
    fs::path fixture;  // placed as its collection; empty: none
    const char* text;  // nullptr: passes
    bool namesFolder;  // the message names the collection folder, else the file
  };
  // This folder outlives the loop and is shared by all cases, unlike programData and the machine.
  // The variable set next points to it, so that %TV_TEST_PROFILES%\cloud expands to a real folder.
  TempDir profiles;
  ::SetEnvironmentVariableW(L"TV_TEST_PROFILES", profiles.path().c_str());
  const Case cases[] = {
      {"only quiet profiles", {}, {}, nullptr, false},
      {"a local account",
       {L"S-1-5-21-1-2-3-1003", (profiles / "local").native()},
       connected,
       text::kOtherProfile,
       true},
      {"a cloud account with an expandable path",
       {L"S-1-12-1-5-6-7-9", L"%TV_TEST_PROFILES%\\cloud", REG_EXPAND_SZ},
       connected,
       text::kOtherProfile,
       true},
      {"a collection that cannot be restored",
       {L"S-1-5-21-1-2-3-1004", (profiles / "refused").native()},
       tvtest::collectionFixtures() / "refused-widget-deleted.json",
       text::kAmbiguous,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir programData;
    PrivateMachine machine(programData.path());
    ASSERT_TRUE(machine.ok());
    std::vector<Profile> all = quietProfiles(profiles.path(), own);
    // An empty SID marks the case that has the quiet profiles alone.
    if (!c.profile.sid.empty())
      all.push_back(c.profile);
    for (const Profile& p : all) {
      const std::wstring key = std::wstring(kProfileListKey) + L"\\" + p.sid;
      ASSERT_TRUE(PrivateMachine::createKey(key));
      // An empty image leaves the profile's key without the ProfileImagePath value, as for
      // S-1-5-21-1-2-3-1001.
      if (!p.image.empty()) {
        ASSERT_TRUE(PrivateMachine::setString(key, L"ProfileImagePath", p.image, p.type));
      }
    }
    // The quiet folders are filled in the first pass only; "own" serves as the sign that this is
    // done, since a second copy would throw.
    if (!fs::exists(profiles / "own")) {
      placeCollection(profiles / "own", connected, u8"Стрим.json");
      placeCollection(profiles / "system", connected, u8"Стрим.json");
      placeCollection(profiles / "bad-sid", connected, u8"Стрим.json");
      placeCollection(profiles / "clean", tvtest::handmade("no-output.json"), u8"Чистая.json");
      fs::create_directories(profiles / "no-obs" / "AppData" / "Roaming");
    }
    // The last path component is enough to find the folder without expanding anything:
    // %TV_TEST_PROFILES%\cloud gives "cloud", hence profiles\cloud.
    const fs::path image =
        profiles / (c.profile.sid.empty() ? "" : fs::path(c.profile.image).filename());
    if (!c.fixture.empty() && !fs::exists(image))
      placeCollection(image, c.fixture, u8"Коллекция.json");

    // The uninstalling user's SID arrives in any case.
    ASSERT_TRUE(session_.setProperty(L"CustomActionData", L"s-1-5-21-0-0-0-1000"));
    if (!c.text) {
      EXPECT_EQ(call("CheckProfiles"), 0u);
      EXPECT_TRUE(errors.empty());
    } else {
      // A profile that still has outputs is reported by its scenes folder, a collection that
      // cannot be restored by its own file.
      const fs::path folder = image / "AppData" / "Roaming" / "obs-studio" / "basic" / "scenes";
      expectRefused("CheckProfiles", c.text, c.namesFolder ? folder : folder / u8"Коллекция.json");
    }
  }
}

TEST_F(ChecksTest, CheckProfilesNeedsTheUninstallingUsersSid) {
  TempDir programData;
  PrivateMachine machine(programData.path());
  ASSERT_TRUE(machine.ok());
  // The list exists but is empty, so the refusals below are due to the SID and not to a missing
  // list.
  ASSERT_TRUE(PrivateMachine::createKey(kProfileListKey));
  ASSERT_TRUE(session_.setProperty(L"CustomActionData", L""));
  expectRefused("CheckProfiles", text::kNoProfileSid);
  // An overlong value of 256 characters gets the same answer as an empty one.
  ASSERT_TRUE(session_.setProperty(L"CustomActionData", std::wstring(256, L'S')));
  expectRefused("CheckProfiles", text::kNoProfileSid);
  // On the same machine a well-formed SID passes, as the empty list holds no other profile to stop
  // at.
  ASSERT_TRUE(session_.setProperty(L"CustomActionData", L"S-1-5-21-0-0-0-1000"));
  EXPECT_EQ(call("CheckProfiles"), 0u);
}

// The SID is valid here, but kProfileListKey is never created: a missing list is refused, whereas
// an empty one passes in the test above.
TEST_F(ChecksTest, CheckProfilesNeedsTheProfileList) {
  TempDir programData;
  PrivateMachine machine(programData.path());
  ASSERT_TRUE(machine.ok());
  ASSERT_TRUE(session_.setProperty(L"CustomActionData", L"S-1-5-21-0-0-0-1000"));
  expectRefused("CheckProfiles", text::kProfilesUnavailable);
}

}  // namespace
}  // namespace actions
