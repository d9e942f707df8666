/*
 * Checks that a file lock excludes other processes as well as a second lock in the same one, and
 * that the data folder follows the user's environment. The lock tests start a helper program that
 * either tries the lock and reports through its exit code, or holds it until killed. A ready file
 * tells the test when the helper has the lock. The data folder test changes environment variables
 * of the whole process outside Windows, and puts them back at its end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "testhost/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::FileLock;
using tvtest::ChildProcess;
using tvtest::TempDir;

#ifdef _WIN32
// ctest starts the program under Wine with the host's path of the holder: Z: is the host root.
const std::string kHolder = std::string("Z:") + TALLYVANE_LOCK_HOLDER;
#else
const std::string kHolder = TALLYVANE_LOCK_HOLDER;
#endif

// Gives the path as UTF-8 bytes for the command line; the holder turns them back with u8path.
std::string text(const fs::path& path) {
  const std::u8string utf8 = path.u8string();
  return {utf8.begin(), utf8.end()};
}

// Polls up to 300 times with 50 ms between, about 15 seconds, so a holder that never gets the lock
// fails the test instead of hanging it.
bool waitFor(const fs::path& file) {
  for (int i = 0; i < 300; ++i) {
    if (fs::exists(file))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(FileLock, IsExclusiveBetweenProcessesAndEndsWithTheProcess) {
  TempDir dir;
  const fs::path lockPath = dir / "session.lock";
  ChildProcess holder(kHolder, {text(lockPath), "hold"});
  ASSERT_TRUE(holder.started());
  // The holder creates this file after it has taken the lock. Without the wait, `second` could
  // take the lock first.
  ASSERT_TRUE(waitFor(dir / "session.lock.ready"));

  FileLock second(lockPath);
  EXPECT_EQ(second.status(), FileLock::Status::InUse);
  EXPECT_FALSE(second.held());
  ChildProcess third(kHolder, {text(lockPath), "try"});
  // The helper exits with 3 when the lock is in use; 4 would mean another failure.
  EXPECT_EQ(third.wait(), 3);

  // A killed holder leaves its file behind, and the file does not block.
  holder.kill();
  // What counts is the lock, not the file: the file is still there, and the next FileLock takes it
  // all the same.
  EXPECT_TRUE(fs::exists(lockPath));
  FileLock after(lockPath);
  EXPECT_EQ(after.status(), FileLock::Status::Held);

  // While this process holds it, another process is refused; once released, it gets it.
  ChildProcess refused(kHolder, {text(lockPath), "try"});
  EXPECT_EQ(refused.wait(), 3);
  after.release();
  EXPECT_EQ(after.status(), FileLock::Status::Unlocked);
  ChildProcess taker(kHolder, {text(lockPath), "try"});
  EXPECT_EQ(taker.wait(), 0);
}

TEST(FileLock, ReportsFailureAndMovesOwnership) {
  TempDir dir;
  // The missing folder is not created for the lock. The status is Failed, not InUse, and `error`
  // holds the cause.
  FileLock missing(dir / "no-such-folder" / "session.lock");
  EXPECT_EQ(missing.status(), FileLock::Status::Failed);
  EXPECT_TRUE(missing.error());

  FileLock first(dir / "session.lock");
  ASSERT_TRUE(first.held());
  FileLock moved(std::move(first));
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(first.status(), FileLock::Status::Unlocked);  // NOLINT: moved-from is defined
  // A second lock on the same path is refused within one process too, which also shows that the
  // move did not drop the lock.
  EXPECT_EQ(FileLock(dir / "session.lock").status(), FileLock::Status::InUse);
  // Assigning an empty lock releases the one held before, so the next line can take it.
  moved = FileLock();
  EXPECT_EQ(FileLock(dir / "session.lock").status(), FileLock::Status::Held);
}

TEST(DataFolder, IsTallyvaneInTheUsersLocalDataFolder) {
  const fs::path folder = platform::dataFolder();
  EXPECT_EQ(folder.filename(), "Tallyvane");
  EXPECT_TRUE(folder.is_absolute());
#ifdef _WIN32
  // SHGetKnownFolderPath(FOLDERID_LocalAppData): ...\AppData\Local under Wine as on Windows.
  EXPECT_EQ(folder.parent_path().filename(), "Local");
#else
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // The values are copied because a later setenv or unsetenv may invalidate the pointers from
  // getenv. After this the pointers serve only to tell whether a variable was set.
  const std::string savedXdg = xdg ? xdg : "";
  const std::string savedHome = home ? home : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(platform::dataFolder(), fs::path("/srv/data/Tallyvane"));
  setenv("XDG_DATA_HOME", "relative/not/used", 1);  // only an absolute path counts
  setenv("HOME", "/home/streamer", 1);
  EXPECT_EQ(platform::dataFolder(), fs::path("/home/streamer/.local/share/Tallyvane"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  EXPECT_THROW(
      {
        try {
          // With neither variable set there is no folder to give. The inner handler checks the
          // text and throws again, so that EXPECT_THROW can check the type.
          platform::dataFolder();
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "LocalAppData");
          throw;
        }
      },
      std::runtime_error);
  // Both variables are unset by now, so one that was missing at the start is already as it was.
  if (xdg)
    setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (home)
    setenv("HOME", savedHome.c_str(), 1);
#endif
}

}  // namespace
