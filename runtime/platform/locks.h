// Re-entrant critical sections. The runtime enters the same lock again from nested calls (the
// hunk allocator frees into its own lists while allocating), so every lock is recursive.
#pragma once

#include <mutex>
#include <new>

namespace korva::platform {

struct CriticalSection {
  alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
  bool live = false;
  std::recursive_mutex& mutex() { return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage)); }
};

inline void lock_create(CriticalSection* cs) {
  if (!cs->live) {
    new (cs->storage) std::recursive_mutex();
    cs->live = true;
  }
}
inline void lock_delete(CriticalSection* cs) {
  if (cs->live) {
    cs->mutex().~recursive_mutex();
    cs->live = false;
  }
}
inline void lock_enter(CriticalSection* cs) { cs->mutex().lock(); }
inline void lock_leave(CriticalSection* cs) { cs->mutex().unlock(); }

}  // namespace korva::platform
