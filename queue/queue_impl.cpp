// The operations that cross the queue's components, and the failure texts they leave in `fault`.

#include "queue/queue_impl.h"

#include <utility>

namespace vane {
namespace {

// Joins the recorders, the schedule and the clip cache, which report back through return values.
// Recording results pass through apply into the schedule, tick drives both recording and show, and
// clips that the schedule gives up end in deleteClip. A reported failure becomes a text in fault,
// where a later one replaces an earlier one. The caller must hold the queue's mutex.
constexpr const char* kLoadFault = "Не удалось прочитать один из фрагментов очереди";
constexpr const char* kDeleteFault =
    "Не удалось удалить запись с диска. Закройте OBS и проверьте доступ к кэшу";
constexpr const char* kPreferredFault = "Не удалось сохранить выбор следующего алерта";
constexpr const char* kQuarantineFault = "Не удалось сохранить статус записи без источника";
constexpr const char* kRecordingFault =
    "Не удалось сохранить фрагмент. Проверьте свободное место и длину непрерывного алерта";
constexpr const char* kShowStateFault = "Не удалось сохранить состояние показа";
constexpr const char* kReadFault = "Ошибка чтения фрагмента. Его можно повторить вручную";

}  // namespace

Queue::Impl::Impl(const std::filesystem::path& folder) : cache(folder), schedule(folder) {
  ClipCache::Loaded loaded = cache.loadFolder();
  if (loaded.failed)
    fault = kLoadFault;
  // A failed load is not fatal: the clips that were read are still restored.
  schedule.restore(std::move(loaded.clips));
}

void Queue::Impl::apply(RecordingOutcome outcome) {
  if (outcome.opened)
    schedule.enqueue(std::move(outcome.opened));
  // Runs after enqueue, so a clip opened and broken in the same outcome is already in the
  // schedule.
  for (const auto& clip : outcome.broken)
    schedule.recordingFailed(clip);
  if (outcome.failed)
    fault = kRecordingFault;
}

void Queue::Impl::audio(const std::string& source, std::int64_t time, Audio& chunk, bool audible) {
  apply(recorders.audio(cache, source, time, chunk, audible));
}

void Queue::Impl::video(const std::string& source, std::int64_t time, const Frame& frame) {
  apply(recorders.video(cache, source, time, frame));
}

std::vector<Output> Queue::Impl::tick(std::int64_t now, const std::set<std::string>& active) {
  apply(recorders.finishQuiet(cache, now));
  // Taken before start and play, so the end of a skipped clip's show precedes the first items of
  // the clip that follows it.
  std::vector<Output> items = schedule.takeEnded();
  if (!schedule.start(now, active))
    fault = kShowStateFault;
  // Runs even when start failed; new items are added behind the ended ones.
  const Schedule::Played played = schedule.play(now, active, items);
  if (played.readFailed)
    fault = kReadFault;
  if (played.finished)
    deleteClip(*played.finished);
  return items;
}

void Queue::Impl::next(std::uint64_t id) {
  if (!schedule.next(id))
    fault = kPreferredFault;
}

void Queue::Impl::repeatInterrupted(std::uint64_t id) {
  if (!schedule.repeatInterrupted(id))
    fault = kPreferredFault;
}

void Queue::Impl::skip(std::uint64_t id) {
  // Null means there is nothing to delete; otherwise this pointer keeps the clip alive until
  // deleteClip returns.
  if (const std::shared_ptr<Clip> clip = schedule.skip(id))
    deleteClip(*clip);
}

void Queue::Impl::remove(std::uint64_t id) {
  if (const std::shared_ptr<Clip> clip = schedule.takeWaiting(id))
    deleteClip(*clip);
}

void Queue::Impl::detach(const std::string& source) {
  // Each clip is deleted on its own, so one failed removal does not stop the rest.
  for (const auto& clip : schedule.detach(source))
    deleteClip(*clip);
  recorders.forget(source);
}

void Queue::Impl::quarantineMissing(const std::set<std::string>& present) {
  if (!schedule.quarantineMissing(present))
    fault = kQuarantineFault;
}

void Queue::Impl::deleteClip(Clip& clip) {
  // The schedule lets go first; if the files then cannot be removed, only fault tells of it.
  schedule.forget(clip);
  if (!cache.removeClipFiles(clip))
    fault = kDeleteFault;
}

}  // namespace vane
