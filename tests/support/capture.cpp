// The test harnesses of capture.h: in process (the console captured in a string, the end of the
// thread thrown and caught) and in a child process (the real console, seen through pipes; on
// Windows a new process of the test program that runs the one call).
#include "tests/support/capture.h"

#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/temp_dir.h"
#include "tests/support/win_process.h"
#else
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/read_pipes.h"
#endif

#include <cstdlib>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/console.h"
#include "runtime/core/strings/hunk.h"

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

#if defined(_WIN32)
// Windows has no fork: the test program starts itself again with a filter for the running test
// and the number of the run_forked call wanted (kForkedCall). The child runs the test from its
// start; the calls before the wanted one return at once without running anything, and the
// wanted one runs fn with the real console and ends the process as the entry routine does.
namespace {
constexpr const char* kForkedCall = "KORVA_TEST_FORKED_CALL";
std::string g_test;  // the test whose calls are being counted
int g_calls = 0;

int next_call() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "";
  if (name != g_test) {
    g_test = name;
    g_calls = 0;
  }
  return g_calls++;
}
}  // namespace

bool in_forked_child() { return std::getenv(kForkedCall) != nullptr; }

Outcome run_forked(const std::function<void()>& fn) {
  Outcome o;
  platform::console_flush();
  const int call = next_call();
  if (const char* wanted = std::getenv(kForkedCall)) {
    if (call != std::atoi(wanted)) return o;
    platform::console_set_capture(nullptr);
    platform::set_end_thread_hook(nullptr);
    fn();
    platform::end_process(exit_status_word());
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  char self8[4 * MAX_PATH];
  WideCharToMultiByte(CP_UTF8, 0, self, -1, self8, sizeof self8, nullptr, nullptr);
  SetEnvironmentVariableA(kForkedCall, std::to_string(call).c_str());
  SetEnvironmentVariableA(kForkedParent, std::to_string(GetCurrentProcessId()).c_str());
  win::Run r = win::run(self8, {"--gtest_filter=" + g_test});
  SetEnvironmentVariableA(kForkedCall, nullptr);
  SetEnvironmentVariableA(kForkedParent, nullptr);
  o.out = std::move(r.out);
  o.err = std::move(r.err);
  o.ended = true;
  // As a POSIX parent sees it: the low 8 bits of an exit status word (-4 is 252), and -1 for
  // an end by a system exception (its code, 0xC0000005 and the like, is no status word).
  o.status =
      r.status < 256 || r.status >= 0xFFFFFF00u ? static_cast<std::int32_t>(r.status & 0xFF) : -1;
  return o;
}
#else
bool in_forked_child() { return false; }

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
#endif

std::string text(Str s) {
  std::uint8_t scratch[3];
  return std::string(view(s, scratch));
}

Str make(const std::string& s) {
  return korva_run::make_string(s.data(), static_cast<std::uint32_t>(s.size()));
}

}  // namespace korva::test
