// The console: the process's standard output and standard input.
//
// The print routines hand it bytes, runs of bytes, or whole lines written straight into its
// buffer (console_room, then console_commit); the console keeps what one-byte writes promise
// (everything printed before an orderly end reaches the output, in order) while making one
// system call per buffer (64 KiB to a pipe or a device, 256 KiB to a regular file). Its writes
// end at line ends: when the buffer fills, the complete lines in it are written and the
// unfinished line stays (only a single line longer than the buffer is written in pieces).
// Everything is written before the process or thread ends in order, before stdio writes and
// before a byte is read from standard input; the complete lines are written before a read of an
// input file that may wait; when standard output is a terminal, every line is written as it
// ends. An output that is non-blocking (left so by the parent) is waited for, not failed.
//
// An ending event (a signal whose default action ends the process, Ctrl-C on a console) writes
// the complete lines the buffer holds, no byte twice, and then ends the process by that event's
// default action, within a bounded time even when the output does not drain: 500 ms for the
// lines, and when that ends a write part way through a line, up to 250 ms more to finish that
// line while the reader still takes bytes (console.cpp).
//
// The first failed write of standard output (anything but an interrupted or partial write, which
// are retried) ends the console's output: the buffer is dropped, nothing more is written there,
// and every later write reports the failure, so the print routine returns it and the run ends at
// once. SIGPIPE is ignored at start-up, so a pipe whose reader has gone is such a failure (a
// broken pipe), not a kill. A file that a size limit stops (RLIMIT_FSIZE) is such a failure too,
// not a kill: it is written up to the last line end that fits, then the write fails. A report
// written after a failure goes to standard error instead, unless the failure was a broken pipe:
// then nothing is written anywhere.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/platform/files.h"

namespace korva::platform {

// The buffer holds up to kConsoleBufferSize bytes when standard output is a regular file, and
// kConsoleStreamFill otherwise: a pipe's reader then works on one part while the next is made
// (a write larger than the pipe would wait for the reader instead), and a file is written in
// parts large enough that the file system's cost of parts that end inside a page stays small.
inline constexpr std::size_t kConsoleBufferSize = 256 * 1024;
inline constexpr std::size_t kConsoleStreamFill = 64 * 1024;

// Start-up of the console: SIGPIPE is ignored, so that writing to a closed pipe is a failed
// write and not a kill; whether standard output is a terminal is asked again. The ending events
// are caught from the first byte that comes into the buffer on: until then an event's default
// action is what its handler would do (there is nothing to write), and a run that prints
// nothing makes no system call for them.
void console_startup();

// Catches the ending events now (after console_startup) instead of at the first byte: for a
// program that runs the runtime inside its own and must know from start-up on which handlers
// stand (an embedder, a test harness that puts its own back).
void console_catch_endings();

// How standard output failed: not at all, because the reader of a pipe has gone (EPIPE), or in
// any other way (a full device or disk, a closed descriptor, an I/O error).
enum class ConsoleFailure : std::uint8_t { None, BrokenPipe, Other };

// One byte to standard output (buffered). False once standard output has failed (this byte and
// every later one are dropped).
bool console_put_byte(std::uint8_t c);
// A run of bytes to standard output (buffered); the same bytes as one console_put_byte each, and
// the same result.
bool console_write(const void* data, std::size_t n);
// Writes what is buffered; false once standard output has failed.
bool console_flush();
// The first failure of standard output, if any.
ConsoleFailure console_failure();
inline bool console_failed() { return console_failure() != ConsoleFailure::None; }
// One byte from standard input; false at its end or on failure (the byte is then left as is).
bool console_get_byte(std::uint8_t* c);

// The report's way out. console_report_begin writes what the program printed before the report;
// if standard output has failed by then (other than by a broken pipe), the console writes to
// standard error from here on. It returns false when the report cannot be written anywhere (a
// broken pipe). console_report_end writes the report; when standard output fails only now, the
// report's bytes still buffered go to standard error instead. It returns false when standard
// output has failed at any point, so that the report ends with the print failure.
bool console_report_begin();
bool console_report_end();

// While a capture string is set, console output is appended to it instead of fd 1 (the tests'
// seam, and the way a program that runs the runtime inside itself takes its output). When
// `drain` is given, it is called after every append with the string, and may take what it has
// used out of it (the appends are runs of whole lines except at a flush of everything).
using CaptureDrain = void (*)(void* context, std::string& captured);
void console_set_capture(std::string* sink, CaptureDrain drain = nullptr, void* context = nullptr);
// Test seam: the failure state of standard output (tests end a failure they made this way).
void console_set_failure(ConsoleFailure failure);

// Ends the thread (and so the process) with a status: flush, then _exit. No finalisation runs.
[[noreturn]] void end_thread(std::int32_t status);
// Normal end of the process: flush, then std::exit(status).
[[noreturn]] void end_process(std::int32_t status);

// Test seam: when set, end_thread calls the hook instead of _exit; the hook must not return
// (it throws, which unwinds the test's frames). Used by in-process tests and fuzz targets.
using EndThreadHook = void (*)(std::int32_t status);
void set_end_thread_hook(EndThreadHook hook);

// The fast path: lines assembled straight in the buffer. console_room hands out room for at least
// `want` bytes at the buffer's end (*free receives how much), writing out the complete lines the
// buffer holds when there is less; it gives nullptr when the fast path is off (standard output is
// a terminal, which is written line by line; a capture; a report; a failed output), when a
// line of `want` bytes cannot fit even in an empty buffer, or when that write failed.
// console_commit(n) appends the first n bytes of that room (n <= *free) to what is printed; false
// once standard output has failed. Bytes of the room beyond n may be overwritten freely.
// Both are inline: a line of the fast path costs no call while the buffer has room.
std::uint8_t* console_room(std::size_t want, std::size_t* free);
bool console_commit(std::size_t n);

// The console's whole state, one record, and its buffer (g_console_buffer, `buffer` below). The
// inline fast path below reads `used`, `capacity`, `off` and `capture`, writes into the buffer
// and moves `used`; everything else is console.cpp's.
//
// Invariants:
//   - buffer[0, used) is what was printed and not yet written; of it, [0, done) has already
//     reached the output (a write under way, made of several partial writes). Bytes below `used`
//     are final: a line assembled in the room becomes visible only by the commit that moves
//     `used` past it. used <= capacity <= kConsoleBufferSize.
//   - Every change of `done`, every move of the buffer's tail and every system write happens
//     while the console is held (`held`). Only `used` grows outside the hold.
//   - What went out before buffer[0] ends at a line end, unless a flush of everything
//     (console_flush: before standard input is read, at the end) or a line longer than the
//     buffer wrote part of a line; a write of full buffers ends at a line end unless one line
//     fills the whole buffer.
//   - `off` holds every reason the fast path is off (bits kOff*), each set and cleared where its
//     cause changes and nowhere else; room is handed out exactly when `off` is 0 and no capture
//     is set. The failure of standard output is its two bits: failure() reads them.
//   - fd is 1, or 2 once a report follows a failure of standard output other than a broken pipe;
//     error_failed says standard error failed too (then nothing more is written anywhere).
//   - `ending` is the first ending event recorded (0: none); it never changes once set.
struct Console {
  static constexpr std::uint8_t kOffUnasked = 1;     // not yet asked whether it is a terminal
  static constexpr std::uint8_t kOffTerminal = 2;    // a terminal: written line by line
  static constexpr std::uint8_t kOffReport = 4;      // a report is being written
  static constexpr std::uint8_t kOffBrokenPipe = 8;  // standard output failed: broken pipe
  static constexpr std::uint8_t kOffFailed = 16;     // standard output failed otherwise
  static constexpr std::uint8_t kOffUncaught = 32;   // the ending events are not caught yet
  static constexpr std::uint8_t kOffFailure = kOffBrokenPipe | kOffFailed;

  std::atomic<std::size_t> used{0};
  std::size_t capacity = kConsoleStreamFill;  // how full the buffer gets (set at start-up)
  std::uint8_t off = kOffUnasked;
  std::string* capture = nullptr;        // the capture's string, or none
  CaptureDrain capture_drain = nullptr;  // and what takes lines out of it
  void* capture_context = nullptr;
  std::size_t room = 0;  // the free count the last console_room handed out (checked in Debug)

  std::size_t done = 0;
  std::atomic<int> held{0};
  std::atomic<int> ending{0};
  int fd = 1;
  bool error_failed = false;
  EndThreadHook end_hook = nullptr;

  bool claimable() const { return off == 0 && capture == nullptr; }
  ConsoleFailure failure() const {
    return (off & kOffBrokenPipe) ? ConsoleFailure::BrokenPipe
           : (off & kOffFailed)   ? ConsoleFailure::Other
                                  : ConsoleFailure::None;
  }
};
extern Console g_console;
// The record's buffer, kept out of it so that it stays in zero-filled memory (the record's
// defaults are not all zero, and an object is placed whole).
extern unsigned char g_console_buffer[kConsoleBufferSize];

// The slow sides of the fast path: room once the complete lines are written out (or nullptr),
// and the write-out of a buffer that a commit filled.
std::uint8_t* console_room_after_flush(std::size_t want, std::size_t* free);
bool console_commit_full();

inline void console_note_room([[maybe_unused]] std::size_t free) {
#ifndef NDEBUG
  g_console.room = free;
#endif
}

inline std::uint8_t* console_room(std::size_t want, std::size_t* free) {
  const std::size_t n = g_console.used.load(std::memory_order_relaxed);
  if (g_console.claimable() && g_console.capacity - n >= want) {
    *free = g_console.capacity - n;
    console_note_room(*free);
    return g_console_buffer + n;
  }
  return console_room_after_flush(want, free);
}

inline bool console_commit(std::size_t n) {
  assert(n <= g_console.room && "console_commit beyond the room handed out");
#ifndef NDEBUG
  g_console.room -= n;
#endif
  const std::size_t total = g_console.used.load(std::memory_order_relaxed) + n;
  g_console.used.store(total, std::memory_order_release);
  return total < g_console.capacity || console_commit_full();
}

// The inline fast path alone, for callers with a slow path of their own: the buffer's end and
// how many bytes follow it while the fast path is on, else none (nothing is written out).
// console_commit_in_room(room, end) then appends the room's bytes up to `end`, leaving at least
// one byte of it free (so that it never writes the buffer out).
struct ConsoleRoom {
  std::uint8_t* at;
  std::size_t free;
};
inline ConsoleRoom console_room_at_hand() {
  const std::size_t n = g_console.used.load(std::memory_order_relaxed);
  if (!g_console.claimable()) [[unlikely]]
    return {nullptr, 0};
  console_note_room(g_console.capacity - n);
  return {g_console_buffer + n, g_console.capacity - n};
}

inline void console_commit_in_room(const ConsoleRoom& from, const std::uint8_t* end) {
  [[maybe_unused]] const auto n = static_cast<std::size_t>(end - from.at);
  assert(n < from.free && "console_commit_in_room must leave the buffer short of full");
#ifndef NDEBUG
  g_console.room -= n;
#endif
  g_console.used.store(static_cast<std::size_t>(end - g_console_buffer), std::memory_order_release);
}

// Before a read of `h` (a file being read line by line) that may wait for input: writes out the
// complete lines the console holds, so that what was printed for the input so far is seen
// before more input is asked for. A regular file, or input that is ready, costs no write.
void console_before_read(FileHandle h);
// Whether a read of `h` may wait: it is not a regular file and no input is ready now.
bool input_may_wait(FileHandle h);

}  // namespace korva::platform
