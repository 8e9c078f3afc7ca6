// Buffered console path, portable: the buffer, its failure state, the report switch, the flush
// and ending rules. What it asks of the operating system goes through console_os.h. See
// console.h for the guarantees.
//
// Invariants:
//   - g_console_buffer[0, g_console.used) is what was printed and not yet written; of it, [0, g_done) has
//     already reached the output (a write in progress, made of several partial writes). Bytes
//     below g_console.used are final: a line assembled in the room becomes visible only by the commit
//     that moves g_console.used past it.
//   - Every change of g_done, every move of the buffer's tail and every system write happens
//     while the console is held (g_held). Only g_console.used grows outside the hold.
//   - A write of standard output ends at a line end unless one line fills the whole buffer.
//
// How an ending event is handled, and why this way. The event's hook records the ending (the
// first one wins) and arms the deadline. If the console is not held, nothing is half done: the
// hook holds it, writes the complete lines from g_done on and ends the process. If it is held
// (a write or a move of the tail is under way on the interrupted or another thread), the hook
// only returns: the holder looks for a recorded ending before each system write and when it
// lets the console go, and ends the process there, where g_done is exact. So no byte is written
// twice and none of a finished line is lost, whatever instruction the event arrives at. Blocking
// the signals around each write instead would cost two system calls per write and would not
// carry over to Windows, whose control events arrive on another thread; the hold is one atomic
// exchange, valid for both. An event that arrives while a write blocks on a full pipe interrupts
// it (no restart), so the holder sees it at once; the deadline ends the process by the event
// even if the output never drains. A second event, or the deadline, ends the process at once.
#include "runtime/platform/console.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/console_os.h"
#include "runtime/platform/files.h"

namespace korva::platform {

constinit Console g_console;
unsigned char g_console_buffer[kConsoleBufferSize];

namespace {

// How long an ending may spend writing the finished lines before it ends without them.
constexpr unsigned kEndingDeadlineMs = 500;

std::size_t g_done = 0;
std::atomic<int> g_held{0};
std::atomic<int> g_ending{0};  // the first ending event recorded, 0 for none

int g_tty = -1;  // unknown until asked
std::string* g_capture = nullptr;
ConsoleFailure g_failure = ConsoleFailure::None;  // the first failure of standard output
int g_fd = 1;                 // standard output; standard error once a report follows a failure
bool g_error_failed = false;  // standard error failed as well: nothing more is written
bool g_in_report = false;
EndThreadHook g_end_hook = nullptr;

std::size_t used() { return g_console.used.load(std::memory_order_relaxed); }
void set_used(std::size_t n) { g_console.used.store(n, std::memory_order_release); }

bool is_tty() {
  if (g_tty < 0) g_tty = console_os::output_is_terminal() ? 1 : 0;
  return g_tty == 1;
}

// Whether a write can still go somewhere: standard output before any failure, standard error
// while a report goes there.
bool writable() { return g_fd == 1 ? g_failure == ConsoleFailure::None : !g_error_failed; }

// Whether console_room may hand out room: plain buffered output to a healthy standard output
// (no capture, not a terminal, which is written line by line). Kept up to date by every change
// of that state.
void refresh_claimable() {
  g_console.claimable =
      !g_capture && g_fd == 1 && g_failure == ConsoleFailure::None && !g_in_report && !is_tty();
}

// The end of the last complete line in g_console_buffer[from, to): the index after its LF, or 0.
std::size_t lines_end(std::size_t from, std::size_t to) {
  for (std::size_t i = to; i > from; --i)
    if (g_console_buffer[i - 1] == '\n') return i;
  return 0;
}

console_os::Stream stream() {
  return g_fd == 1 ? console_os::Stream::Output : console_os::Stream::Error;
}

// One attempt through the test seam and the system: the result of writing g_console_buffer[from, to).
console_os::WriteResult attempt(std::size_t from, std::size_t to) {
  if (g_capture && g_fd == 1) {
    g_capture->append(reinterpret_cast<const char*>(g_console_buffer + from), to - from);
    return {console_os::WriteKind::Written, to - from};
  }
  if (std::uint32_t e = file_seam_write_error(g_fd))
    return {e == kErrBrokenPipe ? console_os::WriteKind::BrokenPipe : console_os::WriteKind::Failed,
            0};
  return console_os::write(stream(), g_console_buffer + from, to - from);
}

// The ending, by the holder of the console: the complete lines not yet written go out (as far
// as the deadline lets them), then the process ends by the event.
[[noreturn]] void finish_ending(int ending) {
  console_os::arm_deadline(ending, kEndingDeadlineMs);
  const std::size_t end = writable() ? lines_end(g_done, used()) : 0;
  while (g_done < end) {
    console_os::WriteResult w = attempt(g_done, end);
    if (w.kind == console_os::WriteKind::Written)
      g_done += w.count;
    else if (w.kind != console_os::WriteKind::Interrupted)
      break;
  }
  console_os::end_by(ending);
}

bool hold() { return g_held.exchange(1, std::memory_order_seq_cst) == 0; }

void release() {
  g_held.store(0, std::memory_order_seq_cst);
  if (int ending = g_ending.load(std::memory_order_seq_cst)) {
    if (hold()) finish_ending(ending);
    console_os::wait_for_end();  // another thread holds it to end the process
  }
}

// The console held for the scope. Taking it fails only while another thread ends the process
// (the calling thread then waits for that end), or when a fault report runs inside a write of
// this thread: that report writes on without the hold.
class Held {
 public:
  Held() : held_(hold()) {
    if (!held_ && g_ending.load() != 0) console_os::wait_for_end();
  }
  ~Held() {
    if (held_) release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  bool held_;
};

// The hook of every ending event. See the top of this file.
void on_ending(int ending) {
  int first = 0;
  if (!g_ending.compare_exchange_strong(first, ending)) console_os::end_by(first);
  console_os::arm_deadline(ending, kEndingDeadlineMs);
  if (hold()) {
    g_done = 0;  // not held: no write was under way
    finish_ending(ending);
  }
}

// Writes g_console_buffer[g_done, to) (held), advancing g_done as bytes go out; an ending recorded
// meanwhile is carried out from there. Interrupted and partial writes are retried.
ConsoleFailure write_out(std::size_t to) {
  while (g_done < to) {
    if (int ending = g_ending.load()) finish_ending(ending);
    console_os::WriteResult w = attempt(g_done, to);
    switch (w.kind) {
      case console_os::WriteKind::Written: g_done += w.count; break;
      case console_os::WriteKind::Interrupted: break;
      case console_os::WriteKind::BrokenPipe: return ConsoleFailure::BrokenPipe;
      case console_os::WriteKind::Failed: return ConsoleFailure::Other;
    }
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

// Writes out what the buffer holds (held): everything when `all`, else its complete lines (all
// of it when it is full and holds no line end). The unwritten tail moves to the buffer's start.
bool flush_held(bool all) {
  for (;;) {
    const std::size_t n = used();
    if (n == 0) break;
    if (!writable()) {
      g_done = 0;
      set_used(0);  // nothing more reaches the output
      break;
    }
    std::size_t to = all ? n : lines_end(0, n);
    if (to == 0) {
      if (n < g_console.capacity) break;
      to = n;
    }
    ConsoleFailure f = write_out(to);
    if (f == ConsoleFailure::None) {
      std::memmove(g_console_buffer, g_console_buffer + to, n - to);
      g_done = 0;
      set_used(n - to);
      break;
    }
    g_done = 0;  // after a move to standard error, the buffer is written whole there
    failed(f);
  }
  return writable();
}

bool flush_lines() {
  Held held;
  return flush_held(false);
}

}  // namespace

void console_startup() {
  console_os::startup();
  {
    Held held;
    flush_held(true);  // (nothing is buffered before start-up but what a test printed)
    g_console.capacity =
        console_os::output_is_regular_file() ? kConsoleBufferSize : kConsoleStreamFill;
  }
  g_tty = -1;
  refresh_claimable();
  console_os::install_ending(on_ending);
}

bool console_flush() {
  Held held;
  return flush_held(true);
}

bool console_put_byte(std::uint8_t c) {
  if (!writable()) return false;
  std::size_t n = used();
  g_console_buffer[n] = c;
  set_used(++n);
  if (n == g_console.capacity || (c == '\n' && !g_capture && is_tty())) return flush_lines();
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
    const std::size_t at = used();
    const std::size_t room = g_console.capacity - at;
    const std::size_t k = n < room ? n : room;
    std::memcpy(g_console_buffer + at, p, k);
    set_used(at + k);
    p += k;
    n -= k;
    if (at + k == g_console.capacity && !flush_lines()) return false;
  }
  return true;
}

std::uint8_t* console_room_after_flush(std::size_t want, std::size_t* free) {
  *free = 0;
  if (!g_console.claimable || want > g_console.capacity) return nullptr;
  if (g_console.capacity - used() < want) {
    if (!flush_lines() || !g_console.claimable) return nullptr;
    if (g_console.capacity - used() < want) return nullptr;  // an unfinished line fills it
  }
  const std::size_t n = used();
  *free = g_console.capacity - n;
  console_note_room(*free);
  return g_console_buffer + n;
}

bool console_commit_full() { return flush_lines(); }

void console_before_read(FileHandle h) {
  if (used() == 0 || !lines_end(0, used()) || !console_os::input_may_wait(h)) return;
  flush_lines();
}

bool input_may_wait(FileHandle h) { return console_os::input_may_wait(h); }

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
  Held held;
  set_used(0);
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
