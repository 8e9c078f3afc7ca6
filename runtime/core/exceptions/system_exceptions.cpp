// System faults turned into faults of the language (system_exceptions.h): the guard around a
// body that puts the shadow stack back when the guard's own handler ran, the raise of a fault the
// filter lets continue (the address as upper-case hexadecimal, without leading zeros), and the
// last-resort report of a C string.
#include "runtime/core/exceptions/system_exceptions.h"

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/console.h"
#include "runtime/platform/machine.h"
#include "runtime/core/strings/hunk.h"

namespace korva {

std::uint32_t run_guarded(void (*body)(void*), void* arg) {
  Frame* const saved_top = top_frame();
  const std::uint32_t code = platform::run_guarded(body, arg, &raise_hardware_fault);
  if (code != 0) restore_top_frame(saved_top);
  return code;
}

void raise_hardware_fault(std::uint32_t kind, std::uint32_t address, std::uint64_t fault_ip) {
  (void)fault_ip;  // the shadow stack, not the instruction address, names the raising method
  platform::clear_floating_point_flags();
  Str text;
  if (address != 0) {
    char b[8];
    int n = 0;
    for (int shift = 28; shift >= 0; shift -= 4) {
      unsigned d = (address >> shift) & 15u;
      if (n == 0 && d == 0) continue;
      b[n++] = "0123456789ABCDEF"[d];
    }
    text = korva_run::make_string(b, static_cast<std::uint32_t>(n));
  }
  raise_kind(static_cast<std::uint8_t>(kind), text);
}

void report_c_string_and_fail(const char* text) {
  for (const char* p = text; *p; ++p) platform::console_put_byte(static_cast<std::uint8_t>(*p));
  platform::console_put_byte('\n');
  raise_native(kNoMessageFault, Str());
}

}  // namespace korva
