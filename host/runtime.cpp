/*
 * Each pass takes captured records, feeds them to the queue, ticks it and plays its outputs. Links
 * are looked up again at each stage, since other threads may detach one between stages.
 */
#include "host/runtime.h"

#include <obs.h>
#include <util/platform.h>

#include <chrono>
#include <deque>
#include <set>

#include "host/capture/link.h"
#include "host/capture/output_source.h"
#include "host/session.h"

namespace host {
namespace {

std::deque<Captured> takePending(Run& run) {
  return run.captures().take(std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(kRuntimeWaitMs));
}

// The feed lock covers both lookup and push. Run::detach removes the link before it takes that
// lock, so no record of a detached source can enter the queue after the queue has let go of it.
void feed(Run& run, std::deque<Captured>& taken) {
  for (Captured& record : taken) {
    const auto feedLock = run.lockFeed();
    const LinkRef link = run.findLink(record.source);
    if (!link || link->serial != record.serial)
      continue;  // returned, or an earlier link
    if (record.audio) {
      run.queue().audio(record.source, record.time, std::move(record.audioData));
    } else {
      run.queue().video(record.source, record.time, std::move(record.frame));
    }
  }
}

std::set<std::string> activeSources(Run& run) {
  std::set<std::string> active;
  for (const LinkRef& link : run.captures().links()) {
    if (link->running.load() && obs_source_active(link->output.get()))
      active.insert(link->id);
  }
  return active;
}

void playAudio(obs_source_t* output, const vane::Output& item) {
  const vane::Audio& audio = item.audio;
  if (audio.channels == 0 || audio.samples.empty())
    return;
  obs_source_audio data{};
  data.data[0] = reinterpret_cast<const std::uint8_t*>(audio.samples.data());
  // Samples count across channels: 2048 samples in 2 channels are 1024 frames.
  data.frames = static_cast<std::uint32_t>(audio.samples.size() / audio.channels);
  data.speakers = static_cast<speaker_layout>(audio.speakers);
  // This format is interleaved, so data[0] alone carries every channel.
  data.format = AUDIO_FORMAT_FLOAT;
  data.samples_per_sec = audio.rate;
  // Microseconds to the nanoseconds OBS expects, the reverse of the division in runtimeLoop.
  data.timestamp = static_cast<std::uint64_t>(item.time) * 1000;
  obs_source_output_audio(output, &data);
}

void play(Run& run, std::vector<vane::Output>& outputs) {
  for (vane::Output& item : outputs) {
    const LinkRef link = run.findLink(item.source);
    if (!link || !link->running.load())
      continue;
    if (item.kind == vane::OutputKind::AudioChunk) {
      playAudio(link->output.get(), item);
    } else {
      showFrame(*link->outlet, std::move(item.frame));
    }
  }
}

// After a failure: every output source goes blank, and the session stays open but inert.
void fail(Run& run) {
  // Capture stops before the outputs are blanked.
  run.fail();
  for (const LinkRef& link : run.captures().links())
    showFrame(*link->outlet, vane::Frame{});
}

}  // namespace

void runtimeLoop(std::shared_ptr<Run> run) {
  try {
    for (;;) {
      std::deque<Captured> taken = takePending(*run);
      feed(*run, taken);
      // Checked after feeding, so the last records reach the queue, though no further tick
      // follows.
      if (run->captures().stopping())
        return;
      const std::set<std::string> active = activeSources(*run);
      std::vector<vane::Output> outputs =
          run->queue().tick(static_cast<std::int64_t>(os_gettime_ns() / 1000), active);
      play(*run, outputs);
    }
  } catch (...) {
    // Blanking can throw as well, and an exception leaving a thread ends the process.
    try {
      fail(*run);
    } catch (...) {  // nothing may leave the thread
    }
  }
}

}  // namespace host
