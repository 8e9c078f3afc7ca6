// Re-entrant critical sections. The runtime enters the same lock again from nested calls (the
// hunk allocator frees into its own lists while allocating), so every lock is recursive.
//
// The program runs one thread and takes these locks on every allocation and every line read,
// so the uncontended path is what counts: a thread that already owns the lock only bumps a
// count, and a free lock is taken with one compare-and-swap. A contended lock spins with
// sched_yield, which is enough for the runtime's short critical sections.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

namespace korva::platform {

// A per-thread identity that is never 0.
inline std::uintptr_t current_thread_id() {
  static thread_local char anchor;
  return reinterpret_cast<std::uintptr_t>(&anchor);
}

struct CriticalSection {
  std::atomic<std::uintptr_t> owner{0};
  std::uint32_t depth = 0;
  bool live = false;
};

inline void lock_create(CriticalSection* cs) {
  cs->owner.store(0, std::memory_order_relaxed);
  cs->depth = 0;
  cs->live = true;
}
inline void lock_delete(CriticalSection* cs) { cs->live = false; }

inline void lock_enter(CriticalSection* cs) {
  std::uintptr_t self = current_thread_id();
  if (cs->owner.load(std::memory_order_relaxed) == self) {
    ++cs->depth;
    return;
  }
  std::uintptr_t expected = 0;
  while (!cs->owner.compare_exchange_weak(expected, self, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
    expected = 0;
    sched_yield();
  }
  cs->depth = 1;
}

inline void lock_leave(CriticalSection* cs) {
  if (--cs->depth == 0) cs->owner.store(0, std::memory_order_release);
}

}  // namespace korva::platform

// ---- for tests only -----------------------------------------------------------------------------

namespace korva::platform {
// True when the calling thread holds the lock.
inline bool lock_held(const CriticalSection* cs) {
  return cs->owner.load(std::memory_order_relaxed) == current_thread_id();
}
// True when no thread holds the lock.
inline bool lock_is_free(const CriticalSection* cs) {
  return cs->owner.load(std::memory_order_acquire) == 0;
}
}  // namespace korva::platform
