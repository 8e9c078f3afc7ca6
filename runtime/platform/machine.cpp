#include "runtime/platform/machine.h"

namespace korva::platform {

void load_fpu_control_word(std::uint16_t word) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fldcw %0" : : "m"(word));
#else
  (void)word;
#endif
}

}  // namespace korva::platform
