// Hand-offs between threads that pass through OBS or Qt, made visible to ThreadSanitizer.
//
// A task queued on OBS's user-interface thread (obs_queue_task) crosses threads inside Qt's
// event queue, whose locks the sanitizer cannot see when Qt is not instrumented (as in every OBS
// build): what the queuing thread wrote for the task would be reported as racing with the
// task's reads. handOff(p) on the queuing thread, after the last write and before queuing, and
// takeOver(p) first thing in the task tell the sanitizer what the queue guarantees. Outside a
// ThreadSanitizer build both do nothing.

#pragma once

#if defined(__SANITIZE_THREAD__)
#define TALLYVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALLYVANE_TSAN 1
#endif
#endif

#ifdef TALLYVANE_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace host {

inline void handOff([[maybe_unused]] const void* token) {
#ifdef TALLYVANE_TSAN
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token) {
#ifdef TALLYVANE_TSAN
  __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace host
