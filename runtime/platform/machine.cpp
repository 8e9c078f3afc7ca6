// The processor-dependent routines of machine.h that are no inline code: whether the processor
// has the population count (asked once, before main), clearing the floating-point flags and
// loading the x87 control word.
#include "runtime/platform/machine.h"

#if !defined(__x86_64__) && !defined(__i386__) && !defined(__aarch64__)
#include <cfenv>
#endif

namespace korva::platform {

#if defined(KORVA_BIT_COUNT_CHOSEN_AT_RUN_TIME)
// Asked before main: nothing counts bits before then.
const bool g_has_bit_count = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") != 0;
}();
#endif

void clear_floating_point_flags() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fnclex");
  std::uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr &= ~0x3Fu;  // the six exception flags
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#elif defined(__aarch64__)
  std::uint64_t fpsr;
  __asm__ volatile("mrs %0, fpsr" : "=r"(fpsr));
  fpsr &= ~std::uint64_t{0x9F};  // IOC, DZC, OFC, UFC, IXC and IDC
  __asm__ volatile("msr fpsr, %0" : : "r"(fpsr));
#else
  std::feclearexcept(FE_ALL_EXCEPT);
#endif
}

void load_fpu_control_word(std::uint16_t word) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fldcw %0" : : "m"(word));
#else
  (void)word;
#endif
}

}  // namespace korva::platform
