// Buffered console path. See console.h for the guarantees.
#include "runtime/platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/files.h"

namespace korva::platform {

namespace detail {
unsigned char g_console_buffer[kConsoleBufferSize];
std::size_t g_console_used = 0;
bool g_console_claimable = false;
}  // namespace detail

namespace {

unsigned char* const g_buffer = detail::g_console_buffer;
std::size_t& g_used = detail::g_console_used;

std::size_t g_done = 0;  // bytes of the buffer already written by a flush in progress
int g_tty = -1;  // unknown until first write
std::string* g_capture = nullptr;
ConsoleFailure g_failure = ConsoleFailure::None;  // the first failure of standard output
int g_fd = 1;  // standard output; standard error once a report follows a failure
bool g_error_failed = false;  // standard error failed as well: nothing more is written
bool g_in_report = false;
EndThreadHook g_end_hook = nullptr;

bool is_tty() {
  if (g_tty < 0) g_tty = isatty(1) ? 1 : 0;
  return g_tty == 1;
}

// Whether a write can still go somewhere: standard output before any failure, standard error
// while a report goes there.
bool writable() { return g_fd == 1 ? g_failure == ConsoleFailure::None : !g_error_failed; }

// Whether console_claim may hand out room: plain buffered output to a healthy standard output
// (no capture, not a terminal, which flushes at every line end). Kept up to date by every
// change of that state.
void refresh_claimable() {
  detail::g_console_claimable =
      !g_capture && g_fd == 1 && g_failure == ConsoleFailure::None && !g_in_report && !is_tty();
}

// Writes p[*done, n) to the console's descriptor, advancing *done as bytes go out (a signal
// handler's flush goes on from there). Interrupted and partial writes are retried; any other
// failure is returned.
ConsoleFailure write_all(const unsigned char* p, std::size_t n, std::size_t* done) {
  if (g_capture && g_fd == 1) {
    g_capture->append(reinterpret_cast<const char*>(p + *done), n - *done);
    *done = n;
    return ConsoleFailure::None;
  }
  while (*done < n) {
    if (std::uint32_t e = file_seam_write_error(g_fd))
      return e == kErrBrokenPipe ? ConsoleFailure::BrokenPipe : ConsoleFailure::Other;
    ssize_t w = ::write(g_fd, p + *done, n - *done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno == EPIPE ? ConsoleFailure::BrokenPipe : ConsoleFailure::Other;
    }
    if (w == 0) return ConsoleFailure::Other;
    *done += static_cast<std::size_t>(w);
  }
  return ConsoleFailure::None;
}

// A write of the console's descriptor failed. During a report, a failure of standard output
// other than a broken pipe moves the console to standard error.
void failed(ConsoleFailure f) {
  if (g_fd == 2) {
    g_error_failed = true;
    return;
  }
  g_failure = f;
  if (g_in_report && f == ConsoleFailure::Other) g_fd = 2;
  refresh_claimable();
}

}  // namespace

// A termination signal ends the process as its default action would, but first writes what was
// printed and is still in the buffer: one-byte writes would have left nothing behind.
static void flush_and_die(int sig) {
  console_flush();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void console_startup() {
  ::signal(SIGPIPE, SIG_IGN);
  refresh_claimable();
  struct sigaction sa{};
  sa.sa_handler = flush_and_die;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ}) {
    struct sigaction old{};
    // A signal that the parent told us to ignore stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

bool console_flush() {
  // Progress is kept in g_done, so a flush from a signal handler that interrupts this one goes
  // on where it stopped instead of writing bytes twice.
  while (g_used != 0) {
    if (!writable()) {
      g_used = 0;  // nothing more reaches the output
      g_done = 0;
      break;
    }
    ConsoleFailure f = write_all(g_buffer, g_used, &g_done);
    g_done = 0;
    if (f == ConsoleFailure::None) {
      g_used = 0;
      break;
    }
    failed(f);  // after a move to standard error, the buffer is written whole there
  }
  return writable();
}

bool console_put_byte(std::uint8_t c) {
  if (!writable()) return false;
  g_buffer[g_used++] = c;
  if (g_used == kConsoleBufferSize || (c == '\n' && !g_capture && is_tty())) return console_flush();
  return true;
}

bool console_write(const void* data, std::size_t n) {
  if (!writable()) return false;
  auto p = static_cast<const unsigned char*>(data);
  if (!g_capture && is_tty()) {
    for (std::size_t i = 0; i < n; ++i)
      if (!console_put_byte(p[i])) return false;
    return true;
  }
  while (n > 0) {
    std::size_t room = kConsoleBufferSize - g_used;
    if (n >= room && g_used == 0) {
      // Large writes bypass the buffer in whole buffer-sized pieces.
      std::size_t whole = n - n % kConsoleBufferSize;
      for (;;) {
        std::size_t done = 0;
        ConsoleFailure f = write_all(p, whole, &done);
        if (f == ConsoleFailure::None) break;
        failed(f);
        if (!writable()) return false;
      }
      p += whole;
      n -= whole;
      continue;
    }
    std::size_t k = n < room ? n : room;
    std::memcpy(g_buffer + g_used, p, k);
    g_used += k;
    p += k;
    n -= k;
    if (g_used == kConsoleBufferSize && !console_flush()) return false;
  }
  return true;
}

ConsoleFailure console_failure() { return g_failure; }

bool console_report_begin() {
  console_flush();  // what the program printed comes first, or its failure shows now
  g_in_report = true;
  if (g_failure == ConsoleFailure::Other) g_fd = 2;
  refresh_claimable();
  return writable();
}

bool console_report_end() {
  console_flush();
  g_in_report = false;
  refresh_claimable();
  return g_failure == ConsoleFailure::None;
}

bool console_get_byte(std::uint8_t* c) {
  console_flush();
  std::fflush(stdout);
  for (;;) {
    ssize_t r = ::read(0, c, 1);
    if (r == 1) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

void console_set_capture(std::string* capture) {
  console_flush();
  g_capture = capture;
  g_in_report = false;
  refresh_claimable();
}

void console_set_failure(ConsoleFailure failure) {
  g_used = 0;
  g_done = 0;
  g_failure = failure;
  g_fd = 1;
  g_error_failed = false;
  g_in_report = false;
  refresh_claimable();
}

void set_end_thread_hook(EndThreadHook hook) { g_end_hook = hook; }

[[noreturn]] void end_thread(std::int32_t status) {
  console_flush();
  std::fflush(stdout);
  if (g_end_hook) {
    g_end_hook(status);
    std::abort();  // a hook that returns is a bug in the test harness
  }
  ::_exit(status);
}

[[noreturn]] void end_process(std::int32_t status) {
  console_flush();
  std::exit(status);
}

}  // namespace korva::platform
