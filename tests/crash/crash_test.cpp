// A recording process killed at random moments (SIGKILL; TerminateProcess on Windows):
// reopening its folder must load the clip as interrupted with every record the queue had
// flushed, each intact, and nothing else. TV_CRASH_RUNS sets the number of runs (default 5;
// scripts/crash-runs.sh runs more). The recorder program lies beside this test program.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>

#include "queue/queue_impl.h"
#include "tests/crash/crash_content.h"
#include "tests/support/clip_files.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

namespace fs = std::filesystem;

std::uint64_t recordsTaken(const fs::path& progress) {
  const std::vector<std::uint8_t> bytes = tvtest::readBytes(progress);
  if (bytes.size() < 8)
    return 0;
  std::uint64_t taken = 0;
  std::memcpy(&taken, bytes.data() + (bytes.size() / 8 - 1) * 8, 8);
  return taken;
}

// The recorder, started and killed the hard way on each platform.
class Recorder {
 public:
  Recorder(const fs::path& folder, const fs::path& progress) {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path program = fs::path(self).parent_path() / "crash_recorder.exe";
    std::wstring command = L"\"" + program.wstring() + L"\" \"" + folder.wstring() + L"\" \"" +
                           progress.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process_));
#else
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "crash_recorder";
    const std::string p = program.string(), a = folder.string(), b = progress.string();
    char* argv[] = {const_cast<char*>(p.c_str()), const_cast<char*>(a.c_str()),
                    const_cast<char*>(b.c_str()), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, p.c_str(), nullptr, nullptr, argv, environ), 0);
#endif
  }

  // Kills the recorder and expects that it was still running.
  void kill() {
#ifdef _WIN32
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 9u) << "the recorder ended early";
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
#else
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recorder ended early";
#endif
  }

 private:
#ifdef _WIN32
  PROCESS_INFORMATION process_{};
#else
  pid_t pid_ = 0;
#endif
};

struct RunResult {
  std::uint64_t taken = 0;   // records the queue had returned from
  std::uint64_t loaded = 0;  // records found on reopening
};

// One run: start the recorder, kill it at a random moment, reopen and check the folder.
RunResult crashOnce(std::mt19937& rng) {
  tvtest::TempDir dir;
  const fs::path folder = dir / "queue", progress = dir / "progress";
  Recorder recorder(folder, progress);

  // Mostly after it has begun recording; sometimes as early as it starts.
  const auto start = std::chrono::steady_clock::now();
  const bool early = rng() % 5 == 0;
  if (!early) {
    while (recordsTaken(progress) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::this_thread::sleep_for(std::chrono::microseconds(rng() % (early ? 100000 : 300000)));
  recorder.kill();

  RunResult result;
  result.taken = recordsTaken(progress);
  if (!fs::exists(folder)) {
    EXPECT_EQ(result.taken, 0u);
    return result;
  }
  Queue::Impl reopened(folder);
  if (reopened.schedule.waiting.empty()) {
    // Killed before the first record was flushed: at most a header-less file, reported.
    EXPECT_EQ(result.taken, 0u);
    return result;
  }
  EXPECT_EQ(reopened.fault, "");
  EXPECT_EQ(reopened.schedule.waiting.size(), 1u);
  Clip& clip = *reopened.schedule.waiting[0];
  EXPECT_TRUE(clip.interrupted);

  // Records come back in file order, split by kind; rebuild the sequence k = 0, 1, ...
  result.loaded = clip.entries();
  EXPECT_GE(result.loaded, result.taken);
  EXPECT_LE(result.loaded, result.taken + 1);  // the one in flight may have been flushed too
  std::size_t nextAudio = 0, nextVideo = 0;
  for (std::uint64_t k = 0; k < result.loaded; ++k) {
    if (tvcrash::isVideo(k)) {
      if (nextVideo >= clip.videoIndex.size()) {
        ADD_FAILURE() << "video record " << k << " missing";
        break;
      }
      const IndexEntry& entry = clip.videoIndex[nextVideo++];
      EXPECT_EQ(readPayload(clip, entry), tvcrash::frameFor(k).data) << "record " << k;
      EXPECT_EQ(entry.header.time, 140000 + static_cast<std::int64_t>(k) * 10000);
    } else {
      if (nextAudio >= clip.audioIndex.size()) {
        ADD_FAILURE() << "audio record " << k << " missing";
        break;
      }
      const IndexEntry& entry = clip.audioIndex[nextAudio++];
      const std::vector<float> samples = tvcrash::audioFor(k).samples;
      std::vector<std::uint8_t> expected(samples.size() * 4);
      std::memcpy(expected.data(), samples.data(), expected.size());
      EXPECT_EQ(readPayload(clip, entry), expected) << "record " << k;
    }
  }
  return result;
}

TEST(CrashSafety, KilledRecorderLosesNothingItFlushed) {
  const char* env = std::getenv("TV_CRASH_RUNS");
  const int runs = env ? std::atoi(env) : 5;
  std::random_device seed;
  const unsigned s = seed();
  std::mt19937 rng(s);
  std::uint64_t minLoaded = UINT64_MAX, maxLoaded = 0, inFlight = 0;
  for (int run = 0; run < runs && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(s));
    const RunResult r = crashOnce(rng);
    minLoaded = std::min(minLoaded, r.loaded);
    maxLoaded = std::max(maxLoaded, r.loaded);
    inFlight += r.loaded > r.taken ? 1 : 0;
  }
  std::cout << "crash runs: " << runs << ", records loaded per run " << minLoaded << " to "
            << maxLoaded << ", runs where the record in flight had reached the disk: " << inFlight
            << std::endl;
}

}  // namespace
}  // namespace vane
