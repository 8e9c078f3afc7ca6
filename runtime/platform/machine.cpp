// The processor-dependent routines of machine.h that are no inline code: whether the processor
// has the population count (asked once, before main, of what the C library knows), clearing the
// floating-point flags and loading the x87 control word.
#include "runtime/platform/machine.h"

#if !defined(__x86_64__) && !defined(__i386__) && !defined(__aarch64__)
#include <cfenv>
#endif
#if defined(KORVA_BIT_COUNT_CHOSEN_AT_RUN_TIME) && defined(__GLIBC__) && \
    __has_include(<sys/platform/x86.h>)
// The GNU C library's record of one CPUID leaf (since 2.33, <sys/platform/x86.h>, whose inline
// readers clang cannot compile as C++): the registers as the processor gave them and the features
// the library found usable.
struct CpuidLeaf {
  unsigned int cpuid[4];  // eax, ebx, ecx, edx
  unsigned int active[4];
};
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the library's name
extern "C" const CpuidLeaf* __x86_get_cpuid_feature_leaf(unsigned int leaf);
#define KORVA_CPU_FEATURES_FROM_C_LIBRARY 1
#endif

namespace korva::platform {

#if defined(KORVA_BIT_COUNT_CHOSEN_AT_RUN_TIME)
// Asked before main: nothing counts bits before then. The GNU C library has asked the processor
// already, before main, and keeps the answers: reading them costs no CPUID, an instruction that a
// virtual machine's host carries out for its guest at several microseconds each (the compiler's
// own query makes a dozen at every start).
const bool g_has_bit_count = [] {
#if defined(KORVA_CPU_FEATURES_FROM_C_LIBRARY)
  constexpr unsigned kLeaf1 = 0, kEcx = 2, kPopcnt = 1u << 23;  // CPUID leaf 1, ECX bit 23
  return (__x86_get_cpuid_feature_leaf(kLeaf1)->active[kEcx] & kPopcnt) != 0;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") != 0;
#endif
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
