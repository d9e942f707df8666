// OBS Studio found running by its executable's name, in any case.

#include "installer/actions/obs_processes.h"

#include <gtest/gtest.h>

#include "installer/restore/messages.h"
#include "tests/installer/support/named_process.h"
#include "tests/installer/support/wide_failure.h"

namespace actions {
namespace {

TEST(EnsureObsStopped, PassesWithoutAnOBSProcess) {
  EXPECT_NO_THROW(ensureObsStopped());
}

TEST(EnsureObsStopped, StopsForEachOfOBSsNamesInAnyCaseOnly) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"obs64.exe", true},  {L"OBS64.EXE", true},       {L"Obs32.exe", true},   {L"obs.exe", true},
      {L"obs64.com", false}, {L"obs-studio.exe", false}, {L"xobs64.exe", false},
  };
  for (const auto& [name, blocks] : cases) {
    SCOPED_TRACE(tvtest::utf8(name));
    const tvtest::NamedProcess process(name);
    ASSERT_TRUE(process.running());
    if (blocks)
      tvtest::expectWideFailure([] { ensureObsStopped(); }, text::kCloseObs);
    else
      EXPECT_NO_THROW(ensureObsStopped());
  }
  EXPECT_NO_THROW(ensureObsStopped());
}

TEST(IsObsProcessName, ComparesWholeNamesWithoutRegardToCase) {
  EXPECT_TRUE(isObsProcessName(L"oBs64.ExE"));
  EXPECT_TRUE(isObsProcessName(L"OBS.EXE"));
  EXPECT_FALSE(isObsProcessName(L"obs64.exe "));
  EXPECT_FALSE(isObsProcessName(L"obs64"));
  EXPECT_FALSE(isObsProcessName(L""));
}

}  // namespace
}  // namespace actions
