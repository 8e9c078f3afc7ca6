// Buffered console path, portable: the buffer, its failure state, the report switch and the
// flush rules. What it asks of the operating system goes through console_os.h. See console.h
// for the guarantees.
#include "runtime/platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/console_os.h"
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
std::string* g_capture = nullptr;
ConsoleFailure g_failure = ConsoleFailure::None;  // the first failure of standard output
int g_fd = 1;  // standard output; standard error once a report follows a failure
bool g_error_failed = false;  // standard error failed as well: nothing more is written
bool g_in_report = false;
EndThreadHook g_end_hook = nullptr;

bool is_tty() { return console_os::output_is_terminal(); }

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
    console_os::WriteResult w = console_os::write(
        g_fd == 1 ? console_os::Stream::Output : console_os::Stream::Error, p + *done, n - *done);
    if (w.kind == console_os::WriteKind::Interrupted) continue;
    if (w.kind == console_os::WriteKind::BrokenPipe) return ConsoleFailure::BrokenPipe;
    if (w.kind == console_os::WriteKind::Failed) return ConsoleFailure::Other;
    *done += w.count;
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

// An ending event ends the process as its default action would, but first writes what was
// printed and is still in the buffer: one-byte writes would have left nothing behind.
static void flush_and_die(int ending) {
  console_flush();
  console_os::end_by(ending);
}

void console_startup() {
  console_os::startup();
  refresh_claimable();
  console_os::install_ending(flush_and_die);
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
  return console_os::read_standard_input(c, 1) == 1;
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
  console_os::exit_now(status);
}

[[noreturn]] void end_process(std::int32_t status) {
  console_flush();
  std::exit(status);
}

}  // namespace korva::platform
