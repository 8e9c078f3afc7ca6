// The message tables in the static segment: one word per slot, holding the string value of its
// text. Slot addresses are exception ids; they are 4-byte aligned so bits 0 and 1 are free for
// the fault flag and the second flag.
#include "runtime/core/exceptions/messages.h"

#include "runtime/platform/address_space.h"

namespace korva::msg {

namespace {
Addr g_runtime_base = 0;
Addr g_program_base = 0;
Addr g_library_base = 0;

Addr lay(const char* const* texts, std::uint32_t n) {
  Addr base = space::static_allocate(4 * n, 4);
  for (std::uint32_t i = 0; i < n; ++i) store32(base + 4 * i, static_text(texts[i]).w);
  return base;
}
}  // namespace

void layout_tables() {
  if (g_runtime_base) return;
  g_runtime_base = lay(kRuntimeTexts, kRuntimeCount);
  g_program_base = lay(kProgramTexts, kProgramCount);
  g_library_base = lay(kLibraryTexts, kLibraryCount);
}

Addr program_slot(std::uint32_t index) { return g_program_base + 4 * index; }
Addr library_slot(std::uint32_t index) { return g_library_base + 4 * index; }

Str runtime_text(std::uint32_t code) {
  if (code >= kRuntimeCount) return Str();
  return Str(load32(g_runtime_base + 4 * code));
}

Str message_of(ExceptionId id, bool all_ones) {
  if (all_ones) return Str();
  if (id < 65536) return runtime_text(id);
  return Str(load32(id));
}

}  // namespace korva::msg
