#include "tests/support/capture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/exceptions/exceptions.h"
#include "runtime/platform/console.h"
#include "runtime/strings/hunk.h"
#include "tests/support/read_pipes.h"

namespace korva::test {

namespace {
struct ThreadEnded {
  std::int32_t status;
};
[[noreturn]] void throw_thread_ended(std::int32_t status) { throw ThreadEnded{status}; }
}  // namespace

Outcome run_captured(const std::function<void()>& fn) {
  Outcome o;
  platform::console_set_capture(&o.out);
  platform::set_end_thread_hook(throw_thread_ended);
  try {
    fn();
  } catch (const ThreadEnded& e) {
    o.ended = true;
    o.status = e.status;
  }
  platform::console_flush();
  platform::console_set_capture(nullptr);
  reset_exception_state();
  return o;
}

Outcome run_forked(const std::function<void()>& fn) {
  Outcome o;
  platform::console_flush();
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(out[0]);
    close(err[0]);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[1]);
    close(err[1]);
    platform::console_set_capture(nullptr);
    platform::set_end_thread_hook(nullptr);
    fn();
    platform::end_process(exit_status_word());
  }
  close(out[1]);
  close(err[1]);
  korva::test::read_both_pipes(out[0], err[0], o.out, o.err);
  int st = 0;
  waitpid(pid, &st, 0);
  o.ended = true;
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

std::string text(Str s) {
  std::uint8_t scratch[3];
  return std::string(view(s, scratch));
}

Str make(const std::string& s) {
  return korva_run::make_string(s.data(), static_cast<std::uint32_t>(s.size()));
}

}  // namespace korva::test
