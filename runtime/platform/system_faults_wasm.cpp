// System faults in WebAssembly: there are no signals. A trap of the machine (an access past the
// end of the memory, an integer division by zero, an unreachable instruction) cannot be caught
// inside the module: it ends the call into it as an error of the JavaScript that called (the
// page starts a fresh module then). What the guard can do here is what needs no signal: a C++
// exception of a foreign type that escapes the body is reported as on every platform.
#include "runtime/platform/system_faults.h"

namespace korva::platform {

std::uint32_t run_guarded(void (*body)(void*), void* arg, FaultContinuation continue_at) {
  return run_catching(body, arg, continue_at);
}

// ---- for tests only ---------------------------------------------------------------------------

const ExceptionRecord& last_described_signal() {
  static const ExceptionRecord none;  // no signal is ever described here
  return none;
}

}  // namespace korva::platform
