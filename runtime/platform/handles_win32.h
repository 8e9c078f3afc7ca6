// What the Windows files of the platform layer share: the runtime's 32-bit handle as the system's
// HANDLE and back, which system errors mean that the other end of a pipe has gone, and the read
// of a console's input (console_win32.cpp), which files_win32.cpp uses for a file that is one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "runtime/platform/files.h"

namespace korva::platform {

// Kernel handles carry 32 significant bits, so they fit the runtime's 32-bit handle.
inline HANDLE native_handle(FileHandle h) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h));
}
inline FileHandle runtime_handle(HANDLE h) {
  return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(h));
}

// A write whose reader has gone: ERROR_NO_DATA (232) or ERROR_BROKEN_PIPE (109); Wine reports
// ERROR_PIPE_NOT_CONNECTED (233).
inline bool reader_gone(DWORD error) {
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

// A read whose writer has gone, or that met the end of a file: the end of the stream.
inline bool writer_gone(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF;
}

// One read of a console's input: up to n bytes of the lines typed there, as UTF-8 (WTF-8) from
// the console's UTF-16, with their CR LF; 0 at the end of the input, which is a line that starts
// with Ctrl-Z, as a console's reader has it on Windows; -1 when the read fails. A read that
// Ctrl-C or Ctrl-Break cut short is no end: the event's handler ends the process, and where the
// event is ignored the read goes on. A typed line longer than n bytes is handed out over
// several reads.
std::int64_t read_console(HANDLE h, void* p, std::size_t n);

}  // namespace korva::platform
