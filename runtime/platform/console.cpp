// Buffered console path. See console.h for the guarantees.
#include "runtime/platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korva::platform {

namespace {

unsigned char g_buffer[kConsoleBufferSize];
std::size_t g_used = 0;
std::size_t g_done = 0;  // bytes of the buffer already written by a flush in progress
int g_tty = -1;  // unknown until first write
std::string* g_capture = nullptr;
bool g_fail = false;
EndThreadHook g_end_hook = nullptr;

bool is_tty() {
  if (g_tty < 0) g_tty = isatty(1) ? 1 : 0;
  return g_tty == 1;
}

void sink(const unsigned char* p, std::size_t n) {
  if (g_fail) return;
  if (g_capture) {
    g_capture->append(reinterpret_cast<const char*>(p), n);
    return;
  }
  while (n > 0) {
    ssize_t w = ::write(1, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // console failures are ignored
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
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

void console_flush() {
  if (g_used == 0) return;
  if (g_fail || g_capture) {
    std::size_t n = g_used;
    g_used = 0;
    sink(g_buffer, n);
    return;
  }
  // Progress is kept in g_done, so a flush from a signal handler that interrupts this one goes
  // on where it stopped instead of writing bytes twice.
  while (g_done < g_used) {
    ssize_t w = ::write(1, g_buffer + g_done, g_used - g_done);
    if (w < 0) {
      if (errno == EINTR) continue;
      break;  // console failures are ignored
    }
    g_done += static_cast<std::size_t>(w);
  }
  g_used = 0;
  g_done = 0;
}

void console_put_byte(std::uint8_t c) {
  g_buffer[g_used++] = c;
  if (g_used == kConsoleBufferSize || (c == '\n' && !g_capture && is_tty())) console_flush();
}

void console_write(const void* data, std::size_t n) {
  auto p = static_cast<const unsigned char*>(data);
  if (!g_capture && is_tty()) {
    for (std::size_t i = 0; i < n; ++i) console_put_byte(p[i]);
    return;
  }
  while (n > 0) {
    std::size_t room = kConsoleBufferSize - g_used;
    if (n >= room && g_used == 0) {
      // Large writes bypass the buffer in whole buffer-sized pieces.
      std::size_t whole = n - n % kConsoleBufferSize;
      sink(p, whole);
      p += whole;
      n -= whole;
      continue;
    }
    std::size_t k = n < room ? n : room;
    std::memcpy(g_buffer + g_used, p, k);
    g_used += k;
    p += k;
    n -= k;
    if (g_used == kConsoleBufferSize) console_flush();
  }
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
}

void console_set_write_failure(bool fail) { g_fail = fail; }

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
