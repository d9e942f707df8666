// Fuzzes the clip loader. Each input becomes one clip file, named after the id in its header,
// in a scratch folder of this process; a fresh queue loads the folder, every indexed payload of
// the loaded clip is read back and every video payload is unpacked. Besides the sanitizers'
// findings, any broken property of the loaded index stops the run with a trap.
//
// The last input byte's low bit puts a "<id>.playing" marker beside the clip file.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "queue/clip.h"
#include "queue/clip_format.h"
#include "queue/frame.h"
#include "queue/queue_impl.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

using fuzz::check;

std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

const fs::path& scratch() {
  return fuzz::scratch("tallyvane-fuzz");
}

void clearScratch() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch(), error)) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

bool isValidEnd(const vane::RecordHeader& header) {
  return header.kind == vane::kEndRecord && vane::checkRecord(header);
}

// Checks the one clip loaded from `data` against the bytes it came from.
void checkClip(vane::Queue::Impl& impl, vane::Clip& clip, const std::uint8_t* data,
               std::size_t size, std::uint64_t id, bool marker) {
  const auto header = vane::decodeClipHeader(data);
  check(header.has_value());
  check(clip.id == id && header->id == id && impl.cache.lastId == id);
  check(clip.source == header->source);
  check(!clip.source.empty() && clip.source.size() <= vane::kMaxSourceIdBytes);
  check(clip.complete && !clip.removed);
  check(clip.entries() >= 1 && clip.entries() <= vane::kMaxClipEntries);

  for (const auto& entry : clip.audioIndex)
    check(entry.header.kind == vane::kAudioRecord);
  for (const auto& entry : clip.videoIndex)
    check(entry.header.kind == vane::kVideoRecord);

  // Within each index, times never go back.
  for (const auto* index : {&clip.audioIndex, &clip.videoIndex}) {
    for (std::size_t i = 1; i < index->size(); ++i)
      check((*index)[i - 1].header.time <= (*index)[i].header.time);
  }

  // Together the two indexes cover the file from the first record on, in order and without
  // gaps, and each entry holds exactly the 40 header bytes that precede its payload.
  std::vector<vane::IndexEntry> all(clip.audioIndex.begin(), clip.audioIndex.end());
  all.insert(all.end(), clip.videoIndex.begin(), clip.videoIndex.end());
  std::sort(all.begin(), all.end(),
            [](const auto& a, const auto& b) { return a.offset < b.offset; });
  std::uint64_t expected = vane::kClipHeaderSize + vane::kRecordHeaderSize;
  std::int64_t lastEnd = 0;
  for (const vane::IndexEntry& entry : all) {
    check(entry.offset == expected);
    check(entry.offset + entry.header.size <= size);
    check(vane::checkRecord(entry.header));
    const vane::RecordBytes encoded = vane::encodeRecordHeader(entry.header);
    check(std::memcmp(encoded.data(), data + entry.offset - vane::kRecordHeaderSize,
                      encoded.size()) == 0);
    lastEnd = std::max(lastEnd, vane::recordEndTime(entry.header));
    expected = entry.offset + entry.header.size + vane::kRecordHeaderSize;
  }

  // Where the walk stopped: `stop` is where the first record not indexed begins. A valid
  // record there that fits in the file and keeps its kind's order would have been indexed.
  const std::uint64_t stop = expected - vane::kRecordHeaderSize;
  bool endsWithEnd = false;
  std::int64_t length = lastEnd;
  if (stop + vane::kRecordHeaderSize <= size) {
    const vane::RecordHeader next = vane::decodeRecordHeader(data + stop);
    if (isValidEnd(next)) {
      length = std::max(length, next.time);
      endsWithEnd = stop + vane::kRecordHeaderSize == size;
    } else if (vane::checkRecord(next) && expected + next.size <= size) {
      const auto& index = next.kind == vane::kAudioRecord ? clip.audioIndex : clip.videoIndex;
      check(!index.empty() && next.time < index.back().header.time);
    }
  }
  check(clip.length == length);
  check(clip.interrupted == (marker || !endsWithEnd));

  // Every indexed payload reads back as the bytes in the file. The file is intact, so a read
  // failure here is a fault of the index.
  std::vector<std::uint8_t> pixels;
  for (const vane::IndexEntry& entry : all) {
    std::vector<std::uint8_t> payload;
    try {
      payload = vane::readPayload(clip, entry);
    } catch (const std::runtime_error&) {
      check(false);
    }
    check(payload.size() == entry.header.size);
    check(payload.empty() || std::memcmp(payload.data(), data + entry.offset, payload.size()) == 0);
    if (entry.header.kind != vane::kVideoRecord)
      continue;

    const vane::RecordHeader& h = entry.header;
    vane::Frame frame{h.width(),         h.height(),        h.x(), h.y(), h.contentWidth(),
                      h.contentHeight(), std::move(payload)};
    const bool unpacked = vane::unpackFrame(frame, pixels);
    if (frame.data.empty()) {
      check(unpacked && pixels.empty());
    } else if (unpacked) {
      check(pixels.size() == std::size_t{h.contentWidth()} * h.contentHeight() * 4);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = scratch();
  const bool hasId = size >= 16;
  const std::uint64_t id = hasId ? get64(data + 8) : 1;
  const fs::path file = folder / (std::to_string(id) + ".tvq");
  const bool marker = size > 0 && (data[size - 1] & 1) != 0;

  fuzz::writeBytes(file, data, size);
  if (marker) {
    const std::uint8_t one = '1';
    fuzz::writeBytes(vane::markerPath(file), &one, 1);
  }

  {
    vane::Queue::Impl impl(folder);
    check(impl.cache.diskBytes == size);
    check(impl.schedule.current == nullptr && impl.schedule.waiting.size() <= 1);

    // Accepted exactly when the header is valid (its id is the name's) and the first record is
    // a valid audio or video record whose payload lies in the file.
    bool acceptable = false;
    if (size >= vane::kClipHeaderSize + vane::kRecordHeaderSize &&
        vane::decodeClipHeader(data).has_value()) {
      const vane::RecordHeader first = vane::decodeRecordHeader(data + vane::kClipHeaderSize);
      acceptable = vane::checkRecord(first) && first.kind != vane::kEndRecord &&
                   vane::kClipHeaderSize + vane::kRecordHeaderSize + first.size <= size;
    }
    check(impl.schedule.waiting.size() == (acceptable ? 1u : 0u));
    check(impl.fault.empty() == acceptable);
    if (acceptable) {
      check(impl.schedule.waiting[0]->path == file);
      checkClip(impl, *impl.schedule.waiting[0], data, size, id, marker);
    }
  }

  clearScratch();
  return 0;
}
