// digitword's entry: the runtime's process start (runtime/lifecycle/process.h) with ROOT and the
// program's name.
//
// Besides the runtime's own change to the exit status word (-1 after a system exception), ROOT's
// report stores the status of an error that unwinds out of it (-4 for a missing input file), and
// ROOT sets -4 when started without a Code argument: none of those runs is a success.
#pragma once

namespace app {

[[noreturn]] void process_main(int argc, char** argv, char** envp);

}  // namespace app
