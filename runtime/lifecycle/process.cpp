// The process entry sequence (a native routine: no descriptor) and KORVA_RUN$ELABORATE.
#include "runtime/lifecycle/process.h"

#include <cstdint>

#include "runtime/args/arguments.h"
#include "runtime/core/exceptions/system_exceptions.h"
#include "runtime/io/stream.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/console.h"
#include "runtime/platform/program_name.h"

namespace korva_run {

constinit korva::MethodDescriptor kElaborate{"KORVA_RUN$ELABORATE", 1};

void elaborate(std::uint8_t phase) {
  korva::MethodFrame frame(kElaborate);
  if (phase == 0) return;  // no module needs work before the root method
  korva::root_argument(phase);
  korva_run::korva_run_module(phase);
}

}  // namespace korva_run

namespace korva {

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
  finish_console_output();
}

}  // namespace

std::size_t bam_line(std::uint32_t code, char (&line)[32]) {
  static constexpr char kHead[] = "Bam:  code=";
  std::size_t n = 0;
  for (; kHead[n] != 0; ++n) line[n] = kHead[n];
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    unsigned d = (code >> shift) & 15u;
    if (!started && d == 0 && shift != 0) continue;
    started = true;
    line[n++] = "0123456789abcdef"[d];
  }
  line[n++] = '\n';
  return n;
}

void run_process(int argc, char** argv, char** envp, RootMethod root, const char* program_name) {
  platform::set_program_name(program_name);
  exit_status_word() = 0;
  runtime_startup();
  RootCall call{argc, argv, envp, root};
  if (std::uint32_t code = run_guarded(elaborate_and_run_root, &call)) {
    char line[32];
    platform::console_write(line, bam_line(code, line));
    platform::console_flush();
    exit_status_word() = -1;  // a crash never reads as success
  }
  korva_run::elaborate(1);
  runtime_shutdown();
  platform::end_process(exit_status_word());
}

}  // namespace korva
