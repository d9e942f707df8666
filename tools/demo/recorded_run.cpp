/*
 * Rebuilds a cast and a run from a manifest and the raw video and audio files it names, so that a
 * finished recording can go through report(). The cast is read first, because the alerts made from
 * its steps are what each frame and sound block is measured against. readVideo and readAudio then
 * fill the run, the widgets' plays are computed from the plan, and account() condenses them before
 * the queue and lag samples are added. Frame, block and play times are nanoseconds of recording
 * time, with startNs marking where the scripts began.
 */
#include "tools/demo/recorded_run.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvdemo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint32_t kThumbnailDivisor = 3;     // 213 x 120 thumbnails of the 640 x 360 canvas
constexpr std::uint32_t kAudioBlockFrames = 1024;  // libobs's block, as the test host hears it
constexpr double kNsPerSecond = 1e9;

[[noreturn]] void bad(const fs::path& manifest, const std::string& what) {
  throw std::runtime_error(manifest.string() + ": " + what);
}

// Hands back a reference into the parsed tree, so the root must outlive it. Testing first lets a
// missing key or a non-object be reported with the manifest's name, where at() alone would throw a
// json exception.
const json& field(const fs::path& manifest, const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key))
    bad(manifest, std::string("no field ") + key);
  return object.at(key);
}

// Takes integers and fractions alike, with both bounds included.
double number(const fs::path& manifest, const json& object, const char* key, double low,
              double high) {
  const json& value = field(manifest, object, key);
  if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < low ||
      value.get<double>() > high) {
    bad(manifest, std::string("field ") + key + " is not a number from " + std::to_string(low) +
                      " to " + std::to_string(high));
  }
  return value.get<double>();
}

// A JSON 30.0 is refused here, since it is stored as a floating-point value. The comparison is
// made in signed 64 bits, so -1 stays below a low of 0 instead of wrapping to a large unsigned
// number.
std::uint32_t whole(const fs::path& manifest, const json& object, const char* key,
                    std::uint32_t low, std::uint32_t high) {
  const json& value = field(manifest, object, key);
  if (!value.is_number_integer() || value.get<std::int64_t>() < low ||
      value.get<std::int64_t>() > high) {
    bad(manifest, std::string("field ") + key + " is not a whole number from " +
                      std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

// Joins the path to the manifest's own folder. By the rules of operator/, an absolute path in the
// manifest replaces that folder altogether.
fs::path fileOf(const fs::path& manifest, const json& stream) {
  const json& path = field(manifest, stream, "path");
  if (!path.is_string() || path.get<std::string>().empty())
    bad(manifest, "a stream's path is not a file name");
  return manifest.parent_path() / path.get<std::string>();
}

// The error_code overload lets a failure be reported in the same form as the other file errors,
// path first.
std::uintmax_t sizeOf(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error)
    throw std::runtime_error(file.string() + ": " + error.message());
  return size;
}

// The program's frames: which alert each shows, its stamp, a thumbnail.
void readVideo(const fs::path& manifest, const json& video,
               const std::vector<tvtest::Alert>& alerts, Run& run) {
  const std::uint32_t width = whole(manifest, video, "width", 16, 8192);
  const std::uint32_t height = whole(manifest, video, "height", 16, 8192);
  const double fps = number(manifest, video, "fps", 1, 240);
  const fs::path file = fileOf(manifest, video);
  // Four bytes per pixel: a 640 x 360 frame takes 921,600 bytes, so ten frames must fill exactly
  // 9,216,000.
  const std::size_t frameBytes = std::size_t{width} * height * 4;
  const std::uintmax_t size = sizeOf(file);
  // An empty video is refused, while readAudio accepts an empty sound file and yields no blocks.
  if (size == 0 || size % frameBytes != 0) {
    throw std::runtime_error(file.string() + " holds " + std::to_string(size) +
                             " bytes, not a whole number of " + std::to_string(width) + "x" +
                             std::to_string(height) + " BGRA frames");
  }
  std::ifstream in(file, std::ios::binary);
  // One buffer is refilled for each frame, so the file is never held in memory as a whole.
  std::vector<std::uint8_t> pixels(frameBytes);
  for (std::uintmax_t i = 0; i < size / frameBytes; ++i) {
    if (!in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(frameBytes)))
      throw std::runtime_error(file.string() + ": cannot read frame " + std::to_string(i));
    tvtest::ProgramFrame frame = tvtest::seeFrame(pixels.data(), std::size_t{width} * 4, width,
                                                  height, alerts, kThumbnailDivisor);
    // Computed from the index and not by adding up a rounded frame time, so rounding errors do not
    // accumulate: at 30 fps frame 1 is at 33,333,333 ns and frame 2 at 66,666,667 ns.
    frame.timestamp = static_cast<std::uint64_t>(std::llround(double(i) * kNsPerSecond / fps));
    run.frames.push_back(std::move(frame));
  }
  run.thumbnailWidth = width / kThumbnailDivisor;
  run.thumbnailHeight = height / kThumbnailDivisor;
}

// The program's sound, left channel, in blocks of libobs's size.
void readAudio(const fs::path& manifest, const json& audio,
               const std::vector<tvtest::Alert>& alerts, Run& run) {
  run.sampleRate = whole(manifest, audio, "sampleRate", 8000, 192000);
  const std::uint32_t channels = whole(manifest, audio, "channels", 1, 8);
  const fs::path file = fileOf(manifest, audio);
  const std::size_t frameBytes = std::size_t{channels} * sizeof(float);
  const std::uintmax_t size = sizeOf(file);
  if (size % frameBytes != 0) {
    throw std::runtime_error(file.string() + " holds " + std::to_string(size) +
                             " bytes, not a whole number of " + std::to_string(channels) +
                             "-channel float samples");
  }
  std::vector<float> interleaved(size / sizeof(float));
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(interleaved.data()), std::streamsize(size)))
    throw std::runtime_error(file.string() + ": cannot read it");
  const std::size_t frames = interleaved.size() / channels;
  std::vector<float> left(kAudioBlockFrames);
  // The last block may be short: 2,500 frames give blocks of 1024, 1024 and 452. The buffer then
  // still holds older samples past count, so hearBlock must be given count and not the buffer's
  // size.
  for (std::size_t first = 0; first < frames; first += kAudioBlockFrames) {
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::min<std::size_t>(kAudioBlockFrames, frames - first));
    // The first channel is every channels-th sample: in stereo, frame 5 is at index 10.
    for (std::uint32_t i = 0; i < count; ++i)
      left[i] = interleaved[(first + i) * channels];
    tvtest::ProgramAudio block =
        tvtest::hearBlock(left.data(), count, run.sampleRate, alerts, true);
    // At 48,000 Hz the second block begins at frame 1024, which gives 21,333,333 ns.
    block.timestamp =
        static_cast<std::uint64_t>(std::llround(double(first) * kNsPerSecond / run.sampleRate));
    run.audio.push_back(std::move(block));
  }
}

}  // namespace

std::pair<Cast, Run> readRecordedRun(const fs::path& manifest) {
  std::ifstream in(manifest, std::ios::binary);
  if (!in)
    throw std::runtime_error(manifest.string() + ": cannot open it");
  json root;
  try {
    root = json::parse(in);
  } catch (const json::exception& error) {
    bad(manifest, std::string("not JSON: ") + error.what());
  }
  Cast cast;
  // castFromJson throws std::invalid_argument without the manifest's name, so it is turned into
  // the exception the header promises. A missing cast field already has that form and passes
  // through.
  try {
    cast = castFromJson(field(manifest, root, "cast"));
  } catch (const std::invalid_argument& error) {
    bad(manifest, error.what());
  }
  const json& video = field(manifest, root, "video");
  const double fps = number(manifest, video, "fps", 1, 240);

  Run run;
  const double scriptStartS = number(manifest, root, "scriptStartS", 0, 24 * 3600);
  run.startNs = static_cast<std::uint64_t>(std::llround(scriptStartS * kNsPerSecond));
  // One alert per step, in step order. account() looks up a block's tones by step index, so this
  // order must hold.
  std::vector<tvtest::Alert> alerts;
  for (const Step& step : cast.steps)
    alerts.push_back(alertOf(cast, step));
  readVideo(manifest, video, alerts, run);
  readAudio(manifest, field(manifest, root, "audio"), alerts, run);

  // What each widget played cannot be seen from outside OBS: the widgets play their scripts on
  // OBS's clock from the start the driver gave them, so the plan stands in for it (a frame per
  // frame time of the alert, its tone for its length). A lagging OBS skips widget ticks; the
  // checks allow for the frames it rendered late.
  std::map<std::size_t, std::size_t> ownSoFar;
  for (const Step& step : cast.steps) {
    tvtest::Played played;
    // Numbers the alerts within their own widget, from 0: steps of services 0, 1, 0, 1, 0 get 0,
    // 0, 1, 1, 2.
    played.alert = ownSoFar[step.service]++;
    played.firstFrameNs = run.startNs + static_cast<std::uint64_t>(step.startMs) * 1'000'000;
    // 800 ms at 30 fps is 24 frames. The floor of 1 matters for a very short alert: 10 ms would
    // round to 0, which means never played, and would make frames - 1 wrap below.
    played.frames = std::max<std::uint64_t>(1, std::llround(double(step.lengthMs) * fps / 1000.0));
    // The start of the last frame, not its end: with 24 frames at 30 fps it lies 23 frame times,
    // 766,666,667 ns, after the first.
    played.lastFrameNs =
        played.firstFrameNs +
        static_cast<std::uint64_t>(std::llround(double(played.frames - 1) * kNsPerSecond / fps));
    played.firstAudioNs = played.firstFrameNs;
    played.audioFrames = static_cast<std::uint64_t>(step.lengthMs) * run.sampleRate / 1000;
    run.plays.push_back(played);
  }
  // Needs the frames, audio, plays, startNs and sampleRate in place. It does not touch the queue
  // or the lag samples, so these can follow.
  account(cast, run);

  // The queue's clips by the widget of each; a name that is no widget of the cast counts as a
  // clip of none.
  const json& queue = field(manifest, root, "queue");
  if (!queue.is_array())
    bad(manifest, "field queue is not a list of widget names");
  for (const json& name : queue) {
    if (!name.is_string())
      bad(manifest, "field queue is not a list of widget names");
    // One past the last valid index stands for no widget; with two services that is 2.
    std::size_t widget = cast.services.size();
    for (std::size_t s = 0; s < cast.services.size(); ++s) {
      if (cast.services[s].name == name.get<std::string>())
        widget = s;
    }
    run.recording.queue.push_back(widget);
  }

  const json& lag = field(manifest, root, "lag");
  if (!lag.is_array())
    bad(manifest, "field lag is not a list of samples");
  for (const json& sample : lag) {
    // Negative times are valid: a sample may come from before the scripts' start.
    const double at = number(manifest, sample, "atS", -24 * 3600, 24 * 3600);
    const double lagged = number(manifest, sample, "lagged", 0, 1e9);
    // Equal times pass and only a step back is refused. The storyboard walks the samples in this
    // order to place the late frames.
    if (!run.recording.lag.empty() && at < run.recording.lag.back().atS)
      bad(manifest, "the lag samples are not in time order");
    run.recording.lag.push_back({at, static_cast<std::uint64_t>(lagged)});
  }
  run.renderedFrames = static_cast<std::uint64_t>(number(manifest, root, "renderedFrames", 0, 1e9));
  run.laggedFrames = static_cast<std::uint64_t>(number(manifest, root, "laggedFrames", 0, 1e9));
  const json& settled = field(manifest, root, "settled");
  if (!settled.is_boolean())
    bad(manifest, "field settled is not true or false");
  run.settled = settled.get<bool>();
  // The reason is optional. If it is absent or not a string it stays empty, and report() supplies
  // its own wording.
  if (root.contains("unsettled") && root.at("unsettled").is_string())
    run.unsettled = root.at("unsettled").get<std::string>();
  return {std::move(cast), std::move(run)};
}

}  // namespace tvdemo
