// The console: the process's standard output and standard input.
//
// The print routines write one byte at a time; the console keeps what one-byte writes promise
// (everything printed before an end of any kind reaches the output, in order) while making one
// system call per 64 KiB. The buffer is flushed when full, before the process or thread ends by
// any path, before stdio writes, before a byte is read from standard input and, when standard
// output is a terminal, at every line end. Write failures are ignored (SIGPIPE is ignored at
// start-up, so a closed pipe is such a failure, not a kill).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korva::platform {

inline constexpr std::size_t kConsoleBufferSize = 64 * 1024;

// Start-up of the console: SIGPIPE is ignored, so that writing to a closed pipe is a failed
// write (ignored, as every console failure) and not a kill.
void console_startup();

// One byte to standard output (buffered).
void console_put_byte(std::uint8_t c);
// A run of bytes to standard output (buffered); the same bytes as one console_put_byte each.
void console_write(const void* data, std::size_t n);
// Writes what is buffered. Safe to call from a signal handler.
void console_flush();
// One byte from standard input; false at its end or on failure (the byte is then left as is).
bool console_get_byte(std::uint8_t* c);

// Test seam: while a capture string is set, console output is appended to it instead of fd 1.
void console_set_capture(std::string* sink);
// Test seam: makes every console write fail (output is dropped, as on a closed pipe).
void console_set_write_failure(bool fail);

// Ends the thread (and so the process) with a status: flush, then _exit. No finalisation runs.
[[noreturn]] void end_thread(std::int32_t status);
// Normal end of the process: flush, then std::exit(status).
[[noreturn]] void end_process(std::int32_t status);

// Test seam: when set, end_thread calls the hook instead of _exit; the hook must not return
// (it throws, which unwinds the test's frames). Used by in-process tests and fuzz targets.
using EndThreadHook = void (*)(std::int32_t status);
void set_end_thread_hook(EndThreadHook hook);

}  // namespace korva::platform
