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
bool g_filled = false;

void fill(Addr base, const char* const* texts, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) store32(base + 4 * i, static_text(texts[i]).w);
}

// The slots' texts, laid out when a message is first named: no run that raises nothing pays
// for placing and interning them.
void fill_tables() {
  if (g_filled) return;
  g_filled = true;
  layout_tables();
  fill(g_runtime_base, kRuntimeTexts, kRuntimeCount);
  fill(g_program_base, kProgramTexts, kProgramCount);
  fill(g_library_base, kLibraryTexts, kLibraryCount);
}
}  // namespace

void layout_tables() {
  if (g_runtime_base) return;
  g_runtime_base = space::static_allocate(4 * kRuntimeCount, 4);
  g_program_base = space::static_allocate(4 * kProgramCount, 4);
  g_library_base = space::static_allocate(4 * kLibraryCount, 4);
}

Addr program_slot(std::uint32_t index) {
  fill_tables();
  return g_program_base + 4 * index;
}

Addr library_slot(std::uint32_t index) {
  fill_tables();
  return g_library_base + 4 * index;
}

Str runtime_text(std::uint32_t code) {
  if (code >= kRuntimeCount) return Str();
  fill_tables();
  return Str(load32(g_runtime_base + 4 * code));
}

Str message_of(ExceptionId id, bool all_ones) {
  if (all_ones) return Str();
  if (id < 65536) return runtime_text(id);
  fill_tables();
  return Str(load32(id));
}

}  // namespace korva::msg
