// Reservation of the region on POSIX (4 GiB, or less under an address-space limit): one
// mapping, readable and writable above the guard, its pages committed by the kernel on first
// touch.
#include "runtime/platform/address_space.h"

#include <sys/mman.h>

#include "runtime/platform/program_name.h"

namespace korva::space {

std::byte* g_base = nullptr;
std::uint64_t g_size = kRegionSize;
Addr g_heap_base = kHeapBase;

void init() {
  if (g_base) return;
  // The region plus one alignment unit, so that the heap arena starts on a multiple of its base
  // in the host's addresses as well as in ours. When 4 GiB cannot be had, halve.
  void* p = MAP_FAILED;
  std::uint64_t reserved = 0;
  const std::uint64_t size = reserve_largest([&](std::uint64_t want) {
    const std::uint64_t probe = probe_size(want);
    p = mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    // Give the headroom back at once; only the region and its alignment slack stay.
    reserved = want + heap_alignment(want);
    if (probe > reserved) munmap(static_cast<std::byte*>(p) + reserved, probe - reserved);
    return true;
  });
  if (size == 0) korva::platform::setup_failed("cannot reserve an address space of 64 MiB");
  const std::uint64_t align = heap_alignment(size);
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
  // Above its first 8 MiB, the heap arena asks for transparent huge pages: a large dictionary
  // then costs a fault per 2 MiB instead of per 4 KiB, and its scattered reads miss the TLB far
  // less (the German dictionary loads in 0.9 of the time, 75,000 keys of 300 digits in 0.75). A
  // small run stays below and keeps its small pages and its footprint of about 2 MiB (from 4 MiB
  // up it would not). Only a hint: where the system has no huge pages for it, nothing changes.
  const std::uint64_t small_pages = g_heap_base + kSmallPageHeap;
  if (size > small_pages) madvise(g_base + small_pages, size - small_pages, MADV_HUGEPAGE);
}

bool pages_committed_on_touch() { return true; }

}  // namespace korva::space
