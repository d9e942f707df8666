// Start-up load of a queue folder against its floor, measured side by side in one run.
//
// The folder holds 200 complete clip files of 3000 records each: 2999 media records and the end
// record. Two in three media records are audio of 4 stereo frames (32 bytes of payload), one in
// three video, alternately with a 64-byte payload and with none (an empty picture), so every
// file is 80 + 3000 x 40 + 96000 = 216080 bytes and the folder about 43 MB. Real audio
// records hold 1024 frames (8 KiB) and would make the folder gigabytes; the loader's work is in
// the record headers, which these small payloads keep dense.
//
// The folder is written once per run into a scratch folder (in /dev/shm when it exists, else in
// the temporary folder), read once before measuring so that the page cache holds it for both
// sides, and removed at exit.
//
//   - Queue::Impl construction on the folder: the real start-up path (listing, loading every
//     file, sorting);
//   - the floor: the same clip and record headers read with plain sequential reads. Each file
//     is read with fread in chunks of 1 MiB into one reused buffer (each of these files comes
//     in one read) and its headers are walked in memory; a header that straddles two chunks is
//     carried over. Reading header by header through a buffered FILE* was measured slower.
// Prints the ratio with its goal after the table.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/goal_reporter.h"
#include "queue/clip_format.h"
#include "queue/queue_impl.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClips = 200;
constexpr int kRecordsPerClip = 3000;  // the last one is the end record
constexpr std::uint64_t kFirstId = 1000001;
constexpr std::uint32_t kAudioFrames = 4;
constexpr std::uint32_t kVideoPayload = 64;

// The scratch folder and its clip files; removed with everything in it when destroyed.
class Folder {
 public:
  Folder() {
    const fs::path parent =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = parent / ("tallyvane-load-bench-" + std::to_string(stamp));
    fs::create_directories(path_);
    for (int i = 0; i < kClips; ++i) {
      const std::uint64_t id = kFirstId + static_cast<std::uint64_t>(i);
      writeClip(path_ / vane::clipFileName(id), id);
      files_.push_back(path_ / vane::clipFileName(id));
      bytes_ += fs::file_size(files_.back());
    }
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& path() const { return path_; }
  const std::vector<fs::path>& files() const { return files_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  static void writeClip(const fs::path& path, std::uint64_t id) {
    std::vector<std::uint8_t> bytes;
    const auto put = [&bytes](const vane::RecordHeader& header) {
      const vane::RecordBytes encoded = vane::encodeRecordHeader(header);
      bytes.insert(bytes.end(), encoded.begin(), encoded.end());
      bytes.resize(bytes.size() + header.size, 0x3E);
    };
    const vane::ClipHeaderBytes header = vane::encodeClipHeader(id, "donation-widget");
    bytes.assign(header.begin(), header.end());
    std::int64_t time = 0;
    for (int i = 0; i < kRecordsPerClip - 1; ++i, time += 1000) {
      if (i % 3 != 2) {
        put(vane::RecordHeader::audio(time, kAudioFrames * 8, 48000, 2, 2));
      } else if (i / 3 % 2 == 0) {
        put(vane::RecordHeader::video(time, kVideoPayload, 1920, 1080, 700, 400, 600, 300));
      } else {
        put(vane::RecordHeader::video(time, 0, 1920, 1080, 0, 0, 0, 0));
      }
    }
    put(vane::RecordHeader::end(time));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  fs::path path_;
  std::vector<fs::path> files_;
  std::uint64_t bytes_ = 0;
};

Folder* folder = nullptr;

// What the floor gathers: enough of every header that none of the reads can be left out.
struct Walk {
  std::uint64_t records = 0;
  std::uint64_t sum = 0;
};

std::uint32_t le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);  // little-endian host
  return v;
}

std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Walks one file's headers, read with fread in chunks of buffer.size() bytes.
void walkFile(const fs::path& path, std::vector<std::uint8_t>& buffer, Walk& walk) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return;
  std::setvbuf(file, nullptr, _IONBF, 0);      // the chunks go straight into the buffer
  std::uint64_t chunkStart = 0;                // file offset of buffer[0]
  std::size_t held = 0;                        // bytes of the buffer that hold the file
  std::uint64_t next = vane::kClipHeaderSize;  // file offset of the next record header
  bool first = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file);
    held += got;
    if (first) {
      if (held < vane::kClipHeaderSize ||
          std::memcmp(buffer.data(), vane::kClipMagic, sizeof vane::kClipMagic) != 0) {
        break;
      }
      walk.sum += le64(buffer.data() + 8);
      first = false;
    }
    const std::uint64_t chunkEnd = chunkStart + held;
    while (next + vane::kRecordHeaderSize <= chunkEnd) {
      const std::uint8_t* h = buffer.data() + (next - chunkStart);
      const std::uint32_t size = le32(h + 4);
      walk.sum += le32(h) + size + le64(h + 8);
      ++walk.records;
      next += vane::kRecordHeaderSize + size;
    }
    if (got == 0)
      break;
    if (next < chunkEnd) {  // a header cut by the chunk's end: carried to the front
      held = static_cast<std::size_t>(chunkEnd - next);
      std::memmove(buffer.data(), buffer.data() + (next - chunkStart), held);
      chunkStart = next;
    } else {  // a payload running past the chunk: skipped
      if (next > chunkEnd && std::fseek(file, static_cast<long>(next), SEEK_SET) != 0)
        break;
      held = 0;
      chunkStart = next;
    }
  }
  std::fclose(file);
}

void BM_LoadQueueFolder(benchmark::State& state) {
  {
    const vane::Queue::Impl impl(folder->path());
    bool right =
        impl.schedule.waiting.size() == static_cast<std::size_t>(kClips) && impl.fault.empty();
    for (const auto& clip : impl.schedule.waiting) {
      right = right && clip->complete && !clip->interrupted &&
              clip->entries() == static_cast<std::size_t>(kRecordsPerClip - 1);
    }
    if (!right) {
      state.SkipWithError("the folder did not load as written");
      return;
    }
  }
  for (auto _ : state) {
    auto impl = std::make_unique<vane::Queue::Impl>(folder->path());
    benchmark::DoNotOptimize(impl->schedule.waiting.data());
    state.PauseTiming();  // tearing the index down is not start-up work
    impl.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder->bytes()));
}
BENCHMARK(BM_LoadQueueFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainHeaderReads(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (auto _ : state) {
    Walk walk;
    for (const fs::path& path : folder->files())
      walkFile(path, buffer, walk);
    if (walk.records != std::uint64_t{kClips} * kRecordsPerClip) {
      state.SkipWithError("the floor did not walk every record");
      return;
    }
    benchmark::DoNotOptimize(walk.sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder->bytes()));
}
BENCHMARK(BM_PlainHeaderReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads every file once so that the page cache holds the whole folder for both sides.
void warmUp(const Folder& f) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (const fs::path& path : f.files()) {
    std::ifstream in(path, std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
      ;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Folder scratch;
  folder = &scratch;
  warmUp(scratch);
  tvbench::GoalReporter reporter;
  if (!tvbench::runBenchmarks(argc, argv, reporter))
    return 1;
  reporter.printTimeRatio("Queue::Impl load of 200 clips / plain header reads",
                          "BM_LoadQueueFolder/real_time", "BM_PlainHeaderReads/real_time", 1.5);
  benchmark::Shutdown();
  return 0;
}
