/*
 * Each command fetches the current run once and keeps it in a local for the length of the queue
 * call.
 */
#include "host/queue_commands.h"

#include "host/session.h"

namespace host {

void step() {
  if (const auto run = currentRun())
    run->queue().step();
}

void next(std::uint64_t id) {
  if (const auto run = currentRun())
    run->queue().next(id);
}

void skip(std::uint64_t id) {
  const auto run = currentRun();
  // Only here is a zero id dropped; next and removeWaiting pass it on.
  if (run && id != 0)
    run->queue().skip(id);
}

void removeWaiting(std::uint64_t id) {
  if (const auto run = currentRun())
    run->queue().remove(id);
}

}  // namespace host
