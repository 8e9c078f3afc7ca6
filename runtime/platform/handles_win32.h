// What the Windows files of the platform layer share: the runtime's 32-bit handle as the system's
// HANDLE and back, and which system errors mean that the other end of a pipe has gone.
#pragma once

#include <windows.h>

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

}  // namespace korva::platform
