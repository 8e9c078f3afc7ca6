/* Doug Lea's allocator as it ships with emscripten, built with its own memory spaces only: one
   space over a fixed range of the region (no growth, no system calls), for heap_wasm.cpp. The
   functions of the allocator stay private to this file; these five wrappers are its interface.
   Blocks are 16-byte aligned, as the process heap promises. */
#define ONLY_MSPACES 1
#define MALLOC_ALIGNMENT 16
#define USE_LOCKS 0
#include <dlmalloc.c>

void* korva_space_create(void* base, size_t capacity) {
  return create_mspace_with_base(base, capacity, 0);
}
void* korva_space_allocate(void* space, size_t n) { return mspace_malloc(space, n); }
void* korva_space_expand(void* space, void* block, size_t n) {
  return mspace_realloc_in_place(space, block, n);
}
size_t korva_space_usable(const void* block) { return mspace_usable_size(block); }
void korva_space_free(void* space, void* block) { mspace_free(space, block); }
