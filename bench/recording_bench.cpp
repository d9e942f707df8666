// Recording and the queue's per-frame and per-refresh reads, measured in one run:
//   - Queue::video with one realistic packed 1080p frame, and Queue::audio with 1024-frame
//     stereo float chunks, against a plain raw append of the same record bytes (40-byte header
//     plus payload) to a file on the same volume; the ratios compare throughputs;
//   - Queue::tick with 1000 waiting clips and nothing due, and Queue::rows with 1000 clips,
//     against fixed time budgets.
// Prints the packed frame's size before the table and each ratio or time with its goal after,
// from the medians of five interleaved repetitions unless the command line asks otherwise.
//
// The clips and raw files live on /dev/shm when it has room, else in the temp folder, so that
// both sides write to the same volume and the figures measure the writers rather than a disk.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/goal_reporter.h"
#include "queue/clip_format.h"
#include "queue/frame.h"
#include "queue/queue.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Where the files go.

constexpr std::uintmax_t kRoomNeeded = 2ull << 30;  // clips, raw files and the free-space floor

const fs::path& benchRoot() {
  static const fs::path root = [] {
    fs::path volume = fs::temp_directory_path();
    std::error_code error;
    if (fs::is_directory("/dev/shm", error)) {
      const fs::space_info space = fs::space("/dev/shm", error);
      if (!error && space.available >= kRoomNeeded)
        volume = "/dev/shm";
    }
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path path = volume / ("tallyvane-bench-" + std::to_string(stamp));
    fs::create_directories(path);
    return path;
  }();
  return root;
}

// A fresh folder under the bench root for one benchmark call.
fs::path freshFolder(const std::string& name) {
  static unsigned counter = 0;
  fs::path path = benchRoot() / (name + "-" + std::to_string(counter++));
  fs::create_directories(path);
  return path;
}

// ---------------------------------------------------------------------------------------------
// Inputs.

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kStride = kWidth * 4;

// A 1080p capture of a large alert: a 1400 x 800 card with a soft 24-pixel shadow on a
// transparent canvas. The card holds a diagonal two-colour gradient, a 1100 x 480 animation
// area (gradients whose low two bits vary from pixel to pixel, as in decoded video), and
// three lines of large "text": runs of solid glyph colour on the card's gradient.
std::vector<std::uint8_t> alertPicture() {
  std::vector<std::uint8_t> p(std::size_t{kStride} * kHeight, 0);
  constexpr int kCardX = 260, kCardY = 140, kCardW = 1400, kCardH = 800, kShadow = 24;
  constexpr int kAnimX = kCardX + 150, kAnimY = kCardY + 40, kAnimW = 1100, kAnimH = 480;
  std::uint32_t noise = 12345;
  for (int y = kCardY - kShadow; y < kCardY + kCardH + kShadow; ++y) {
    for (int x = kCardX - kShadow; x < kCardX + kCardW + kShadow; ++x) {
      std::uint8_t* px = p.data() + std::size_t(y) * kStride + std::size_t(x) * 4;
      const bool inCard = x >= kCardX && x < kCardX + kCardW && y >= kCardY && y < kCardY + kCardH;
      if (!inCard) {
        // Shadow: black with alpha fading out with the distance from the card.
        const int dx =
            x < kCardX ? kCardX - x : (x >= kCardX + kCardW ? x - kCardX - kCardW + 1 : 0);
        const int dy =
            y < kCardY ? kCardY - y : (y >= kCardY + kCardH ? y - kCardY - kCardH + 1 : 0);
        const int d = dx > dy ? dx : dy;
        px[0] = px[1] = px[2] = 0;
        px[3] = static_cast<std::uint8_t>(160 - d * 160 / kShadow);
        continue;
      }
      const int cx = x - kCardX, cy = y - kCardY;
      std::uint8_t b = static_cast<std::uint8_t>(90 + (cx + cy) * 120 / (kCardW + kCardH));
      std::uint8_t g = static_cast<std::uint8_t>(30 + cy * 60 / kCardH);
      std::uint8_t r = static_cast<std::uint8_t>(200 - cx * 80 / kCardW);
      if (x >= kAnimX && x < kAnimX + kAnimW && y >= kAnimY && y < kAnimY + kAnimH) {
        const int ax = x - kAnimX, ay = y - kAnimY;
        noise = noise * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>((ax / 3 + ay / 5 + (noise >> 30)) & 0xFF);
        g = static_cast<std::uint8_t>((ax / 7 + ay / 2 + ((noise >> 28) & 3)) & 0xFF);
        r = static_cast<std::uint8_t>((255 - ax / 5 + ay / 9 + ((noise >> 26) & 3)) & 0xFF);
      } else if (cy >= 560 && cy < 760 && cx >= 100 && cx < 1300 && (cy - 560) % 70 < 48) {
        // Glyph strokes: on for runs whose length depends on the line and the column.
        const int run = ((cx / 9) * 7 + (cy / 70) * 13) % 11;
        if (run < 5 && (cy - 560) % 70 > 6)
          b = g = r = 250;
      }
      px[0] = b, px[1] = g, px[2] = r, px[3] = 255;
    }
  }
  return p;
}

const vane::Frame& alertFrame() {
  static const vane::Frame frame = [] {
    const std::vector<std::uint8_t> picture = alertPicture();
    return vane::packFrame(picture.data(), kStride, kWidth, kHeight);
  }();
  return frame;
}

constexpr std::uint32_t kAudioFrames = 1024, kChannels = 2, kRate = 48000;
constexpr std::int64_t kChunkUs = std::int64_t{kAudioFrames} * 1000000 / kRate;

// Chunk `n` of a continuous 440 Hz tone at a quarter of full scale, right channel a little
// behind the left one: audible from its second sample on.
vane::Audio toneChunk(std::uint64_t n) {
  vane::Audio a;
  a.rate = kRate;
  a.channels = kChannels;
  a.speakers = kChannels;
  a.samples.resize(std::size_t{kAudioFrames} * kChannels);
  for (std::uint32_t i = 0; i < kAudioFrames; ++i) {
    const double t = static_cast<double>(n * kAudioFrames + i) / kRate;
    a.samples[2 * i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440 * t));
    a.samples[2 * i + 1] =
        static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440 * t - 0.3));
  }
  return a;
}

// The recording benchmarks time each call alone, by hand: before it, untimed, the input is
// made afresh, as capture hands over a newly packed frame or a new chunk each time (the engine
// takes it and frees it; the floor leaves it to be freed untimed after the call); after it,
// untimed, full files are deleted. Both sides thus read their payloads from memory just
// written, and neither pays for the feeding or the clean-up.
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Each clip or raw file is started anew after this many bytes, within the 4096 MiB quota and
// the 360000 records a clip may hold, and small enough for a memory-backed volume.
constexpr std::uint64_t kFileBytes = 128u << 20;

// ---------------------------------------------------------------------------------------------
// The floor: a plain raw append of the same record bytes.
//
// One writev(2) per record hands the 40-byte header and the payload to the kernel together,
// straight from where they lie: no user-space buffer and so nothing left to flush, which is
// what a buffered stream reaches only after its flush. It is the least work a writer can do
// per record for data that must have left the process when the call returns.

class RawFile {
 public:
  explicit RawFile(fs::path path) : path_(std::move(path)) { open(); }
  ~RawFile() { close(); }

  void append(const std::uint8_t* header, const std::uint8_t* payload, std::size_t size) {
    iovec parts[2] = {{const_cast<std::uint8_t*>(header), vane::kRecordHeaderSize},
                      {const_cast<std::uint8_t*>(payload), size}};
    std::size_t left = vane::kRecordHeaderSize + size;
    int count = 2;
    iovec* part = parts;
    while (left > 0) {
      const ssize_t n = ::writev(fd_, part, count);
      if (n < 0)
        throw std::system_error(errno, std::generic_category(), "raw append");
      left -= static_cast<std::size_t>(n);
      // A short write: skip what was written and go on with the rest.
      for (std::size_t done = static_cast<std::size_t>(n); done > 0 && count > 0;) {
        const std::size_t step = done < part->iov_len ? done : part->iov_len;
        part->iov_base = static_cast<char*>(part->iov_base) + step;
        part->iov_len -= step;
        done -= step;
        if (part->iov_len == 0)
          ++part, --count;
      }
    }
    bytes_ += vane::kRecordHeaderSize + size;
  }

  // Deletes the file and starts an empty one once it holds kFileBytes.
  void rotateIfFull() {
    if (bytes_ < kFileBytes)
      return;
    close();
    open();
  }

 private:
  void open() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
      throw std::system_error(errno, std::generic_category(), "raw open");
    bytes_ = 0;
  }
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    std::error_code ignored;
    fs::remove(path_, ignored);
  }

  fs::path path_;
  int fd_ = -1;
  std::uint64_t bytes_ = 0;
};

// ---------------------------------------------------------------------------------------------
// 1. Recording appends against the raw floor.

const std::string kRecordedSource = "Алерты Coinlark";

// Ends the clip being recorded once it holds kFileBytes: detach deletes its file and forgets
// the recorder, so the next append opens a new clip, as the next alert does.
void detachIfFull(vane::Queue& queue, std::uint64_t& clipBytes) {
  if (clipBytes < kFileBytes)
    return;
  queue.detach(kRecordedSource);
  clipBytes = 0;
}

void checkNoFault(benchmark::State& state, vane::Queue& queue) {
  const std::string fault = queue.fault();
  if (!fault.empty())
    state.SkipWithError(("the queue reported a fault: " + fault).c_str());
}

void BM_QueueVideo1080p(benchmark::State& state) {
  const vane::Frame& frame = alertFrame();
  const std::uint64_t recordBytes = vane::kRecordHeaderSize + frame.data.size();
  const fs::path folder = freshFolder("video");
  {
    vane::Queue queue(folder);
    std::int64_t time = 1000000;
    std::uint64_t clipBytes = 0;
    for (auto _ : state) {
      vane::Frame input = frame;
      const Clock::time_point start = Clock::now();
      queue.video(kRecordedSource, time, std::move(input));
      state.SetIterationTime(seconds(Clock::now() - start));
      time += 16667;
      clipBytes += recordBytes;
      detachIfFull(queue, clipBytes);
    }
    checkNoFault(state, queue);
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(recordBytes));
}
BENCHMARK(BM_QueueVideo1080p)->UseManualTime();

void BM_RawVideo1080p(benchmark::State& state) {
  const vane::Frame& frame = alertFrame();
  const std::uint64_t recordBytes = vane::kRecordHeaderSize + frame.data.size();
  const fs::path folder = freshFolder("raw-video");
  {
    RawFile file(folder / "raw.bin");
    std::int64_t time = 0;
    for (auto _ : state) {
      const vane::Frame input = frame;
      const Clock::time_point start = Clock::now();
      const vane::RecordBytes header = vane::encodeRecordHeader(vane::RecordHeader::video(
          time, static_cast<std::uint32_t>(input.data.size()), input.width, input.height, input.x,
          input.y, input.contentWidth, input.contentHeight));
      file.append(header.data(), input.data.data(), input.data.size());
      state.SetIterationTime(seconds(Clock::now() - start));
      time += 16667;
      file.rotateIfFull();
    }
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(recordBytes));
}
BENCHMARK(BM_RawVideo1080p)->UseManualTime();

constexpr std::size_t kChunkBytes = std::size_t{kAudioFrames} * kChannels * sizeof(float);
constexpr std::uint64_t kAudioRecordBytes = vane::kRecordHeaderSize + kChunkBytes;

void BM_QueueAudio1024(benchmark::State& state) {
  const vane::Audio tone = toneChunk(7);
  const fs::path folder = freshFolder("audio");
  {
    vane::Queue queue(folder);
    std::int64_t time = 1000000;
    std::uint64_t clipBytes = 0;
    for (auto _ : state) {
      vane::Audio input = tone;
      const Clock::time_point start = Clock::now();
      queue.audio(kRecordedSource, time, std::move(input));
      state.SetIterationTime(seconds(Clock::now() - start));
      time += kChunkUs;
      clipBytes += kAudioRecordBytes;
      detachIfFull(queue, clipBytes);
    }
    checkNoFault(state, queue);
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kAudioRecordBytes));
}
BENCHMARK(BM_QueueAudio1024)->UseManualTime();

void BM_RawAudio1024(benchmark::State& state) {
  const vane::Audio tone = toneChunk(7);
  const fs::path folder = freshFolder("raw-audio");
  {
    RawFile file(folder / "raw.bin");
    std::int64_t time = 0;
    for (auto _ : state) {
      const vane::Audio input = tone;
      const Clock::time_point start = Clock::now();
      const vane::RecordBytes header = vane::encodeRecordHeader(
          vane::RecordHeader::audio(time, kChunkBytes, input.rate, input.channels, input.speakers));
      file.append(header.data(), reinterpret_cast<const std::uint8_t*>(input.samples.data()),
                  kChunkBytes);
      state.SetIterationTime(seconds(Clock::now() - start));
      time += kChunkUs;
      file.rotateIfFull();
    }
  }
  fs::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kAudioRecordBytes));
}
BENCHMARK(BM_RawAudio1024)->UseManualTime();

// ---------------------------------------------------------------------------------------------
// 2 and 3. A queue of 1000 waiting clips, loaded from the folder.
//
// Nothing is due: the clips are complete and come from three alert widgets whose outputs are
// all off air (the streamer is on a scene without them), while a fourth widget, with nothing
// waiting, is on air. In automatic mode every tick then finishes no recording, has no ended
// show to report, picks the first clip in order and finds its source off air, so it starts
// nothing and returns no item: the work of the runtime's every tick between two alerts' shows.

constexpr int kWaitingClips = 1000;
const std::string kWidgets[3] = {"Алерты Coinlark", "TipBox alerts", "Донаты — медиа"};
const std::set<std::string> kOnAir = {"Алерты CoinHat"};

// A small complete clip as recording leaves it: 0.25 s of a tone in 1024-frame chunks, then
// its end record.
std::vector<std::uint8_t> clipFileBytes(std::uint64_t id, const std::string& source) {
  const vane::ClipHeaderBytes head = vane::encodeClipHeader(id, source);
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  std::int64_t time = 0;
  for (int i = 0; i < 12; ++i, time += kChunkUs) {
    const vane::Audio a = toneChunk(static_cast<std::uint64_t>(i));
    const vane::RecordBytes h = vane::encodeRecordHeader(
        vane::RecordHeader::audio(time, kChunkBytes, a.rate, a.channels, a.speakers));
    bytes.insert(bytes.end(), h.begin(), h.end());
    const auto* samples = reinterpret_cast<const std::uint8_t*>(a.samples.data());
    bytes.insert(bytes.end(), samples, samples + kChunkBytes);
  }
  const vane::RecordBytes end = vane::encodeRecordHeader(vane::RecordHeader::end(time));
  bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

// The queue over a folder of kWaitingClips clip files, made once for the whole run.
vane::Queue& waitingQueue() {
  static const std::unique_ptr<vane::Queue> queue = [] {
    const fs::path folder = freshFolder("waiting");
    const std::uint64_t firstId = 1767225600000000;  // 2026-01-01, in µs
    for (int i = 0; i < kWaitingClips; ++i) {
      const std::uint64_t id = firstId + static_cast<std::uint64_t>(i) * 7000000;
      const std::vector<std::uint8_t> bytes = clipFileBytes(id, kWidgets[i % 3]);
      std::ofstream out(folder / (std::to_string(id) + ".tvq"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      if (!out)
        throw std::runtime_error("cannot write the waiting clips");
    }
    auto q = std::make_unique<vane::Queue>(folder);
    if (q->rows().size() != kWaitingClips || !q->fault().empty() || !q->automatic())
      throw std::runtime_error("the waiting clips did not load as expected");
    return q;
  }();
  return *queue;
}

// With the argument 1, the on-air widget is marked as a priority source for the duration of
// the benchmark: the pick then also looks for a waiting clip of that source, and finds none.
class PriorityWhile {
 public:
  PriorityWhile(vane::Queue& queue, bool on) : queue_(queue), on_(on) {
    if (on_)
      queue_.priority(*kOnAir.begin(), true);
  }
  ~PriorityWhile() {
    if (on_)
      queue_.priority(*kOnAir.begin(), false);
  }

 private:
  vane::Queue& queue_;
  bool on_;
};

void BM_TickNothingDue1000(benchmark::State& state) {
  vane::Queue& queue = waitingQueue();
  const PriorityWhile priority(queue, state.range(0) != 0);
  std::int64_t now = 5000000;
  for (auto _ : state) {
    std::vector<vane::Output> items = queue.tick(now, kOnAir);
    benchmark::DoNotOptimize(items);
    now += 16667;
  }
  if (!queue.tick(now, kOnAir).empty() || queue.rows().size() != kWaitingClips)
    state.SkipWithError("a tick had something to do");
}
BENCHMARK(BM_TickNothingDue1000)->ArgName("priority")->Arg(0)->Arg(1);

void BM_Rows1000(benchmark::State& state) {
  vane::Queue& queue = waitingQueue();
  const PriorityWhile priority(queue, state.range(0) != 0);
  for (auto _ : state) {
    std::vector<vane::Row> rows = queue.rows();
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_Rows1000)->ArgName("priority")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  const vane::Frame& frame = alertFrame();
  const std::uint64_t contentBytes = std::uint64_t{frame.contentWidth} * frame.contentHeight * 4;
  std::printf("files on %s\n", benchRoot().parent_path().c_str());
  std::printf(
      "video record: %ux%u picture, content %ux%u at (%u, %u), LZ4 block %zu bytes "
      "(%.2f:1), record %zu bytes\n",
      frame.width, frame.height, frame.contentWidth, frame.contentHeight, frame.x, frame.y,
      frame.data.size(), static_cast<double>(contentBytes) / static_cast<double>(frame.data.size()),
      vane::kRecordHeaderSize + frame.data.size());
  std::printf("audio record: %u frames x %u channels of float, record %llu bytes\n", kAudioFrames,
              kChannels, static_cast<unsigned long long>(kAudioRecordBytes));
  std::printf("floor: one writev(2) of header and payload per record, to a file on that volume\n");
  std::fflush(stdout);

  tvbench::GoalReporter reporter;
  if (!tvbench::runBenchmarks(argc, argv, reporter))
    return 1;
  reporter.printThroughputRatio("Queue::video(1080p alert) / raw append",
                                "BM_QueueVideo1080p/manual_time", "BM_RawVideo1080p/manual_time",
                                0.8);
  reporter.printThroughputRatio("Queue::audio(1024 stereo) / raw append",
                                "BM_QueueAudio1024/manual_time", "BM_RawAudio1024/manual_time",
                                0.8);
  reporter.printTime("Queue::tick, 1000 waiting, nothing due", "BM_TickNothingDue1000/priority:0",
                     20);
  reporter.printTime("Queue::tick, same, on-air widget has priority",
                     "BM_TickNothingDue1000/priority:1", 20);
  reporter.printTime("Queue::rows, 1000 clips", "BM_Rows1000/priority:0", 200);
  reporter.printTime("Queue::rows, same, on-air widget has priority", "BM_Rows1000/priority:1",
                     200);
  benchmark::Shutdown();

  std::error_code ignored;
  fs::remove_all(benchRoot(), ignored);
  return 0;
}
