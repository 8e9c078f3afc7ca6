// The console's system side over POSIX (see console_os.h for the contract).
//
// Invariants:
//   - Every ending signal is installed without SA_RESTART and with SA_NODEFER and an empty mask,
//     so a write blocked on a full pipe returns (Interrupted or a partial count) and a second
//     signal, the deadline's SIGALRM included, reaches the hook even while it runs.
//   - A signal the parent set to SIG_IGN stays ignored; SIGPIPE is always ignored.
#include "runtime/platform/console_os.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace korva::platform::console_os {

namespace {

// The catchable signals whose default action ends the process, processor faults (system_faults)
// and SIGPIPE (a failed write) aside. The real-time signals are added at install time.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
    SIGABRT,   SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSYS,  SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

EndingHook g_hook = nullptr;
volatile sig_atomic_t g_deadline_ending = 0;

void on_ending(int sig) { g_hook(sig); }

void on_deadline(int) { end_by(g_deadline_ending); }

void install(int sig, void (*handler)(int), bool keep_ignored) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER;
  struct sigaction old {};
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void startup() { ::signal(SIGPIPE, SIG_IGN); }

WriteResult write(Stream stream, const void* p, std::size_t n) {
  ssize_t w = ::write(static_cast<int>(stream), p, n);
  if (w > 0) return {WriteKind::Written, static_cast<std::size_t>(w)};
  if (w < 0 && errno == EINTR) return {WriteKind::Interrupted, 0};
  if (w < 0 && errno == EPIPE) return {WriteKind::BrokenPipe, 0};
  return {WriteKind::Failed, 0};
}

bool output_is_terminal() { return ::isatty(1) != 0; }

bool output_is_regular_file() {
  struct stat st;
  return ::fstat(1, &st) == 0 && S_ISREG(st.st_mode);
}

bool input_may_wait(FileHandle h) {
  struct stat st;
  if (::fstat(h, &st) != 0 || S_ISREG(st.st_mode)) return false;
  struct pollfd p {
    h, POLLIN, 0
  };
  int r;
  do r = ::poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  return r == 0;
}

bool standard_input_may_wait() { return input_may_wait(0); }

std::int64_t read_standard_input(void* p, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(0, p, n);
    if (r >= 0) return r;
    if (errno != EINTR) return -1;
  }
}

void install_ending(EndingHook hook) {
  g_hook = hook;
  for (int sig : kEndingSignals) install(sig, on_ending, true);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, on_ending, true);
}

void arm_deadline(int ending, unsigned milliseconds) {
  if (g_deadline_ending != 0) return;
  g_deadline_ending = ending;
  install(SIGALRM, on_deadline, false);
  struct itimerval t {};
  t.it_value.tv_sec = milliseconds / 1000;
  t.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &t, nullptr);
}

[[noreturn]] void end_by(int ending) {
  ::signal(ending, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, ending);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(ending);
  ::_exit(128 + ending);  // a signal whose default does not end the process
}

[[noreturn]] void exit_now(std::int32_t status) { ::_exit(status); }

[[noreturn]] void wait_for_end() {
  for (;;) ::pause();
}

}  // namespace korva::platform::console_os
