// Clip files on disk and the bytes they take: creating, appending, finishing, loading and
// deleting clip files within the cache quota and the free-space floor.

#include "queue/clip_cache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/platform.h"
#include "queue/record_checker.h"

namespace vane {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(what);
}

std::uint64_t wallClockUs() {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

// Reads a clip file front to back through one buffer. Where records are small, one read takes
// many of them, payloads and all; where a payload reaches past the next read, one seek skips it,
// and the reads shrink again, since the next payload is likely as large.
class ForwardReader {
 public:
  // `buffer` holds kLoadMaxRead bytes and is the reader's until it is destroyed.
  ForwardReader(const std::filesystem::path& path, std::uint64_t fileSize, std::uint8_t* buffer)
      : fileSize_(fileSize), buffer_(buffer) {
    in_.rdbuf()->pubsetbuf(nullptr, 0);  // reads go straight into the buffer
    in_.open(path, std::ios::binary);
  }

  // The `size` bytes at `offset`, or nullptr when the file cannot give them within the size it
  // was given. `size` is at most kLoadMinRead and `offset` at or past the offset asked for
  // before.
  const std::uint8_t* bytes(std::uint64_t offset, std::size_t size) {
    const std::uint64_t end = start_ + held_;  // where the stream stands
    if (offset + size <= end)
      return buffer_ + (offset - start_);
    if (offset + size > fileSize_)
      return nullptr;
    std::size_t read = std::clamp(2 * lastRead_, kLoadMinRead, kLoadMaxRead);
    std::size_t kept = 0;
    if (offset < end) {
      // Cut by the end of what was read: the bytes already read move to the front.
      kept = static_cast<std::size_t>(end - offset);
      std::memmove(buffer_, buffer_ + (offset - start_), kept);
      start_ = offset;
    } else if (offset + size - end <= read) {
      // Within the next read: read through the payload before it.
      start_ = end;
    } else {
      if (!in_.seekg(static_cast<std::streamoff>(offset)))
        return nullptr;
      start_ = offset;
      read = kLoadMinRead;
    }
    lastRead_ = read;
    const std::uint64_t want = std::min<std::uint64_t>(read, fileSize_ - start_);
    in_.read(reinterpret_cast<char*>(buffer_ + kept), static_cast<std::streamsize>(want - kept));
    held_ = kept + static_cast<std::size_t>(in_.gcount());
    return offset + size <= start_ + held_ ? buffer_ + (offset - start_) : nullptr;
  }

 private:
  std::ifstream in_;
  std::uint64_t fileSize_;
  std::uint8_t* buffer_;
  std::uint64_t start_ = 0;   // file offset of buffer_[0]
  std::size_t held_ = 0;      // bytes of buffer_ read from the file
  std::size_t lastRead_ = 0;  // bytes the last read asked for
};

// Gathers one kind's index entries straight into the clip's index while its file is walked.
// The index is sized before it is filled (without zeroing: ClipIndex) from the walk's previous
// clip: as many entries per byte of file as that clip had, and an eighth more. It doubles when
// that is too few and gives back its spare room when more than a quarter of it is left unused,
// so a folder of alike clips is read without copying any entry. Adding an entry is a store and
// an increment of a count held here, in the walk. (A vector's push_back stores and reloads
// the vector's end for every record.)
class EntryList {
 public:
  // `perByte` is the previous clip's entries per byte of its file, and takes this one's.
  EntryList(ClipIndex& index, double& perByte, std::uint64_t fileSize)
      : index_(index), perByte_(perByte), fileSize_(fileSize) {
    const double expected = perByte_ * static_cast<double>(fileSize_) * 1.125;
    index_.resize(
        std::clamp<std::size_t>(static_cast<std::size_t>(expected), 1024, kMaxClipEntries));
    data_ = index_.data();
    capacity_ = index_.size();
  }

  std::size_t size() const { return size_; }
  // The time of the entry added last; size() must not be 0.
  std::int64_t lastTime() const { return data_[size_ - 1].header.time; }

  void push(const RecordHeader& header, std::uint64_t offset) {
    if (size_ == capacity_) {
      index_.resize(2 * capacity_);
      data_ = index_.data();
      capacity_ = index_.size();
    }
    data_[size_++] = {header, offset};
  }

  // Leaves the index holding exactly the entries gathered.
  void finish() {
    index_.resize(size_);
    if (index_.capacity() - size_ > size_ / 4)
      index_.shrink_to_fit();
    perByte_ = static_cast<double>(size_) / static_cast<double>(fileSize_);
  }

 private:
  ClipIndex& index_;
  double& perByte_;
  std::uint64_t fileSize_;
  IndexEntry* data_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

}  // namespace

// Loading a folder reads every file through one buffer, and sizes each clip's indexes from
// the clip before it.
struct ClipCache::FolderWalk {
  std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(kLoadMaxRead);
  double videoPerByte = 0;
  double audioPerByte = 0;
};

// Admits `bytes` more bytes of clip files: the quota first, then, at most once per 8 MiB
// written, the free space of the folder's volume. The probe counter advances even when the
// write that follows fails.
void ClipCache::admit(std::uint64_t bytes) {
  if (diskBytes > kQuotaBytes || kQuotaBytes - diskBytes < bytes)
    fail("quota");
  spaceCounter += bytes;
  if (spaceCounter > kSpaceProbeInterval) {
    spaceCounter = 0;
    if (platform::availableSpace(folder) <= kMinFreeBytes)
      fail("disk full");
  }
}

void ClipCache::createClipFile(Clip& clip) {
  admit(kClipHeaderSize);
  std::error_code error;
  // symlink_status sees the link itself, so even a dangling link is a collision.
  if (std::filesystem::symlink_status(clip.path, error).type() !=
      std::filesystem::file_type::not_found) {
    fail("cache path collision");
  }
  clip.writer.open(clip.path, std::ios::binary | std::ios::trunc);
  const ClipHeaderBytes header = encodeClipHeader(clip.id, clip.source);
  clip.writer.write(reinterpret_cast<const char*>(header.data()), header.size());
  clip.writer.flush();  // a file that exists holds its header
  if (!clip.writer) {
    // A file without its whole header (a full volume) is no clip: left behind, it would come
    // back at every start as a fragment that cannot be read. It is ours; nothing stood there.
    clip.writer.close();
    std::error_code ignored;
    std::filesystem::remove(clip.path, ignored);
    fail("open");
  }
  clip.written = kClipHeaderSize;
  diskBytes += kClipHeaderSize;
}

void ClipCache::appendRecord(Clip& clip, RecordHeader header, const std::uint8_t* payload) {
  if (clip.complete || clip.removed)
    return;
  if (!checkRecord(header) || clip.entries() >= kMaxClipEntries)
    fail("clip limit");

  // Record times stay monotonic per kind; the end record keeps its time.
  ClipIndex* index = clip.indexFor(header.kind);
  if (index && !index->empty())
    header.time = std::max(header.time, index->back().header.time);

  const std::uint64_t bytes = kRecordHeaderSize + std::uint64_t{header.size};
  admit(bytes);

  // The record starts where the last good write ended. Counting it here spares asking the
  // stream, which costs a seek call per record; once a write fails the stream stays bad and
  // the clip takes no further records, so the count never has to match a failed file.
  const std::uint64_t position = clip.written;
  const RecordBytes encoded = encodeRecordHeader(header);
  clip.writer.write(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  if (header.size > 0) {
    clip.writer.write(reinterpret_cast<const char*>(payload), header.size);
  }
  clip.writer.flush();
  if (!clip.writer)
    fail("write");
  clip.written = position + bytes;

  if (index)
    index->push_back({header, position + kRecordHeaderSize});
  clip.length = std::max(clip.length, recordEndTime(header));
  diskBytes += bytes;
}

void ClipCache::finishClip(Clip& clip) {
  if (clip.complete || clip.removed)
    return;
  const std::int64_t end = std::max(clip.length, clip.lastActivity - clip.origin + kEndTailUs);
  appendRecord(clip, RecordHeader::end(end), nullptr);
  clip.complete = true;
  clip.length = end;
  clip.writer.close();
}

ClipCache::Loaded ClipCache::loadFolder() {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  Loaded loaded;
  FolderWalk walk;
  std::set<fs::path> otherStems;  // of the names that are not clip files
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != ".tvq") {
      otherStems.insert(entry.path().stem());
      continue;
    }
    if (std::shared_ptr<Clip> clip = load(entry.path(), walk)) {
      loaded.clips.push_back(std::move(clip));
    } else {
      loaded.failed = true;
    }
  }
  // A complete clip with a marker comes back interrupted. The marker has the clip's stem, so
  // the file system is asked for it only when that stem is among the other names; a clip whose
  // marker cannot be looked for is dropped like a file that cannot be read.
  std::erase_if(loaded.clips, [&](const std::shared_ptr<Clip>& clip) {
    try {
      if (!clip->interrupted && otherStems.count(clip->path.stem()) != 0)
        clip->interrupted = fs::exists(markerPath(clip->path));
      return false;
    } catch (...) {
      loaded.failed = true;
      return true;
    }
  });
  return loaded;
}

std::shared_ptr<Clip> ClipCache::newClip(const std::string& source) {
  auto clip = std::make_shared<Clip>();
  clip->id = std::max(wallClockUs(), lastId + 1);
  lastId = clip->id;
  clip->source = source;
  clip->path = folder / clipFileName(clip->id);
  return clip;
}

std::shared_ptr<Clip> ClipCache::load(const std::filesystem::path& path, FolderWalk& walk) {
  try {
    const std::uint64_t fileSize = std::filesystem::file_size(path);
    diskBytes += fileSize;

    ForwardReader file(path, fileSize, walk.buffer.get());
    const std::uint8_t* first = file.bytes(0, kClipHeaderSize);
    const auto header = first ? decodeClipHeader(first) : std::nullopt;
    const std::u8string stem = path.stem().u8string();
    const std::string expectedStem = header ? std::to_string(header->id) : std::string();
    if (!header || fileSize > kQuotaBytes ||
        std::u8string(expectedStem.begin(), expectedStem.end()) != stem) {
      fail("invalid cache header");
    }

    auto clip = std::make_shared<Clip>();
    clip->id = header->id;
    clip->source = header->source;
    clip->path = path;
    lastId = std::max(lastId, clip->id);

    // Walk the records; the first one that is unreadable, invalid, cut short or out of order
    // ends the walk, and what came before it is kept.
    EntryList video(clip->videoIndex, walk.videoPerByte, fileSize),
        audio(clip->audioIndex, walk.audioPerByte, fileSize);
    // Adds a media record to the list of its kind unless it is earlier than the one before:
    // each kind's records come in time order.
    const auto addInOrder = [](EntryList& index, const RecordHeader& record, std::uint64_t at) {
      if (index.size() != 0 && record.time < index.lastTime())
        return false;
      index.push(record, at);
      return true;
    };
    std::int64_t length = 0;
    RecordChecker checker;
    std::uint64_t pos = kClipHeaderSize + kRecordHeaderSize;
    while (pos <= fileSize) {
      const std::uint8_t* raw = file.bytes(pos - kRecordHeaderSize, kRecordHeaderSize);
      if (raw == nullptr)
        break;
      const RecordHeader record = decodeRecordHeader(raw);
      if (!checker.check(record) || fileSize < pos + record.size)
        break;
      if (video.size() + audio.size() > kMaxClipEntries - 1)
        break;
      if (record.kind == kEndRecord) {
        length = std::max(length, record.time);
        clip->complete = fileSize == pos;
        break;
      }
      // Two calls rather than one through a reference chosen by kind, which would keep the
      // lists' counts in memory.
      if (!(record.kind == kAudioRecord ? addInOrder(audio, record, pos)
                                        : addInOrder(video, record, pos))) {
        break;
      }
      length = std::max(length, checker.endTime(record));
      pos += record.size + kRecordHeaderSize;
    }
    if (video.size() + audio.size() == 0)
      fail("empty or malformed clip");
    clip->length = length;
    video.finish();
    audio.finish();

    clip->interrupted = !clip->complete;  // or by its marker, which loadFolder looks for
    clip->complete = true;
    return clip;
  } catch (...) {
    return nullptr;
  }
}

bool ClipCache::removeClipFiles(Clip& clip) {
  clip.removed = true;
  clip.writer.close();
  clip.reader.close();
  std::error_code sizeError, removeError;
  const std::uint64_t size = std::filesystem::file_size(clip.path, sizeError);
  std::filesystem::remove(clip.path, removeError);
  if (!removeError) {
    if (!sizeError)
      diskBytes -= std::min(diskBytes, size);
    std::error_code ignored;
    std::filesystem::remove(markerPath(clip.path), ignored);
    return true;
  }
  writeMarker(clip);
  return false;
}

}  // namespace vane
