/*
 * Turns each block of source audio into one interleaved float record timed on the runtime clock.
 * The callback drops blocks it cannot use, asks mapAudioTime for the time, copies the planes and
 * posts the record. The short mapAudioTime reads both clocks for the long one, which keeps its
 * anchor for other time bases in the link, so a block's time can depend on the blocks before it.
 */
#include "host/capture/audio_capture.h"

#include <util/platform.h>

#include <chrono>

#include "host/capture/link.h"

namespace host {

std::optional<std::uint32_t> channelCount(std::uint32_t speakers) {
  switch (speakers) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
      return speakers;
    default:
      return std::nullopt;
  }
}

std::int64_t mapAudioTime(Link& link, std::uint64_t stampNs, std::uint32_t frames,
                          std::uint32_t rate, std::int64_t nowUs, std::int64_t wallUs) {
  constexpr std::int64_t kNear = 2999999;
  const auto ts = static_cast<std::int64_t>(stampNs / 1000);
  // The wall clock is tried first: a stamp 2 s behind it becomes nowUs - 2000000. Neither early
  // return touches the anchor.
  if (wallUs - kNear <= ts && ts <= wallUs + kNear)
    return ts - wallUs + nowUs;
  if (nowUs - kNear <= ts && ts <= nowUs + kNear)
    return ts;

  std::int64_t result = 0;
  if (link.audioAnchored && ts >= link.lastAudioStamp && ts + link.audioOffset >= nowUs - 500000 &&
      ts + link.audioOffset <= nowUs + 1000000) {
    result = ts + link.audioOffset;
  } else {
    link.audioAnchored = true;
    // A new anchor places the block one block length after nowUs: 480 frames at 48000 Hz give
    // nowUs + 10000. The product needs 64 bits, since 131072 x 1000000 overflows 32, and `rate`
    // must not be 0.
    result = nowUs + static_cast<std::int64_t>(std::uint64_t{frames} * 1000000 / rate);
    link.audioOffset = result - ts;
  }
  link.lastAudioStamp = ts;
  return result;
}

std::int64_t mapAudioTime(Link& link, std::uint64_t stampNs, std::uint32_t frames,
                          std::uint32_t rate) {
  const auto now = static_cast<std::int64_t>(os_gettime_ns() / 1000);
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  return mapAudioTime(link, stampNs, frames, rate, now, static_cast<std::int64_t>(wall));
}

void onSourceAudio(void* param, obs_source_t*, const audio_data* block, bool) {
  auto& link = *static_cast<Link*>(param);
  // Holding this reference keeps the Captures alive until the post at the end.
  const auto captures = link.captures.lock();
  if (!captures)
    return;
  if (!link.running.load() || !block || block->frames < 1 || block->frames > kMaxAudioBlockFrames)
    return;
  obs_audio_info info{};
  if (!obs_get_audio_info(&info))
    return;
  const auto channels = channelCount(static_cast<std::uint32_t>(info.speakers));
  if (!channels || info.samples_per_sec == 0)
    return;

  Captured record;
  record.time = mapAudioTime(link, block->timestamp, block->frames, info.samples_per_sec);
  record.source = link.id;
  record.serial = link.serial;
  record.audio = true;
  record.audioData.rate = info.samples_per_sec;
  record.audioData.channels = *channels;
  record.audioData.speakers = static_cast<std::uint32_t>(info.speakers);
  auto& samples = record.audioData.samples;
  // Frame j of channel c lands at j x channels + c, so in stereo frame 3 of the second channel
  // goes to index 7.
  samples.assign(std::size_t{*channels} * block->frames, 0.0f);
  for (std::uint32_t c = 0; c < *channels && c < MAX_AV_PLANES; ++c) {
    const auto* plane = reinterpret_cast<const float*>(block->data[c]);
    if (!plane)
      continue;  // a missing plane stays silent
    for (std::uint32_t j = 0; j < block->frames; ++j)
      samples[std::size_t{j} * *channels + c] = plane[j];
  }
  captures->post(std::move(record));
}

}  // namespace host
