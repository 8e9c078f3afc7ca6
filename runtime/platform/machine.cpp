#include "runtime/platform/machine.h"

namespace korva::platform {

#if defined(KORVA_BIT_COUNT_CHOSEN_AT_RUN_TIME)
// Asked before main: nothing counts bits before then.
const bool g_has_bit_count = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") != 0;
}();
#endif

void load_fpu_control_word(std::uint16_t word) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fldcw %0" : : "m"(word));
#else
  (void)word;
#endif
}

}  // namespace korva::platform
