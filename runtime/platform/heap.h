// The process heap: general-purpose memory inside the 32-bit region.
//
// Backed by a mimalloc arena that owns [heap_base(), region_size()) exclusively, one mimalloc
// heap per thread. Every block handed out lies inside the region, so its address fits a 32-bit
// field; a block outside it (or none) is reported as 0 ("no memory"). Callers that must raise on
// exhaustion do so themselves (the raw wrappers of the block pools, the hunk allocator).
#pragma once

#include <cstdint>

#include "runtime/platform/address_space.h"

namespace korva::platform {

// Allocates `size` bytes (16-byte aligned). 0 when no memory is left.
Addr heap_allocate(std::uint32_t size);
// Resizes a block; 0 when no memory is left (the old block then stays valid).
Addr heap_reallocate(Addr block, std::uint32_t size);
// Gives a block back. 0 is ignored.
void heap_free(Addr block);

// Test seam: when set, the hook is asked before every allocation and reallocation; returning
// true makes that request fail as if the heap were exhausted.
using HeapFailHook = bool (*)(std::uint32_t size);
void heap_set_fail_hook(HeapFailHook hook);
// Test seam: when set, the hook is asked about every new block the heap hands out; returning
// true treats that block as lying outside the region (it is given back and the request fails).
using HeapOutsideHook = bool (*)(Addr block);
void heap_set_outside_hook(HeapOutsideHook hook);

// Test seam: while a HeapCounter lives, every successful heap_allocate and heap_reallocate adds
// one to its `allocations` (tests count refills instead of timing them). The heap keeps no count
// of its own; one counter at a time, on the thread that allocates.
struct HeapCounter {
  std::uint64_t allocations = 0;
  HeapCounter();
  ~HeapCounter();
  HeapCounter(const HeapCounter&) = delete;
  HeapCounter& operator=(const HeapCounter&) = delete;
};

}  // namespace korva::platform
