// The start and end of a process on the runtime, around any root method, and module
// elaboration.
//
// run_process names the program to the platform, brings the runtime up (address space, console,
// static segment, message tables and the three critical sections: hunk lock, spare lock, line
// buffer lock, in that order), runs elaboration phase 0 and the root method under the system
// fault guard, then elaboration phase 1 outside it, deletes the critical sections and ends the
// process through the C runtime exit with the exit status word. A fault, or an error reported
// without unwinding, ends the process earlier, inside the report.
//
// The exit status word starts at 0. Here it changes only when the guard's own handler runs
// after a system exception ("Bam:  code=..." and -1): a crash never reads as success.
#pragma once

#include <cstdint>

#include "runtime/core/exceptions/exceptions.h"

namespace korva {

// The root method's shape: argument count, argument vector, environment.
using RootMethod = void (*)(std::int32_t argc, char** argv, char** envp);

// The entry sequence around a root method. program_name starts the platform's last-resort
// messages (a literal: it must outlive the process).
[[noreturn]] void run_process(int argc, char** argv, char** envp, RootMethod root,
                              const char* program_name);

// "Bam:  code=" and the code in lower-case hexadecimal without leading zeros, then a line feed:
// the text of the guard's own handler.
std::size_t bam_line(std::uint32_t code, char (&line)[32]);

}  // namespace korva

namespace korva_run {

extern constinit korva::MethodDescriptor kElaborate;

// KORVA_RUN$ELABORATE: phase 0 elaborates (nothing to do), phase 1 finalises the argument
// module and then the runtime module.
void elaborate(std::uint8_t phase);

}  // namespace korva_run
