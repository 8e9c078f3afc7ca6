// The process heap in WebAssembly: one memory space of Doug Lea's allocator over
// [heap_base(), region_size()) (heap_dlmalloc_wasm.c), in place of the mimalloc arena of the
// other platforms, which needs the operating system's pages. The module has one thread, so the
// space takes no lock. Blocks never leave the range: the space cannot grow, and a request it
// cannot meet is "no memory".
#include <cassert>
#include <cstddef>
#include <cstring>

#include "runtime/platform/heap.h"
#include "runtime/platform/program_name.h"

extern "C" {
void* korva_space_create(void* base, std::size_t capacity);
void* korva_space_allocate(void* space, std::size_t n);
void* korva_space_expand(void* space, void* block, std::size_t n);
std::size_t korva_space_usable(const void* block);
void korva_space_free(void* space, void* block);
}

namespace korva::platform {

namespace {

void* g_space = nullptr;
HeapFailHook g_fail_hook = nullptr;
HeapOutsideHook g_outside_hook = nullptr;
HeapCounter* g_counter = nullptr;  // a test's record, or none

void* space() {
  if (!g_space) {
    space::init();
    g_space =
        korva_space_create(host(space::heap_base()),
                           static_cast<std::size_t>(space::region_size() - space::heap_base()));
    if (!g_space) setup_failed("cannot set up the process heap");
  }
  return g_space;
}

Addr checked(void* p) {
  if (!p) return 0;
  if (!space::contains(p) || addr_of(p) < space::heap_base() ||
      (g_outside_hook && g_outside_hook(addr_of(p)))) {
    korva_space_free(space(), p);
    return 0;
  }
  if (g_counter) ++g_counter->allocations;
  return addr_of(p);
}

}  // namespace

Addr heap_allocate(std::uint32_t size) {
  if (g_fail_hook && g_fail_hook(size)) return 0;
  return checked(korva_space_allocate(space(), size < 16 ? 16 : size));
}

// In place when the block can grow there; otherwise the new block is taken first, so a failure
// leaves the old one valid.
Addr heap_reallocate(Addr block, std::uint32_t size) {
  if (g_fail_hook && g_fail_hook(size)) return 0;
  if (!block) return heap_allocate(size);
  void* old = host(block);
  const std::size_t n = size < 16 ? 16 : size;
  if (korva_space_expand(space(), old, n)) {
    if (g_counter) ++g_counter->allocations;
    return block;
  }
  const Addr fresh = checked(korva_space_allocate(space(), n));
  if (!fresh) return 0;
  const std::size_t keep = korva_space_usable(old);
  std::memcpy(host(fresh), old, keep < n ? keep : n);
  korva_space_free(space(), old);
  return fresh;
}

void heap_free(Addr block) {
  if (block) korva_space_free(space(), host(block));
}

void heap_set_fail_hook(HeapFailHook hook) { g_fail_hook = hook; }

void heap_set_outside_hook(HeapOutsideHook hook) { g_outside_hook = hook; }

HeapCounter::HeapCounter() {
  assert(g_counter == nullptr);  // one counter at a time
  g_counter = this;
}

HeapCounter::~HeapCounter() { g_counter = nullptr; }

}  // namespace korva::platform
