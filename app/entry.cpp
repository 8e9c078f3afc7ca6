// The process entry routine (a native routine: no descriptor) and KORVA_RUN$ELABORATE.
//
// The exit status word starts at 0. It changes only when an error unwinds out of ROOT (the root
// report stores that error's status), when ROOT reports a missing dictionary path (-4), and when
// the guard's own handler runs after a system exception (-1): none of those runs is a success.
#include "app/entry.h"

#include <cstdint>

#include "runtime/args/arguments.h"
#include "runtime/exceptions/system_exceptions.h"
#include "runtime/io/stream.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/console.h"

namespace korva_run {

constinit korva::MethodDescriptor kElaborate{"KORVA_RUN$ELABORATE", 1};

void elaborate(std::uint8_t phase) {
  korva::MethodFrame frame(kElaborate);
  if (phase == 0) return;  // no module needs work before the root method
  korva::root_argument(phase);
  korva_run::korva_run_module(phase);
}

}  // namespace korva_run

namespace app {

namespace {

struct RootCall {
  int argc;
  char** argv;
  char** envp;
  RootMethod root;
};

void elaborate_and_run_root(void* p) {
  auto* call = static_cast<RootCall*>(p);
  korva_run::elaborate(0);
  call->root(call->argc, call->argv, call->envp);
  // Output still buffered is part of the run: if it cannot be written, the run has failed.
  korva::finish_console_output();
}

// "Bam:  code=%x" and a line feed: the code in lower-case hexadecimal without leading zeros.
void write_bam_line(std::uint32_t code) {
  char line[32] = "Bam:  code=";
  int n = 11;
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    unsigned d = (code >> shift) & 15u;
    if (!started && d == 0 && shift != 0) continue;
    started = true;
    line[n++] = "0123456789abcdef"[d];
  }
  line[n++] = '\n';
  korva::platform::console_write(line, static_cast<std::size_t>(n));
  korva::platform::console_flush();
}

}  // namespace

void run_process(int argc, char** argv, char** envp, RootMethod root) {
  korva::exit_status_word() = 0;
  korva::runtime_startup();
  RootCall call{argc, argv, envp, root};
  if (std::uint32_t code = korva::run_guarded(elaborate_and_run_root, &call)) {
    write_bam_line(code);
    korva::exit_status_word() = -1;  // a crash never reads as success
  }
  korva_run::elaborate(1);
  korva::runtime_shutdown();
  korva::platform::end_process(korva::exit_status_word());
}

}  // namespace app
