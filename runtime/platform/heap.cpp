// Process heap over a mimalloc arena that lives inside the 32-bit region.
#include "runtime/platform/heap.h"

#include <mimalloc.h>

#include <cassert>
#include <cstring>

#include "runtime/platform/program_name.h"

namespace korva::platform {

namespace {

mi_arena_id_t g_arena;
HeapFailHook g_fail_hook = nullptr;
HeapOutsideHook g_outside_hook = nullptr;
HeapCounter* g_counter = nullptr;  // a test's record, or none

void count_allocation() {
  if (g_counter) ++g_counter->allocations;
}

void arena_init() {
  space::init();
  void* start = host(space::heap_base());
  std::size_t size = static_cast<std::size_t>(space::region_size() - space::heap_base());
  // Where the system maps the pages read-write on demand, mimalloc may treat them as committed;
  // elsewhere it commits what it hands out. Either way they start zero.
  if (!mi_manage_os_memory_ex(start, size, space::pages_committed_on_touch(), /*is_large=*/false,
                              /*is_zero=*/true, /*numa_node=*/-1, /*exclusive=*/true, &g_arena)) {
    setup_failed("cannot set up the process heap");
  }
}

mi_heap_t* thread_heap() {
  thread_local mi_heap_t* heap = nullptr;
  if (!heap) {
    // Set up once for the process, by whichever thread comes first (a guarded local static).
    static const bool arena_ready = (arena_init(), true);
    (void)arena_ready;
    heap = mi_heap_new_in_arena(g_arena);
    if (!heap) {
      setup_failed("cannot create a thread heap");
    }
  }
  return heap;
}

Addr checked(void* p) {
  if (!p) return 0;
  if (!space::contains(p) || addr_of(p) < space::heap_base() ||
      (g_outside_hook && g_outside_hook(addr_of(p)))) {
    // A block outside the region cannot be named by a 32-bit address.
    mi_free(p);
    return 0;
  }
  count_allocation();
  return addr_of(p);
}

}  // namespace

Addr heap_allocate(std::uint32_t size) {
  if (g_fail_hook && g_fail_hook(size)) return 0;
  // mimalloc's size classes from 16 bytes up are multiples of 16 in 16-byte aligned pages, so
  // a request of at least 16 bytes is 16-byte aligned without the aligned path.
  return checked(mi_heap_malloc(thread_heap(), size < 16 ? 16 : size));
}

// The block stays where it is when it can; otherwise a new block is taken first and the old one
// is given back only once the contents are copied, so a failure (no memory, or a block outside
// the region) leaves the old block valid.
Addr heap_reallocate(Addr block, std::uint32_t size) {
  if (g_fail_hook && g_fail_hook(size)) return 0;
  if (!block) return heap_allocate(size);
  void* old = host(block);
  std::size_t n = size < 16 ? 16 : size;
  if (mi_expand(old, n)) {
    count_allocation();
    return block;
  }
  Addr fresh = checked(mi_heap_malloc(thread_heap(), n));
  if (!fresh) return 0;
  std::size_t keep = mi_usable_size(old);
  std::memcpy(host(fresh), old, keep < n ? keep : n);
  mi_free(old);
  return fresh;
}

void heap_free(Addr block) {
  if (block) mi_free(host(block));
}

void heap_set_fail_hook(HeapFailHook hook) { g_fail_hook = hook; }

void heap_set_outside_hook(HeapOutsideHook hook) { g_outside_hook = hook; }

HeapCounter::HeapCounter() {
  assert(g_counter == nullptr);  // one counter at a time
  g_counter = this;
}

HeapCounter::~HeapCounter() { g_counter = nullptr; }

}  // namespace korva::platform
