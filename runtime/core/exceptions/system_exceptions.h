// System exceptions as faults of the language.
//
// The platform layer captures processor and operating-system exceptions and describes them
// (platform/system_faults.h); this layer decides what they become: a fault the filter lets
// continue is raised by raise_hardware_fault as exception kind k (runtime code 32 + k), from the
// frame that was on top of the shadow stack when the fault struck. Neither it nor the fault it
// raises unwinds, so it may run on the spare stack that a stack overflow needs.
#pragma once

#include <cstdint>

#include "runtime/platform/system_faults.h"

namespace korva {

// Runs body(arg) under the system fault guard (platform::run_guarded) with raise_hardware_fault
// as the continuation of a fault. When the guard's own handler ran, the body's frames were
// abandoned with their machine state, so the shadow stack is put back to where it stood.
// Returns 0, or the exception code for the guard's handler.
std::uint32_t run_guarded(void (*body)(void*), void* arg);

// Clears pending floating-point flags and raises exception kind k with runtime code 32 + k,
// line 0 and, for a nonzero address, its upper-case hexadecimal text. Never returns.
[[noreturn]] void raise_hardware_fault(std::uint32_t kind, std::uint32_t address,
                                       std::uint64_t fault_ip);

// Writes the text byte by byte to the console, then a line feed, then raises the fault with no
// message (the all-ones id) from a nameless frame. Never returns.
[[noreturn]] void report_c_string_and_fail(const char* text);

}  // namespace korva
