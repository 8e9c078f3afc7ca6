// The static segment's bump allocator: constants and message slots, laid out once before
// elaboration and never freed. The same on every platform; the segment's pages are readable and
// writable from space::init() on.
#include "runtime/platform/address_space.h"
#include "runtime/platform/program_name.h"

namespace korva::space {

namespace {
Addr g_static_next = kStaticBase;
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
