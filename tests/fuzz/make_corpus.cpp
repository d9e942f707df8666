// Writes the seed corpus of clip_load_fuzz: a few small, valid clip files as the recorder
// writes them, with real LZ4 pictures from packFrame. Before writing, each seed is loaded by a
// queue from a scratch folder and checked to come back as intended; the program fails
// otherwise. The output is the same on every run.
//
// Usage: make_corpus FOLDER

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "queue/frame.h"
#include "queue/queue_impl.h"
#include "tests/support/clip_files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tvtest::ClipBytes;

// A width x height BGRA picture, transparent but for an opaque gradient rectangle.
vane::Frame picture(std::uint32_t width, std::uint32_t height, std::uint32_t left,
                    std::uint32_t top, std::uint32_t right, std::uint32_t bottom) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0);
  for (std::uint32_t y = top; y < bottom; ++y) {
    for (std::uint32_t x = left; x < right; ++x) {
      std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 8);
      p[1] = static_cast<std::uint8_t>(y * 8);
      p[2] = static_cast<std::uint8_t>(0x80 + x + y);
      p[3] = 0xFF;
    }
  }
  return vane::packFrame(pixels.data(), width * 4, width, height);
}

void addVideo(ClipBytes& clip, std::int64_t time, const vane::Frame& frame) {
  clip.record(vane::RecordHeader::video(time, static_cast<std::uint32_t>(frame.data.size()),
                                        frame.width, frame.height, frame.x, frame.y,
                                        frame.contentWidth, frame.contentHeight),
              frame.data);
}

struct Seed {
  std::string name;
  std::uint64_t id;
  std::vector<std::uint8_t> bytes;
  std::size_t audio, video;  // records the loader indexes
  bool interrupted;          // no end record closes the file
};

std::vector<Seed> seeds() {
  std::vector<Seed> result;

  ClipBytes complete(1734300000000001, "donation-widget");
  complete.audio(0, 64);
  addVideo(complete, 0, picture(48, 32, 6, 4, 30, 14));
  complete.audio(1333, 64);
  addVideo(complete, 33333, picture(48, 32, 8, 4, 32, 16));
  complete.end(66666);
  result.push_back({"complete-audio-video", 1734300000000001, complete.bytes(), 2, 2, false});

  ClipBytes cut(1734300000000002, "donation-widget");
  cut.audio(0, 64);
  addVideo(cut, 0, picture(40, 24, 2, 2, 18, 12));
  cut.audio(1333, 64);
  result.push_back({"cut-off-without-end", 1734300000000002, cut.bytes(), 2, 1, true});

  ClipBytes empty(1734300000000003, "tips");
  addVideo(empty, 0, picture(64, 36, 0, 0, 0, 0));
  empty.audio(0, 32);
  addVideo(empty, 33333, picture(64, 36, 10, 8, 26, 20));
  empty.end(50000);
  result.push_back({"empty-picture", 1734300000000003, empty.bytes(), 1, 2, false});

  ClipBytes surround(1734300000000004, "tips");
  surround.audio(0, 32, 8, 48000, 0.125f);
  surround.audio(666, 32, 8, 48000, -0.125f);
  surround.end(1400);
  result.push_back({"audio-8-channels", 1734300000000004, surround.bytes(), 2, 0, false});

  return result;
}

// Loads the seed from a folder of its own and checks what the queue holds.
bool loadsAsIntended(const Seed& seed) {
  tvtest::TempDir folder;
  tvtest::writeBytes(folder / vane::clipFileName(seed.id), seed.bytes);
  vane::Queue::Impl impl(folder.path());
  if (impl.schedule.waiting.size() != 1 || !impl.fault.empty())
    return false;
  vane::Clip& clip = *impl.schedule.waiting[0];
  if (clip.audioIndex.size() != seed.audio || clip.videoIndex.size() != seed.video ||
      clip.interrupted != seed.interrupted) {
    return false;
  }
  std::vector<std::uint8_t> pixels;
  for (const vane::IndexEntry& entry : clip.videoIndex) {
    const vane::RecordHeader& h = entry.header;
    const vane::Frame frame{h.width(),
                            h.height(),
                            h.x(),
                            h.y(),
                            h.contentWidth(),
                            h.contentHeight(),
                            vane::readPayload(clip, entry)};
    if (!vane::unpackFrame(frame, pixels))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  for (const Seed& seed : seeds()) {
    if (!loadsAsIntended(seed)) {
      std::fprintf(stderr, "seed %s does not load as intended\n", seed.name.c_str());
      return 1;
    }
    tvtest::writeBytes(out / (seed.name + ".tvq"), seed.bytes);
    std::printf("%s: %zu bytes\n", seed.name.c_str(), seed.bytes.size());
  }
  return 0;
}
