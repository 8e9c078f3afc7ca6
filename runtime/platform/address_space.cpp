// Reservation of the region (4 GiB, or less under an address-space limit) and the static
// segment's bump allocator.
#include "runtime/platform/address_space.h"

#include <sys/mman.h>

#include "runtime/platform/program_name.h"

namespace korva::space {

std::byte* g_base = nullptr;
std::uint64_t g_size = kRegionSize;
Addr g_heap_base = kHeapBase;

namespace {
Addr g_static_next = kStaticBase;

// What a smaller region leaves unreserved for the rest of the process (its libraries, stacks and
// the C++ library's own heap), so that a region taken under an address-space limit does not take
// the room they need.
constexpr std::uint64_t kHeadroom = 32ull << 20;
}

void init() {
  if (g_base) return;
  // The region plus one alignment unit, so that the heap arena starts on a multiple of its base
  // in the host's addresses as well as in ours. When 4 GiB cannot be had, halve.
  void* p = MAP_FAILED;
  std::uint64_t size = kRegionSize, align = kHeapBase, reserved = 0;
  for (; size >= kSmallestRegionSize; size /= 2) {
    align = size >= (256ull << 20) ? kHeapBase : kSmallHeapBase;
    const std::uint64_t probe = size + align + (size == kRegionSize ? 0 : kHeadroom);
    p = mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      // Give the headroom back at once; only the region and its alignment slack stay.
      reserved = size + align;
      if (probe > reserved) munmap(static_cast<std::byte*>(p) + reserved, probe - reserved);
      break;
    }
  }
  if (p == MAP_FAILED) {
    korva::platform::setup_failed("cannot reserve an address space of 64 MiB");
  }
  auto raw = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t base = (raw + align - 1) & ~(align - 1);
  if (base > raw) munmap(p, base - raw);
  std::uintptr_t end = base + size;
  std::uintptr_t raw_end = raw + reserved;
  if (raw_end > end) munmap(reinterpret_cast<void*>(end), raw_end - end);
  g_base = reinterpret_cast<std::byte*>(base);
  g_size = size;
  g_heap_base = static_cast<Addr>(align);
  // Everything above the guard is readable and writable; pages are committed on first touch.
  if (mprotect(g_base + kGuardSize, size - kGuardSize, PROT_READ | PROT_WRITE) != 0) {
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
