// The console's system side: what the portable console (console.cpp: the buffer, its failure
// state, the report switch, the flush and ending rules) asks of the operating system. One file
// per platform implements it (console_posix.cpp, console_win32.cpp); only console.cpp includes
// this header.
//
// The contract each platform file meets:
//   - Nothing here allocates, takes a lock, or uses stdio: every function may be called while an
//     ending is being handled (inside a signal handler on POSIX, on the system's control thread
//     on Windows) and while the main thread is stopped at any instruction.
//   - write() makes one attempt and says how it went; it never retries and never raises. A write
//     that an ending event interrupted before any byte went out is Interrupted (on POSIX the
//     ending signals are installed without SA_RESTART, so a blocked write does return). So is a
//     write to a non-blocking output that had no room: write() first waits until it has room
//     (or an event interrupts the wait), so that trying again at once is not a busy loop.
//   - install_ending(hook) makes every event that ends the process by default and can be caught
//     (POSIX: HUP INT QUIT TERM USR1 USR2 ALRM ABRT PROF VTALRM XCPU XFSZ SYS PWR IO STKFLT and
//     the real-time signals; Windows: Ctrl-C, Ctrl-Break, console close, log-off, shut-down)
//     call hook(ending) once per event. `ending` is a small positive number naming the event to
//     end_by() (POSIX: the signal number). An event the parent set to be ignored stays ignored.
//     Processor faults are not endings: system_faults reports them. Broken pipes are not
//     endings either: startup() makes them a failed write (BrokenPipe).
//     On POSIX the hook runs in the signal handler on the interrupted thread, and a further event
//     may call it again, nested, before it returns (SA_NODEFER, nothing masked). On Windows it
//     runs on the control thread; when it returns there, that thread waits (never returning to
//     the system, which would end the process at once) while the main thread ends the process.
//     The hook either ends the process or returns having recorded the ending for the thread
//     that holds the console, which ends the process when it lets the console go.
//   - arm_deadline(ending, ms, grace): `ms` milliseconds from now the deadline passes: from then
//     on deadline_passed() is true and a write under way is cut short (POSIX: interrupted, which
//     returns its partial count); after that the process ends by end_by(ending) as soon as the
//     output stands still (Grace below: POSIX looks at whether a write went out and at what its
//     pipes hold; Windows, where a write is never cut part way and a pipe's writer cannot see
//     what it holds, at whether a write went out or one is still under way), and `grace`
//     milliseconds later at the latest, whatever its threads are doing (a write blocked on a full
//     pipe included). A second call does not move the deadline. On POSIX this uses SIGALRM
//     (ITIMER_REAL), which startup() unblocks (and install_ending keeps unblocked): a blocked
//     mask inherited across exec must not disable it.
//   - end_by(ending) ends the process as the event's default action would: on POSIX the signal's
//     default disposition is restored, the signal is unblocked and raised, so the parent sees
//     it (a shell: 128 + n, and a core where the default dumps one).
//   - On POSIX, a SIGXFSZ that the kernel sends the process for its own write past the file-size
//     limit is not an ending: that write fails (EFBIG) like a full disk. One sent by another
//     process is.
//   - exit_now(status) ends the process at once with that status: no finalisation, no flush.
//   - wait_for_end() blocks the calling thread until another thread ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platform/files.h"

namespace korva::platform::console_os {

// The two output streams the console writes.
enum class Stream : std::uint8_t { Output = 1, Error = 2 };

enum class WriteKind : std::uint8_t {
  Written,      // `count` bytes (1..n) went out; fewer than n is a partial write
  Interrupted,  // nothing went out: an ending event interrupted the write, or it had to wait
  BrokenPipe,   // the reader of a pipe has gone
  Failed,       // any other failure (a full device, a closed stream, an I/O error)
};
struct WriteResult {
  WriteKind kind;
  std::size_t count;
};

// Start-up: writing to a pipe whose reader has gone becomes a failed write (BrokenPipe), not an
// ending; the deadline's signal is unblocked, and a file-size limit's SIGXFSZ for the process's
// own write is a failed write from here on (POSIX), whatever write meets the limit first.
void startup();

// One attempt to write p[0, n) (n > 0) to the stream.
WriteResult write(Stream stream, const void* p, std::size_t n);

// Whether standard output is a terminal (the console asks at start-up and keeps the answer).
bool output_is_terminal();
// Whether standard output is a regular file (a file on a disk); asked at start-up as well.
bool output_is_regular_file();

// Whether a read of `h` may wait: it is not a regular file and no input is ready now (end of
// input counts as ready).
bool input_may_wait(FileHandle h);

// How many bytes the stream may still take before a file-size limit (POSIX RLIMIT_FSIZE) stops
// it: UINT64_MAX when no limit applies (no limit, or the stream is not a regular file).
std::uint64_t room_before_size_limit(Stream stream);

// Reads up to n bytes of standard input: the count read, 0 at its end, -1 on failure. Reads
// interrupted by an event that does not end the process are retried.
std::int64_t read_standard_input(void* p, std::size_t n);

// The deadline's grace, one rule for every platform: after the deadline, the output is looked
// at every kTickMs; the grace ends after kStillTicks looks in a row that saw it stand still, or
// once the grace given is used up. Only the deadline's own timer or thread uses it.
struct Grace {
  static constexpr unsigned kTickMs = 50;
  static constexpr int kStillTicks = 2;
  int left_ms = 0;
  int still = 0;
  // One look, kTickMs after the last (or after the deadline): whether the grace is over.
  bool over_after(bool moved) {
    left_ms -= static_cast<int>(kTickMs);
    still = moved ? 0 : still + 1;
    return still >= kStillTicks || left_ms <= 0;
  }
};

// See the contract above.
using EndingHook = void (*)(int ending);
void install_ending(EndingHook hook);
void arm_deadline(int ending, unsigned milliseconds, unsigned grace_milliseconds);
bool deadline_passed();
[[noreturn]] void end_by(int ending);
[[noreturn]] void exit_now(std::int32_t status);
[[noreturn]] void wait_for_end();

}  // namespace korva::platform::console_os
