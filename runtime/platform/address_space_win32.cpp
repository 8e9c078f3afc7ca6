// Reservation of the 4 GiB region on Windows: one VirtualAlloc reservation, aligned to 64 MiB.
//
// Invariants:
//   - The reservation is exactly [g_base, g_base + 4 GiB); the guard is never committed, so a
//     use of a null or tiny address traps as an access violation.
//   - The static segment is committed here; the heap arena's pages are committed by the heap as
//     it hands them out (pages_committed_on_touch() is false), so a run is charged only for what
//     it uses. Freshly committed pages are zero.
#include "runtime/platform/address_space.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace korva::space {

std::byte* g_base = nullptr;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fputs(what, stderr);
  std::_Exit(255);
}

// A reservation cannot be trimmed, so the aligned base is found with an oversized reservation
// that is given back at once and then taken again at the aligned address. Another thread could
// take that range in between; the attempt is then repeated.
std::byte* reserve_aligned(std::uint64_t size, std::uint64_t align) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    void* p = VirtualAlloc(nullptr, static_cast<SIZE_T>(size + align), MEM_RESERVE, PAGE_NOACCESS);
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
  constexpr std::uint64_t kAlign = 64ull << 20;
  std::byte* base = reserve_aligned(kRegionSize, kAlign);
  if (!base) fail("digitword: cannot reserve the 4 GiB address space\n");
  if (!VirtualAlloc(base + kStaticBase, kStaticSize, MEM_COMMIT, PAGE_READWRITE))
    fail("digitword: cannot map the address space\n");
  g_base = base;
}

bool pages_committed_on_touch() { return false; }

}  // namespace korva::space
