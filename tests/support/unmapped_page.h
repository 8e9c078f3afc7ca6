// A host address that was mapped a moment ago and is no longer: reading it is an access
// violation outside the 32-bit region. The test programs' one way to name such a page on every
// platform.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korva::test {

inline std::uintptr_t unmapped_page() {
#if defined(_WIN32)
  void* p = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
  VirtualFree(p, 0, MEM_RELEASE);
#else
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* p = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(p, page);
#endif
  return reinterpret_cast<std::uintptr_t>(p);
}

}  // namespace korva::test
