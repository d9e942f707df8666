// The alert queue engine's facade: one instance per open scene collection, over that
// collection's queue folder.
//
// Every public operation takes the queue's one mutex for its whole duration. Recording
// (audio, video) and tick run on the runtime thread; the commands and the readers (rows, fault,
// diskBytes) on the user-interface thread. No operation reports a failure to its caller: a
// failure leaves a Russian text in fault() and changes the state of the clip concerned.

#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "queue/frame.h"

namespace vane {

// The gaps a queue takes, in ms: a recording ends once its source has been quiet for longer
// than the gap.
inline constexpr std::array<std::int64_t, 4> kGapChoicesMs = {500, 1100, 2000, 3000};
// The gap of a new queue, and of the settings file when it names none.
inline constexpr std::int64_t kDefaultGapMs = 1100;
static_assert(std::find(kGapChoicesMs.begin(), kGapChoicesMs.end(), kDefaultGapMs) !=
                  kGapChoicesMs.end(),
              "the default gap is one of the choices");

// One audio chunk: interleaved 32-bit float samples, frames x channels values. For every
// valid OBS speaker layout, speakers equals channels.
struct Audio {
  std::uint32_t rate = 0;
  std::uint32_t channels = 0;
  std::uint32_t speakers = 0;
  std::vector<float> samples;
};

// One line of the queue as the control window shows it.
struct Row {
  std::uint64_t id = 0;
  std::string source;
  bool playing = false;
  bool interrupted = false;
  bool recording = false;
  bool next = false;
  bool armed = false;
  std::int64_t length = 0;  // µs

  bool operator==(const Row&) const = default;
};

enum class OutputKind : std::uint32_t { VideoFrame = 0, AudioChunk = 1, Ended = 2 };

// One item handed to the runtime by tick(): a packed picture or decoded audio for a source's
// output, at a presentation time on the runtime clock, or the end of that source's show
// (time 0, empty frame and audio: the picture is cleared).
struct Output {
  OutputKind kind = OutputKind::Ended;
  std::string source;
  std::int64_t time = 0;
  Frame frame;
  Audio audio;
};

class Queue {
 public:
  struct Impl;

  // Creates the folder if needed and loads every clip file in it. Throws the file-system
  // error when the folder cannot be created or listed.
  explicit Queue(const std::filesystem::path& folder);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Snapshot of the queue: the clip being shown first, then the waiting clips in order.
  std::vector<Row> rows();
  std::uint64_t diskBytes();
  std::string fault();

  // Deletes a waiting clip; the clip being shown and unknown ids are not affected.
  void remove(std::uint64_t id);
  // Holds back every waiting clip whose source is not in `present`, durably.
  void quarantineMissing(const std::set<std::string>& present);

  // Recording: `time` is µs on the runtime clock.
  void audio(const std::string& source, std::int64_t time, Audio chunk);
  void video(const std::string& source, std::int64_t time, Frame frame);

  // Finishes quiet recordings, then starts and paces the show. `active` holds the sources
  // whose output is on air now.
  std::vector<Output> tick(std::int64_t now, const std::set<std::string>& active);

  void step();
  void next(std::uint64_t id);
  void repeatInterrupted(std::uint64_t id);
  void skip(std::uint64_t id);
  void priority(const std::string& source, bool on);
  void detach(const std::string& source);
  void setAuto(bool on);
  bool automatic();
  // Takes one of kGapChoicesMs; other values are ignored.
  void setGap(std::int64_t ms);
  std::int64_t gap();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vane
