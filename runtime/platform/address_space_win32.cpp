// Reservation of the region on Windows (4 GiB, or less where the process cannot reserve that
// much): one VirtualAlloc reservation, aligned to the heap's base.
//
// Invariants:
//   - The reservation is exactly [g_base, g_base + region_size()); the guard is never
//     committed, so a use of a null or tiny address traps as an access violation.
//   - The static segment is committed here; the heap arena's pages are committed by the heap as
//     it hands them out (pages_committed_on_touch() is false), so a run is charged only for what
//     it uses. Freshly committed pages are zero.
#include "runtime/platform/address_space.h"

#include <windows.h>

#include "runtime/platform/program_name.h"

namespace korva::space {

std::byte* g_base = nullptr;
std::uint64_t g_size = kRegionSize;
Addr g_heap_base = kHeapBase;

namespace {

// A reservation cannot be trimmed, so the aligned base is found with an oversized reservation
// (probe bytes) that is given back at once and then taken again at the aligned address. Another
// thread could take that range in between; the attempt is then repeated.
std::byte* reserve_aligned(std::uint64_t size, std::uint64_t align, std::uint64_t probe) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    void* p = VirtualAlloc(nullptr, static_cast<SIZE_T>(probe), MEM_RESERVE, PAGE_NOACCESS);
    if (!p) return nullptr;
    auto raw = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t base = (raw + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
    VirtualFree(p, 0, MEM_RELEASE);
    void* q = VirtualAlloc(reinterpret_cast<void*>(base), static_cast<SIZE_T>(size), MEM_RESERVE,
                           PAGE_NOACCESS);
    if (q == reinterpret_cast<void*>(base)) return static_cast<std::byte*>(q);
    if (q) VirtualFree(q, 0, MEM_RELEASE);
  }
  return nullptr;
}

}  // namespace

void init() {
  if (g_base) return;
  // When 4 GiB cannot be had, halve.
  std::byte* base = nullptr;
  const std::uint64_t size = reserve_largest([&](std::uint64_t want) {
    base = reserve_aligned(want, heap_alignment(want), probe_size(want));
    return base != nullptr;
  });
  if (size == 0) korva::platform::setup_failed("cannot reserve an address space of 64 MiB");
  if (!VirtualAlloc(base + kStaticBase, kStaticSize, MEM_COMMIT, PAGE_READWRITE)) {
    korva::platform::setup_failed("cannot map the address space");
  }
  g_base = base;
  g_size = size;
  g_heap_base = static_cast<Addr>(heap_alignment(size));
}

bool pages_committed_on_touch() { return false; }

}  // namespace korva::space
