// Reservation of the 4 GiB region and the static segment's bump allocator.
#include "runtime/platform/address_space.h"

#include <sys/mman.h>

#include "runtime/platform/program_name.h"

namespace korva::space {

std::byte* g_base = nullptr;

namespace {
Addr g_static_next = kStaticBase;
}

void init() {
  if (g_base) return;
  // Reserve 4 GiB plus one alignment unit, so the heap arena can start on a 64 MiB boundary
  // of the host's addresses as well as of ours.
  constexpr std::uint64_t kAlign = 64ull << 20;
  void* p = mmap(nullptr, kRegionSize + kAlign, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    korva::platform::setup_failed("cannot reserve the 4 GiB address space");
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
    korva::platform::setup_failed("cannot map the address space");
  }
}

Addr static_allocate(std::uint32_t size, std::uint32_t align) {
  init();
  Addr a = (g_static_next + align - 1) & ~(align - 1);
  std::uint32_t rounded = (size + 3u) & ~3u;
  if (a + rounded > kStaticBase + kStaticSize || a + rounded < a) {
    korva::platform::setup_failed("static segment exhausted");
  }
  g_static_next = a + rounded;
  return a;  // fresh pages are zero
}

}  // namespace korva::space
