// The queue state as built from the folder, its order, the persisted choice of the next clip,
// the rows the control window shows, removal and quarantine; and the facade's forwarding.

#include <algorithm>
#include <fstream>

#include "platform/platform.h"
#include "queue/queue_impl.h"

namespace vane {
namespace {

// The id is written under the temporary name first and only then moved over the real one, so a
// failed write leaves the previously saved choice alone.
constexpr const char* kPreferredFile = "preferred.next";
constexpr const char* kPreferredTemp = "preferred.next.tmp";

}  // namespace

// Clips are loaded before the saved choice is read, and the choice is read before sorting, because
// the sort puts the preferred id first.
Queue::Impl::Impl(const std::filesystem::path& queueFolder) : folder(queueFolder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_symlink())
      continue;
    if (!entry.is_regular_file())
      continue;
    if (entry.path().extension() != ".tvq")
      continue;
    load(entry.path());
  }

  {
    // Closed before anything may delete it: Windows does not delete an open file.
    std::ifstream saved(folder / kPreferredFile);
    // A missing file, text that is not a number and a number past 64 bits all count as no choice.
    // The explicit zero is needed because a stream that never opened leaves the variable
    // untouched.
    if (!(saved >> preferred))
      preferred = 0;
  }
  sortWaiting();
  // After the sort a loaded preferred clip must be at the front, so one comparison is enough to
  // spot a saved id whose clip is gone. Clearing it also deletes the file.
  if (preferred != 0 && (waiting.empty() || waiting.front()->id != preferred))
    setPreferred(0);
}

void Queue::Impl::sortWaiting() {
  const std::uint64_t first = preferred;
  std::sort(waiting.begin(), waiting.end(), [first](const auto& a, const auto& b) {
    // With 7 preferred, ids 3, 7, 9 sort as 7, 3, 9. Equal ids must compare false, or two entries
    // with the preferred id would each come before the other and break std::sort.
    return a->id != b->id && (a->id == first || (b->id != first && a->id < b->id));
  });
}

// The choice changes in memory first, so it holds for this run even when saving it fails and only
// `fault` tells of it.
void Queue::Impl::setPreferred(std::uint64_t id) {
  preferred = id;
  std::error_code ignored;
  if (id == 0) {
    // The error is dropped because having no file to delete is a normal case here.
    std::filesystem::remove(folder / kPreferredFile, ignored);
    return;
  }
  const std::filesystem::path temp = folder / kPreferredTemp;
  std::ofstream out(temp, std::ios::trunc);  // text mode: CR LF on Windows
  out << id << '\n';
  // Closing flushes the buffer, so a full disk shows up in fail() below, and the file is no longer
  // open when it is renamed.
  out.close();
  // A result of replaceFile that tests false means success.
  if (!out.fail() && !platform::replaceFile(temp, folder / kPreferredFile))
    return;
  std::filesystem::remove(temp, ignored);
  fault = "Не удалось сохранить выбор следующего алерта";
}

void Queue::Impl::deleteClip(Clip& clip) {
  if (clip.id == preferred)
    setPreferred(0);
  if (clip.id == armed)
    armed = 0;
  removeClipFiles(clip);
}

std::vector<std::shared_ptr<Clip>>::iterator Queue::Impl::findWaiting(std::uint64_t id) {
  return std::find_if(waiting.begin(), waiting.end(), [id](const auto& c) { return c->id == id; });
}

std::vector<Row> Queue::Impl::rows() {
  // Picked once before the loop, so that the rows are marked by comparing pointers against a
  // single answer.
  const std::shared_ptr<Clip> picked = pick();
  std::vector<Row> result;
  result.reserve(waiting.size() + 1);
  if (current) {
    result.push_back({current->id, current->source, true, false, !current->complete, false, false,
                      current->length});
  }
  for (const auto& clip : waiting) {
    result.push_back({clip->id, clip->source, false, clip->interrupted, !clip->complete,
                      clip == picked, armed == clip->id, clip->length});
  }
  return result;
}

void Queue::Impl::remove(std::uint64_t id) {
  const auto it = findWaiting(id);
  if (it == waiting.end())
    return;
  // This reference keeps the clip alive after its list entry is erased, as deleteClip still needs
  // it.
  const std::shared_ptr<Clip> clip = *it;
  waiting.erase(it);
  deleteClip(*clip);
}

void Queue::Impl::quarantineMissing(const std::set<std::string>& present) {
  for (const auto& clip : waiting) {
    if (present.count(clip->source) != 0 || clip->interrupted)
      continue;
    // Flagged before the marker is written, so the clip is held back in this run even if the write
    // fails.
    clip->interrupted = true;
    if (clip->id == armed)
      armed = 0;
    if (clip->id == preferred)
      setPreferred(0);
    if (!writeMarker(*clip))
      fault = "Не удалось сохранить статус записи без источника";
  }
}

// The facade: every operation holds the mutex for its whole duration.

Queue::Queue(const std::filesystem::path& folder) : impl_(std::make_unique<Impl>(folder)) {}
// Defined here, where Impl is a complete type, as unique_ptr needs that to destroy it.
Queue::~Queue() = default;

std::vector<Row> Queue::rows() {
  std::lock_guard lock(impl_->mutex);
  return impl_->rows();
}

std::uint64_t Queue::diskBytes() {
  std::lock_guard lock(impl_->mutex);
  return impl_->diskBytes;
}

// Returns a copy made while the lock is still held, so the caller can read it freely afterwards.
std::string Queue::fault() {
  std::lock_guard lock(impl_->mutex);
  return impl_->fault;
}

void Queue::remove(std::uint64_t id) {
  std::lock_guard lock(impl_->mutex);
  impl_->remove(id);
}

void Queue::quarantineMissing(const std::set<std::string>& present) {
  std::lock_guard lock(impl_->mutex);
  impl_->quarantineMissing(present);
}

}  // namespace vane
