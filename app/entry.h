// The process entry routine and module elaboration.
//
// run_process brings the runtime up (address space, static segment, message tables and the
// three critical sections: hunk lock, spare lock, line buffer lock, in that order), runs
// elaboration phase 0 and the root method under the system fault guard, then elaboration
// phase 1 outside it, deletes the critical sections and ends the process through the C runtime
// exit with the exit status word. A fault, or an error reported without unwinding, ends the
// process earlier, inside the report.
#pragma once

#include <cstdint>

#include "runtime/exceptions/exceptions.h"

namespace app {

// The root method's shape: argument count, argument vector, environment.
using RootMethod = void (*)(std::int32_t argc, char** argv, char** envp);

// The entry sequence around any root method (the fault test programs bring their own).
[[noreturn]] void run_process(int argc, char** argv, char** envp, RootMethod root);

// digitword's entry: run_process with ROOT.
[[noreturn]] void process_main(int argc, char** argv, char** envp);

}  // namespace app

namespace korva_run {

extern constinit korva::MethodDescriptor kElaborate;

// KORVA_RUN$ELABORATE: phase 0 elaborates (nothing to do), phase 1 finalises the argument
// module and then the runtime module.
void elaborate(std::uint8_t phase);

}  // namespace korva_run
