// The region in WebAssembly's memory (4 GiB at most, grown from a small start, with no way to
// reserve addresses without committing them): one block taken at start-up from the top of the
// memory, 128 MiB, or 64 MiB when the memory cannot grow that far. Its offsets are the addresses.
//
// What differs from the other platforms:
//   - The first 64 KiB of the region are memory like the rest: WebAssembly has no protection, so
//     a use of a null or tiny address does not trap here. It reads or writes the guard's bytes
//     (nothing else lives there) and goes on.
//   - The block comes from sbrk, above everything the C library's heap has used: memory the
//     module grows is zero, so the static segment and the heap start zero without being cleared
//     (which would cost the page its start-up time and the browser the pages).
//   - Every page is usable from the start (there is nothing to commit).
#include <unistd.h>

#include <cstdint>

#include "runtime/platform/address_space.h"
#include "runtime/platform/program_name.h"

namespace korva::space {

std::byte* g_base = nullptr;
std::uint64_t g_size = kRegionSize;
Addr g_heap_base = kHeapBase;

namespace {
constexpr std::uint64_t kWasmRegionSize = 128ull << 20;
constexpr std::uintptr_t kBlockAlignment = 64u << 10;  // a WebAssembly page
}  // namespace

void init() {
  if (g_base) return;
  void* p = reinterpret_cast<void*>(-1);
  std::uint64_t size = kWasmRegionSize;
  for (; size >= kSmallestRegionSize; size /= 2) {
    p = sbrk(static_cast<intptr_t>(size + kBlockAlignment));
    if (p != reinterpret_cast<void*>(-1)) break;
  }
  if (size < kSmallestRegionSize) {
    korva::platform::setup_failed("cannot reserve an address space of 64 MiB");
  }
  const auto raw = reinterpret_cast<std::uintptr_t>(p);
  g_base = reinterpret_cast<std::byte*>((raw + kBlockAlignment - 1) & ~(kBlockAlignment - 1));
  g_size = size;
  g_heap_base = static_cast<Addr>(heap_alignment(size));
}

bool pages_committed_on_touch() { return true; }

}  // namespace korva::space
