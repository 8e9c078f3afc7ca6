// The console's system side over POSIX (see console_os.h for the contract).
//
// Invariants:
//   - Every ending signal is installed without SA_RESTART and with SA_NODEFER and an empty mask,
//     so a write blocked on a full pipe returns (Interrupted or a partial count) and a second
//     signal, the deadline's SIGALRM included, reaches the hook even while it runs.
//   - A signal the parent set to SIG_IGN stays ignored; SIGPIPE is always ignored. SIGALRM, the
//     deadline's signal, is unblocked at start-up, whatever mask was inherited; SIGXFSZ is caught
//     from start-up on, the other endings from the console's first byte on, their mask kept.
//   - A SIGXFSZ that the kernel raised for the process's own write (SI_USER from its own pid) only
//     returns: the write fails with EFBIG and is reported as a failed write.
//   - After the deadline passes, the process ends by the event once the output stood still for
//     two 50 ms ticks (no write went out, its pipes hold what they held), or when the grace is
//     used up: a reader that takes bytes gets the line under way finished, a stalled one
//     does not hold the end.
//   - The file-size limit is read once at start-up; room_before_size_limit() costs no system call
//     when there is none.
#include "runtime/platform/console_os.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace korva::platform::console_os {

namespace {

// The catchable signals whose default action ends the process, processor faults (system_faults)
// and SIGPIPE (a failed write) aside. The real-time signals are added at install time. A write
// stops at a file size limit before it raises SIGXFSZ (room_before_size_limit), so a SIGXFSZ
// comes from outside and ends the run like the others. The tools' list differs on purpose
// (tools/common/sys_posix.cpp, which digitword-dict's output door takes too): a temporary file
// has no line ends to stop at, so they ignore SIGXFSZ, to get a failed write instead, and they
// count SIGSYS among the program's own faults, left to their default.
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
volatile sig_atomic_t g_deadline_passed = 0;
rlim_t g_size_limit = RLIM_INFINITY;

// After the deadline (Grace): the output moved when a write went out or what its pipes hold
// changed (the reader took bytes or the writer put some). Only the SIGALRM handler looks.
Grace g_grace;
volatile sig_atomic_t g_writes = 0;  // writes that put bytes out
sig_atomic_t g_writes_seen = 0;
int g_unread_seen[2] = {-1, -1};

void set_timer(unsigned milliseconds) {
  struct itimerval t {};
  t.it_value.tv_sec = milliseconds / 1000;
  t.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  if (milliseconds == 0) t.it_value.tv_usec = 1;  // (0 would disarm it)
  ::setitimer(ITIMER_REAL, &t, nullptr);
}

// The bytes a pipe (or socket) holds unread, or -1 when the descriptor cannot say.
int unread(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Whether the output moved since the last look, and remembers what it saw.
bool output_moved() {
  bool moved = g_writes != g_writes_seen;
  g_writes_seen = g_writes;
  for (int fd = 1; fd <= 2; ++fd) {
    const int now = unread(fd);
    moved = moved || now != g_unread_seen[fd - 1];
    g_unread_seen[fd - 1] = now;
  }
  return moved;
}

void on_ending(int sig) { g_hook(sig); }

// The size limit's own SIGXFSZ is the failure of the write that met it, not an ending. It is
// caught from start-up on, before the other endings: a write that is not the console's (a
// library's message, an emulator's own file) may meet the limit first. Until the endings are
// installed there is nothing to write, and one from outside ends the process at once.
void on_size_limit(int sig, siginfo_t* si, void*) {
  if (si && si->si_code == SI_USER && si->si_pid == ::getpid()) return;
  if (g_hook) {
    g_hook(sig);
    return;
  }
  end_by(sig);
}

// The first expiry passes the deadline (the write it interrupts returns); the later ones end the
// process once the output stands still or the grace is used up.
void on_deadline(int) {
  if (!g_deadline_passed) {
    g_deadline_passed = 1;
    output_moved();
    set_timer(Grace::kTickMs);
    return;
  }
  if (g_grace.over_after(output_moved())) end_by(g_deadline_ending);
  set_timer(Grace::kTickMs);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER;
  sigaction(sig, &sa, nullptr);
}

// Waits until fd is ready for `events` (POLLOUT: it can take a byte; POLLIN: it has one), its
// other end has gone, or a signal interrupts the wait: for a descriptor left non-blocking.
void wait_until_ready(int fd, short events) {
  struct pollfd p {
    fd, events, 0
  };
  ::poll(&p, 1, -1);
}

}  // namespace

void startup() {
  ::signal(SIGPIPE, SIG_IGN);
  unblock(SIGALRM);
  // SIGXFSZ at once (see on_size_limit), unless the parent ignores it: asked first, so that it
  // is never caught while it should be ignored.
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 &&
      ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_IGN)) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = on_size_limit;
    sa.sa_flags = SA_NODEFER | SA_SIGINFO;
    sigaction(SIGXFSZ, &sa, nullptr);
  }
  struct rlimit limit {};
  g_size_limit = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

WriteResult write(Stream stream, const void* p, std::size_t n) {
  const int fd = static_cast<int>(stream);
  ssize_t w = ::write(fd, p, n);
  if (w > 0) {
    g_writes = g_writes + 1;
    return {WriteKind::Written, static_cast<std::size_t>(w)};
  }
  if (w < 0 && errno == EINTR) return {WriteKind::Interrupted, 0};
  if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    wait_until_ready(fd, POLLOUT);
    return {WriteKind::Interrupted, 0};
  }
  if (w < 0 && errno == EPIPE) return {WriteKind::BrokenPipe, 0};
  return {WriteKind::Failed, 0};
}

std::uint64_t room_before_size_limit(Stream stream) {
  if (g_size_limit == RLIM_INFINITY) return UINT64_MAX;
  const int fd = static_cast<int>(stream);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return UINT64_MAX;
  const int flags = ::fcntl(fd, F_GETFL);
  const off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return UINT64_MAX;
  const auto here = static_cast<std::uint64_t>(at);
  return here >= g_size_limit ? 0 : static_cast<std::uint64_t>(g_size_limit) - here;
}

bool output_is_terminal() { return ::isatty(1) != 0; }

bool output_is_regular_file() {
  struct stat st;
  return ::fstat(1, &st) == 0 && S_ISREG(st.st_mode);
}

bool input_may_wait(FileHandle h) {
  if (file_known_regular(h)) return false;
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

std::int64_t read_standard_input(void* p, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(0, p, n);
    if (r >= 0) return r;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_until_ready(0, POLLIN);
      continue;
    }
    if (errno != EINTR) return -1;
  }
}

// One call per signal: each handler goes in and hands back the action it replaced, and a
// signal the parent ignored gets that action back. The endings are blocked meanwhile, so
// none can reach a handler that is about to be taken out again: one that came for an ignored
// signal is discarded when it is ignored again, the others are delivered once the mask is put
// back (SIGALRM taken out of it, as at start-up).
void install_ending(EndingHook hook) {
  g_hook = hook;
  sigset_t endings, previous;
  sigemptyset(&endings);
  for (int sig : kEndingSignals) sigaddset(&endings, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&endings, sig);
  ::sigprocmask(SIG_BLOCK, &endings, &previous);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  auto install_keeping_ignored = [&sa](int sig) {
    struct sigaction old {};
    if (sigaction(sig, &sa, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
      sigaction(sig, &old, nullptr);
  };
  sa.sa_handler = on_ending;
  sa.sa_flags = SA_NODEFER;
  for (int sig : kEndingSignals)
    if (sig != SIGXFSZ) install_keeping_ignored(sig);  // (SIGXFSZ: at start-up)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_keeping_ignored(sig);
  sigdelset(&previous, SIGALRM);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void arm_deadline(int ending, unsigned milliseconds, unsigned grace_milliseconds) {
  if (g_deadline_ending != 0) return;
  g_deadline_ending = ending;
  g_grace.left_ms = static_cast<int>(grace_milliseconds);
  install(SIGALRM, on_deadline);
  unblock(SIGALRM);
  set_timer(milliseconds);
}

bool deadline_passed() { return g_deadline_passed != 0; }

[[noreturn]] void end_by(int ending) {
  ::signal(ending, SIG_DFL);
  unblock(ending);
  ::raise(ending);
  ::_exit(128 + ending);  // a signal whose default does not end the process
}

[[noreturn]] void exit_now(std::int32_t status) { ::_exit(status); }

[[noreturn]] void wait_for_end() {
  for (;;) ::pause();
}

}  // namespace korva::platform::console_os
