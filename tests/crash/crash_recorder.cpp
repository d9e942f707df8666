// Records one endless alert into a queue folder until it is killed.
//
// Usage: crash_recorder FOLDER PROGRESS
// Record k (k = 0, 1, ...) is a video frame when k % 3 == 0, else an audio chunk; its content
// is a function of k (see crash_content.h). After each record is handed to the queue (which
// flushes it before returning), k + 1 is appended to PROGRESS as 8 bytes and flushed, so the
// file tells how many records the queue had taken when the process died.

#include <cstdio>
#include <fstream>

#include "queue/queue.h"
#include "tests/crash/crash_content.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_recorder FOLDER PROGRESS\n");
    return 2;
  }
  vane::Queue queue(argv[1]);
  std::ofstream progress(argv[2], std::ios::binary | std::ios::trunc);
  if (!progress)
    return 2;
  for (std::uint64_t k = 0; k < 1000000; ++k) {
    const std::int64_t time = 1000000 + static_cast<std::int64_t>(k) * 10000;
    if (tvcrash::isVideo(k)) {
      queue.video("widget", time, tvcrash::frameFor(k));
    } else {
      queue.audio("widget", time, tvcrash::audioFor(k));
    }
    const std::uint64_t taken = k + 1;
    progress.write(reinterpret_cast<const char*>(&taken), sizeof taken);
    progress.flush();
    if (!progress)
      return 2;
    if (k % 50 == 0)
      queue.tick(time, {});
  }
  return 0;
}
