// Buffered console path, portable: the buffer, its failure state, the report switch, the flush
// and ending rules, all in one record (g_console; console.h states its invariants). What it asks
// of the operating system goes through console_os.h. See console.h for the guarantees.
//
// How an ending event is handled, and why this way. The event's hook records the ending (the
// first one wins) and arms the deadline. If the console is not held, nothing is half done: the
// hook holds it, writes the complete lines from `done` on and ends the process. If it is held
// (a write or a move of the tail is under way on the interrupted or another thread), the hook
// only returns: the holder looks for a recorded ending before each system write and when it
// lets the console go, and ends the process there, where `done` is exact. So no byte is written
// twice and none of a finished line is lost, whatever instruction the event arrives at. Blocking
// the signals around each write instead would cost two system calls per write and would not
// carry over to Windows, whose control events arrive on another thread; the hold is one atomic
// exchange, valid for both. An event that arrives while a write blocks on a full pipe interrupts
// it (no restart), so the holder sees it at once. The deadline bounds the ending even if the
// output never drains: when it passes, the write under way is cut short; if that left a line
// part written, the holder writes on to that line's end only, and the deadline's grace ends the
// process by the event if even that does not go out. A second event ends the process at once.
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

// How long an ending may spend writing the finished lines, and then finishing a line that the
// end of that time cut, before it ends without them.
constexpr unsigned kEndingDeadlineMs = 500;
constexpr unsigned kLineEndGraceMs = 250;

Console& c = g_console;
unsigned char* const buffer = g_console_buffer;

void on_ending(int ending);

std::size_t used() { return c.used.load(std::memory_order_relaxed); }
void set_used(std::size_t n) { c.used.store(n, std::memory_order_release); }

// Catches the ending events before the first byte comes into the buffer (console_startup).
void catch_endings() {
  if (!(c.off & Console::kOffUncaught)) return;
  console_os::install_ending(on_ending);
  c.off &= static_cast<std::uint8_t>(~Console::kOffUncaught);
}

bool is_tty() {
  if (c.off & Console::kOffUnasked) {
    c.off &= static_cast<std::uint8_t>(~Console::kOffUnasked);
    if (console_os::output_is_terminal()) c.off |= Console::kOffTerminal;
  }
  return (c.off & Console::kOffTerminal) != 0;
}

// Whether a write can still go somewhere: standard output before any failure, standard error
// while a report goes there.
bool writable() { return c.fd == 1 ? (c.off & Console::kOffFailure) == 0 : !c.error_failed; }

// The end of the last complete line in buffer[from, to): the index after its LF, or 0.
std::size_t lines_end(std::size_t from, std::size_t to) {
  for (std::size_t i = to; i > from; --i)
    if (buffer[i - 1] == '\n') return i;
  return 0;
}

// The end of the first line that ends in buffer[from, to): the index after its LF, or 0.
std::size_t first_line_end(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (buffer[i] == '\n') return i + 1;
  return 0;
}

console_os::Stream stream() {
  return c.fd == 1 ? console_os::Stream::Output : console_os::Stream::Error;
}

// One attempt through the test seam and the system: the result of writing buffer[from, to).
// Into a file that a size limit stops, only whole lines go: the write ends at the last line end
// that fits, and fails when none does.
console_os::WriteResult attempt(std::size_t from, std::size_t to) {
  if (c.capture && c.fd == 1) {
    c.capture->append(reinterpret_cast<const char*>(buffer + from), to - from);
    if (c.capture_drain) c.capture_drain(c.capture_context, *c.capture);
    return {console_os::WriteKind::Written, to - from};
  }
  if (std::uint32_t e = file_seam_write_error(c.fd))
    return {e == kErrBrokenPipe ? console_os::WriteKind::BrokenPipe : console_os::WriteKind::Failed,
            0};
  const std::uint64_t limit = console_os::room_before_size_limit(stream());
  if (limit < to - from) {
    to = lines_end(from, from + static_cast<std::size_t>(limit));
    if (to <= from) return {console_os::WriteKind::Failed, 0};
  }
  return console_os::write(stream(), buffer + from, to - from);
}

// The ending, by the holder of the console: the complete lines not yet written go out (as far
// as the deadline lets them; once it has passed, only the rest of a line it cut), then the
// process ends by the event.
[[noreturn]] void finish_ending(int ending) {
  console_os::arm_deadline(ending, kEndingDeadlineMs, kLineEndGraceMs);
  std::size_t end = writable() ? lines_end(c.done, used()) : 0;
  while (c.done < end) {
    if (console_os::deadline_passed()) {
      if (c.done == 0 || buffer[c.done - 1] == '\n') break;  // no line is cut
      end = first_line_end(c.done, end);
    }
    console_os::WriteResult w = attempt(c.done, end);
    if (w.kind == console_os::WriteKind::Written)
      c.done += w.count;
    else if (w.kind != console_os::WriteKind::Interrupted)
      break;
  }
  console_os::end_by(ending);
}

bool hold() { return c.held.exchange(1, std::memory_order_seq_cst) == 0; }

void release() {
  c.held.store(0, std::memory_order_seq_cst);
  if (int ending = c.ending.load(std::memory_order_seq_cst)) {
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
    if (!held_ && c.ending.load() != 0) console_os::wait_for_end();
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
  if (!c.ending.compare_exchange_strong(first, ending)) console_os::end_by(first);
  console_os::arm_deadline(ending, kEndingDeadlineMs, kLineEndGraceMs);
  if (hold()) {
    c.done = 0;  // not held: no write was under way
    finish_ending(ending);
  }
}

// Writes buffer[done, to) (held), advancing `done` as bytes go out; an ending recorded meanwhile
// is carried out from there. Interrupted and partial writes are retried.
ConsoleFailure write_out(std::size_t to) {
  while (c.done < to) {
    if (int ending = c.ending.load()) finish_ending(ending);
    console_os::WriteResult w = attempt(c.done, to);
    switch (w.kind) {
      case console_os::WriteKind::Written: c.done += w.count; break;
      case console_os::WriteKind::Interrupted: break;
      case console_os::WriteKind::BrokenPipe: return ConsoleFailure::BrokenPipe;
      case console_os::WriteKind::Failed: return ConsoleFailure::Other;
    }
  }
  return ConsoleFailure::None;
}

// Records the failure of standard output (None clears it).
void set_failure(ConsoleFailure f) {
  c.off &= static_cast<std::uint8_t>(~Console::kOffFailure);
  if (f == ConsoleFailure::BrokenPipe) c.off |= Console::kOffBrokenPipe;
  if (f == ConsoleFailure::Other) c.off |= Console::kOffFailed;
}

// A write of the console's descriptor failed. During a report, a failure of standard output
// other than a broken pipe moves the console to standard error.
void failed(ConsoleFailure f) {
  if (c.fd == 2) {
    c.error_failed = true;
    return;
  }
  set_failure(f);
  if ((c.off & Console::kOffReport) && f == ConsoleFailure::Other) c.fd = 2;
}

// Writes out what the buffer holds (held): everything when `all`, else its complete lines (all
// of it when it is full and holds no line end). The unwritten tail moves to the buffer's start.
bool flush_held(bool all) {
  for (;;) {
    const std::size_t n = used();
    if (n == 0) break;
    if (!writable()) {
      c.done = 0;
      set_used(0);  // nothing more reaches the output
      break;
    }
    std::size_t to = all ? n : lines_end(0, n);
    if (to == 0) {
      if (n < c.capacity) break;
      to = n;
    }
    ConsoleFailure f = write_out(to);
    if (f == ConsoleFailure::None) {
      std::memmove(buffer, buffer + to, n - to);
      c.done = 0;
      set_used(n - to);
      break;
    }
    c.done = 0;  // after a move to standard error, the buffer is written whole there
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
    c.capacity = console_os::output_is_regular_file() ? kConsoleBufferSize : kConsoleStreamFill;
  }
  c.off = static_cast<std::uint8_t>((c.off & ~Console::kOffTerminal) | Console::kOffUnasked |
                                    Console::kOffUncaught);
  is_tty();
}

void console_catch_endings() { catch_endings(); }

bool console_flush() {
  Held held;
  return flush_held(true);
}

bool console_put_byte(std::uint8_t b) {
  if (!writable()) return false;
  catch_endings();
  std::size_t n = used();
  buffer[n] = b;
  set_used(++n);
  if (n == c.capacity || (b == '\n' && !c.capture && is_tty())) return flush_lines();
  return true;
}

bool console_write(const void* data, std::size_t n) {
  if (!writable()) return false;
  catch_endings();
  auto p = static_cast<const unsigned char*>(data);
  if (!c.capture && is_tty()) {
    for (std::size_t i = 0; i < n; ++i)
      if (!console_put_byte(p[i])) return false;
    return true;
  }
  while (n > 0) {
    const std::size_t at = used();
    const std::size_t room = c.capacity - at;
    const std::size_t k = n < room ? n : room;
    std::memcpy(buffer + at, p, k);
    set_used(at + k);
    p += k;
    n -= k;
    if (at + k == c.capacity && !flush_lines()) return false;
  }
  return true;
}

std::uint8_t* console_room_after_flush(std::size_t want, std::size_t* free) {
  *free = 0;
  catch_endings();
  if (!c.claimable() || want > c.capacity) return nullptr;
  if (c.capacity - used() < want) {
    if (!flush_lines() || !c.claimable()) return nullptr;
    if (c.capacity - used() < want) return nullptr;  // an unfinished line fills it
  }
  const std::size_t n = used();
  *free = c.capacity - n;
  console_note_room(*free);
  return buffer + n;
}

bool console_commit_full() { return flush_lines(); }

void console_before_read(FileHandle h) {
  if (used() == 0 || !lines_end(0, used()) || !console_os::input_may_wait(h)) return;
  flush_lines();
}

bool input_may_wait(FileHandle h) { return console_os::input_may_wait(h); }

ConsoleFailure console_failure() { return c.failure(); }

bool console_report_begin() {
  console_flush();  // what the program printed comes first, or its failure shows now
  c.off |= Console::kOffReport;
  if (c.failure() == ConsoleFailure::Other) c.fd = 2;
  return writable();
}

bool console_report_end() {
  console_flush();
  c.off &= static_cast<std::uint8_t>(~Console::kOffReport);
  return c.failure() == ConsoleFailure::None;
}

bool console_get_byte(std::uint8_t* b) {
  console_flush();
  std::fflush(stdout);
  return console_os::read_standard_input(b, 1) == 1;
}

void console_set_capture(std::string* capture, CaptureDrain drain, void* context) {
  console_flush();
  c.capture = capture;
  c.capture_drain = capture ? drain : nullptr;
  c.capture_context = context;
  c.off &= static_cast<std::uint8_t>(~Console::kOffReport);
}

void console_set_failure(ConsoleFailure failure) {
  Held held;
  set_used(0);
  c.done = 0;
  set_failure(failure);
  c.fd = 1;
  c.error_failed = false;
  c.off &= static_cast<std::uint8_t>(~Console::kOffReport);
}

void set_end_thread_hook(EndThreadHook hook) { c.end_hook = hook; }

[[noreturn]] void end_thread(std::int32_t status) {
  console_flush();
  std::fflush(stdout);
  if (c.end_hook) {
    c.end_hook(status);
    std::abort();  // a hook that returns is a bug in the test harness
  }
  console_os::exit_now(status);
}

[[noreturn]] void end_process(std::int32_t status) {
  console_flush();
  std::exit(status);
}

}  // namespace korva::platform
