// The console's system side on Windows (see console_os.h for the contract).
//
// Invariants:
//   - Standard output and standard error are written with WriteFile on the standard handles,
//     whatever they are (pipe, file, NUL): bytes go out unchanged, and the C runtime's standard
//     streams are switched to binary at start-up so nothing else translates them. A stream that
//     is a console at start-up is written as UTF-16 (WriteConsoleW, utf16_text.h), so that what
//     is UTF-8 (a name in a report) shows as it was typed, whatever the console's code page.
//   - A write to a pipe whose reader has gone fails with ERROR_NO_DATA (232) or
//     ERROR_BROKEN_PIPE (109) (Wine: 233): that is the broken pipe; every other failure is Failed.
//     A write is never interrupted here: control events run on a thread of their own.
//   - Ctrl-C, Ctrl-Break, console close, log-off and shut-down are the endings (1 + the event
//     number). The hook runs on the system's control thread; when it returns, that thread waits
//     for the main thread to end the process, since returning to the system would end it at once.
//   - The deadline cannot cut a write here (a WriteFile blocked on a full pipe cannot be
//     cancelled, and what went out of it is not known until it returns), and a pipe's writer
//     cannot see what the pipe holds. So after the deadline the output moved when a write went
//     out or one is still under way: the write under way, which ends at a line end, is let finish
//     while the grace lasts, and then the process ends. A stalled reader holds the end for the
//     whole grace (Grace in console_os.h, the bounds of every platform).
//   - "A terminal" is a real console: NUL is a character device but not a terminal.
//   - A console's input is read as its UTF-16 lines (ReadConsoleW) and handed out as UTF-8, so
//     what is typed arrives as a terminal's UTF-8 would, whatever the console's code page. Its
//     read may always wait (the console counts key releases and other events as input, which
//     say nothing of a line), unless part of a line is still held here: the finished lines are
//     written out before it, and a line is taken as soon as its end came.
#include "runtime/platform/console_os.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "runtime/platform/console_lines_win32.h"
#include "runtime/platform/handles_win32.h"
#include "runtime/platform/utf16_text.h"

namespace korva::platform::console_os {

namespace {

// How a process ends when a control event's default action ends it.
constexpr DWORD kControlCExit = 0xC000013Au;

EndingHook g_hook = nullptr;
volatile LONG g_deadline_ending = 0;
volatile LONG g_deadline_passed = 0;
unsigned g_deadline_ms = 0;
Grace g_grace;  // the deadline thread's alone
// Writes begun and writes that put bytes out; the deadline thread compares them.
volatile LONG g_writes_begun = 0;
volatile LONG g_writes_out = 0;
LONG g_writes_out_seen = 0;

// Whether the output moved since the last look (a write went out, or one is under way), and
// remembers what it saw.
bool output_moved() {
  const LONG out = InterlockedCompareExchange(&g_writes_out, 0, 0);
  const bool moved =
      out != g_writes_out_seen || InterlockedCompareExchange(&g_writes_begun, 0, 0) != out;
  g_writes_out_seen = out;
  return moved;
}

HANDLE handle_of(Stream s) {
  return GetStdHandle(s == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE h) {
  DWORD mode;
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
         GetConsoleMode(h, &mode);
}

// Whether each output stream is a console (set at start-up), and the UTF-16 text of one write
// to it: only one write is under way at a time (the console's holder's, or the ending's).
bool g_console_stream[2] = {false, false};
char16_t g_units[4096];

bool& console_stream(Stream s) { return g_console_stream[s == Stream::Output ? 0 : 1]; }

// How many control events came; a console read that one cut short waits for its ending.
volatile LONG g_control_events = 0;

// The console line being handed out (one console read is under way at a time: the program
// reads on one thread).
ConsoleLines g_lines;

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  InterlockedIncrement(&g_control_events);
  g_hook(static_cast<int>(event) + 1);
  wait_for_end();
}

DWORD WINAPI deadline_thread(void*) {
  Sleep(g_deadline_ms);
  output_moved();
  InterlockedExchange(&g_deadline_passed, 1);
  for (;;) {
    Sleep(Grace::kTickMs);
    if (g_grace.over_after(output_moved())) end_by(static_cast<int>(g_deadline_ending));
  }
}

}  // namespace

void startup() {
  // No signal turns a closed pipe into a kill here; only the C runtime's text mode needs undoing.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  console_stream(Stream::Output) = is_console(handle_of(Stream::Output));
  console_stream(Stream::Error) = is_console(handle_of(Stream::Error));
}

WriteResult write(Stream stream, const void* p, std::size_t n) {
  DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  DWORD wrote = 0;
  InterlockedIncrement(&g_writes_begun);
  if (console_stream(stream)) {
    const Utf16Prefix text =
        utf8_to_utf16(static_cast<const std::uint8_t*>(p), want, g_units, std::size(g_units));
    DWORD units = 0;
    if (WriteConsoleW(handle_of(stream), g_units, static_cast<DWORD>(text.units), &units,
                      nullptr) &&
        units > 0) {
      InterlockedIncrement(&g_writes_out);
      return {WriteKind::Written, text.bytes};  // a console takes the whole text
    }
    InterlockedDecrement(&g_writes_begun);
    return {WriteKind::Failed, 0};
  }
  const BOOL ok = WriteFile(handle_of(stream), p, want, &wrote, nullptr);
  if (ok && wrote > 0) {
    InterlockedIncrement(&g_writes_out);
    return {WriteKind::Written, wrote};
  }
  InterlockedDecrement(&g_writes_begun);  // nothing went out: not movement
  DWORD e = GetLastError();
  if (reader_gone(e)) return {WriteKind::BrokenPipe, 0};
  return {WriteKind::Failed, 0};
}

bool output_is_terminal() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool output_is_regular_file() {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK;
}

bool input_may_wait(FileHandle fh) {
  HANDLE h = native_handle(fh);
  switch (GetFileType(h)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      if (PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return available == 0;
      // The writer has gone: at its end. Any other failure says nothing (Wine cannot look into
      // a pipe of the host, error 50), so the read may wait.
      return !writer_gone(GetLastError());
    }
    case FILE_TYPE_CHAR: {
      DWORD mode;
      if (!GetConsoleMode(h, &mode)) return false;  // NUL: always at its end
      return !g_lines.holds();
    }
    default: return false;
  }
}

// read_console's body (handles_win32.h), beside the control events it waits for.
static std::int64_t read_typed(HANDLE h, void* p, std::size_t n) {
  return read_console_lines(g_lines, h, p, n, &g_control_events, wait_for_end);
}

std::int64_t read_standard_input(void* p, std::size_t n) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(in)) return read_console(in, p, n);
  DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  DWORD got = 0;
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), p, want, &got, nullptr)) return got;
  return writer_gone(GetLastError()) ? 0 : -1;
}

void install_ending(EndingHook hook) {
  g_hook = hook;
  // Ctrl-C that the parent set to be ignored is not delivered to handlers at all.
  SetConsoleCtrlHandler(on_control, TRUE);
}

std::uint64_t room_before_size_limit(Stream) { return UINT64_MAX; }  // no such limit here

void arm_deadline(int ending, unsigned milliseconds, unsigned grace_milliseconds) {
  if (InterlockedCompareExchange(&g_deadline_ending, ending, 0) != 0) return;
  g_deadline_ms = milliseconds;
  g_grace.left_ms = static_cast<int>(grace_milliseconds);
  HANDLE t = CreateThread(nullptr, 64 * 1024, deadline_thread, nullptr, 0, nullptr);
  if (t)
    CloseHandle(t);
  else
    end_by(ending);  // no thread to keep the deadline: end now rather than never
}

bool deadline_passed() { return InterlockedCompareExchange(&g_deadline_passed, 0, 0) != 0; }

[[noreturn]] void end_by(int) {
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  for (;;) Sleep(INFINITE);
}

[[noreturn]] void exit_now(std::int32_t status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);
}

[[noreturn]] void wait_for_end() {
  for (;;) Sleep(INFINITE);
}

}  // namespace korva::platform::console_os

namespace korva::platform {

std::int64_t read_console(HANDLE h, void* p, std::size_t n) {
  return console_os::read_typed(h, p, n);
}

}  // namespace korva::platform
