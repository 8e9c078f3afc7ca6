// Reservation of the 4 GiB region on POSIX: one mapping, readable and writable above the guard,
// its pages committed by the kernel on first touch.
#include "runtime/platform/address_space.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace korva::space {

std::byte* g_base = nullptr;

void init() {
  if (g_base) return;
  // Reserve 4 GiB plus one alignment unit, so the heap arena can start on a 64 MiB boundary
  // of the host's addresses as well as of ours.
  constexpr std::uint64_t kAlign = 64ull << 20;
  void* p = mmap(nullptr, kRegionSize + kAlign, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::fputs("digitword: cannot reserve the 4 GiB address space\n", stderr);
    std::_Exit(255);
  }
  auto raw = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t base = (raw + kAlign - 1) & ~(kAlign - 1);
  if (base > raw) munmap(p, base - raw);
  std::uintptr_t end = base + kRegionSize;
  std::uintptr_t raw_end = raw + kRegionSize + kAlign;
  if (raw_end > end) munmap(reinterpret_cast<void*>(end), raw_end - end);
  g_base = reinterpret_cast<std::byte*>(base);
  // Everything above the guard is readable and writable; pages are committed on first touch.
  if (mprotect(g_base + kGuardSize, kRegionSize - kGuardSize, PROT_READ | PROT_WRITE) != 0) {
    std::fputs("digitword: cannot map the address space\n", stderr);
    std::_Exit(255);
  }
}

bool pages_committed_on_touch() { return true; }

}  // namespace korva::space
