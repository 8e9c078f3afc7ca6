// The tools' system calls for their inputs and standard output on POSIX systems (see sys.h).
#include "tools/common/sys.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace tools::sys {

namespace {

// Every signal whose default action ends the process and that can come from outside at any
// moment. SIGPIPE and SIGXFSZ are ignored instead (a failed write says what happened); faults of
// the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) are left to their
// default and to the sanitizers. The real-time signals are added from SIGRTMIN up. digitword's
// console takes SIGXFSZ and SIGSYS as endings instead (runtime/platform/console_posix.cpp): it
// stops a write at a file size limit itself, so a SIGXFSZ there comes from outside.
constexpr int kEnding[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGABRT,   SIGUSR1, SIGUSR2,
    SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Runs only between system calls: a write into a regular file is never cut by the end (the
// kernel cuts one at a page only for a signal that ends the process without a handler), a
// blocked write into a pipe returns having written nothing of its piece. The disposition was
// reset on entry and the signal is not blocked (SA_NODEFER): raising it ends the process now,
// by that signal.
void end_by_signal(int sig) { raise(sig); }

void install_ending(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction act {};
  act.sa_handler = end_by_signal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(sig, &act, nullptr);
}

}  // namespace

void ending_signals(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : kEnding) sigaddset(&set, sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
}

void setup() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t set;
  ending_signals(set);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) == 1) install_ending(sig);
  }
}

void take_arguments(int&, char**&) {}

void error_text(const std::string& text) { std::fputs(text.c_str(), stderr); }

int open_input(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
}

long long read_once(int fd, char* data, std::size_t size) { return read(fd, data, size); }

long long write_once(int fd, const char* data, std::size_t size) { return write(fd, data, size); }

void close_input(int fd) { close(fd); }

long long regular_size(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

void wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  poll(&p, 1, -1);
}

void wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, -1);
}

LineRoom line_room(int fd) {
  LineRoom r;
  struct stat st;
  if (fstat(fd, &st) != 0) return r;
  if (S_ISFIFO(st.st_mode)) r.piece = PIPE_BUF;
  rlimit limit{};
  if (!S_ISREG(st.st_mode) || getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY)
    return r;
  const int flags = fcntl(fd, F_GETFL);
  const off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(fd, 0, SEEK_CUR);
  if (at < 0) return r;
  const auto here = static_cast<std::uint64_t>(at);
  r.room = here >= limit.rlim_cur ? 0 : static_cast<std::uint64_t>(limit.rlim_cur) - here;
  return r;
}

bool reads_standard_output(int fd) {
  struct stat in, out;
  if (fstat(fd, &in) != 0 || fstat(1, &out) != 0 || !S_ISREG(in.st_mode)) return false;
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return false;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 || at < in.st_size;
}

}  // namespace tools::sys
