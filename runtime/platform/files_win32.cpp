// The platform's file services on Windows.
//
// Invariants:
//   - Paths are WTF-8 (utf16_text.h: UTF-8, a lone surrogate of a name as its three bytes) and
//     are converted back to the same UTF-16 units before the system sees them, a long one
//     (248 units or more) as the verbatim form of its full path (long_names.h); '\' and '/' are
//     both separators there, and the device names (NUL, CON, AUX, PRN, COMn, LPTn, alone or
//     before an extension) are the system's own.
//   - Files open in binary: no byte is changed on the way. A read open lets others read and
//     write the file while it is open; the size query's open and the write opens let others
//     only read it.
//   - "/dev/stdin" (either separator) opened for reading is a duplicate of this process's
//     standard input handle, whatever it is (console, pipe, file), so closing it leaves the
//     standard input open; its status describes that handle. A process without one (no handle,
//     an unknown one, a directory) finds no such file.
//   - Every failure sets this thread's last error to one of the numbers of files.h; the system's
//     numbers outside that set are folded into it as the POSIX side folds errno (a closed pipe's
//     232 and 233 are the broken pipe, 109).
//   - file_write either writes all n bytes or reports a failure.
//   - A stream without a size (pipe, console) reports size 1; every other character device
//     reports 0, as NUL does (a handle to one is not told apart from NUL); disk files their real
//     64-bit size. A named pipe's path is never opened to look at it (file_status answers from
//     the name): each open is a connection to its server.
//   - A handle that is a console's input (standard input that is one, CON, CONIN$) is read as
//     the console's typed lines (read_console, console_win32.cpp): UTF-8 whatever the console's
//     code page, Ctrl-Z at a line's start the end of the input, and a read that Ctrl-C cut short
//     no end at all. The handles opened so are remembered until they are closed.
//   - The fail hook is asked before every open, read, write and close.
#include "runtime/platform/files.h"
#include "runtime/platform/files_seam.h"
#include "runtime/platform/handles_win32.h"
#include "runtime/platform/long_names.h"
#include "runtime/platform/utf16_text.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

namespace korva::platform {

namespace {

// The name's units (a path is WTF-8, so a lone surrogate comes back as the unit it was), a long
// one in its verbatim form (long_names.h).
std::wstring wide(const char* path) { return system_name(wtf8_to_utf16<wchar_t>(path)); }

std::uint32_t translate(DWORD e) {
  if (reader_gone(e)) return kErrBrokenPipe;
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return kErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return kErrPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return kErrAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kErrSharingViolation;
    case ERROR_HANDLE_EOF: return kErrHandleEof;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kErrDiskFull;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return kErrAlreadyExists;
    default: return kErrOther;
  }
}

// \\.\pipe\NAME (either separator, any case): a named pipe.
bool names_pipe(const char* p) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (!sep(p[0]) || !sep(p[1]) || p[2] != '.' || !sep(p[3])) return false;
  const char* name = "pipe";
  for (int i = 0; i < 4; ++i)
    if ((p[4 + i] | 0x20) != name[i]) return false;
  return sep(p[8]);
}

// NUL, alone or before an extension, in any case: the null device.
bool names_null_device(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  return (base[0] | 0x20) == 'n' && (base[1] | 0x20) == 'u' && (base[2] | 0x20) == 'l' &&
         (base[3] == 0 || base[3] == '.');
}

// /dev/stdin with either separator: this process's standard input.
bool names_standard_input(const char* p) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  return sep(p[0]) && p[1] == 'd' && p[2] == 'e' && p[3] == 'v' && sep(p[4]) &&
         std::string_view(p + 5) == "stdin";
}

// The standard input handle, or INVALID_HANDLE_VALUE where the process has none: no handle, a
// handle the system does not know, or one that names no file to read (a directory, or a disk
// handle that says nothing about itself; Wine hands a process started with descriptor 0 closed
// its current directory there).
HANDLE standard_input() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  SetLastError(NO_ERROR);
  switch (GetFileType(h)) {
    case FILE_TYPE_UNKNOWN:
      if (GetLastError() != NO_ERROR) return INVALID_HANDLE_VALUE;
      break;
    case FILE_TYPE_DISK: {
      // The standard information, not GetFileInformationByHandle: Wine cannot give the latter
      // for a file of the host redirected to the process (error 6).
      FILE_STANDARD_INFO info;
      if (!GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) || info.Directory)
        return INVALID_HANDLE_VALUE;
      break;
    }
    default: break;
  }
  return h;
}

// The open handles that are a console's input; a read of one is the console's. 0 (no handle
// the system gives) is a free slot.
constexpr int kConsoleInputs = 8;
std::atomic<FileHandle> g_console_inputs[kConsoleInputs];

// Remembers `h` when it is a console's input (as many as there is room for; any more are read
// as files, as before).
FileHandle opened(HANDLE h) {
  const FileHandle f = runtime_handle(h);
  DWORD mode;
  if (GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode)) {
    for (std::atomic<FileHandle>& slot : g_console_inputs) {
      FileHandle none = 0;
      if (slot.compare_exchange_strong(none, f)) break;
    }
  }
  return f;
}

bool console_input(FileHandle f) {
  for (const std::atomic<FileHandle>& slot : g_console_inputs)
    if (slot.load(std::memory_order_relaxed) == f) return true;
  return false;
}

void forget(FileHandle f) {
  for (std::atomic<FileHandle>& slot : g_console_inputs) {
    FileHandle was = f;
    slot.compare_exchange_strong(was, 0);
  }
}

FileHandle open_standard_input() {
  HANDLE in = standard_input(), copy = INVALID_HANDLE_VALUE;
  if (in == INVALID_HANDLE_VALUE) {
    set_last_error(kErrFileNotFound);
    return kInvalidHandle;
  }
  if (!DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    set_last_error(translate(GetLastError()));
    return kInvalidHandle;
  }
  return opened(copy);
}

}  // namespace

FileHandle file_open(const char* path, OpenMode mode) {
  if (no_path_given(path)) return kInvalidHandle;
  if (seam_refuses(FileOp::Open, kInvalidHandle, path)) return kInvalidHandle;
  const bool reading = mode == OpenMode::Read || mode == OpenMode::Inspect;
  if (reading && names_standard_input(path)) return open_standard_input();
  DWORD access = 0, disposition = 0, sharing = FILE_SHARE_READ;
  switch (mode) {
    case OpenMode::Read:
      access = GENERIC_READ;
      disposition = OPEN_EXISTING;
      sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case OpenMode::Inspect:
      access = GENERIC_READ;
      disposition = OPEN_EXISTING;
      break;
    case OpenMode::Create:
      access = GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::Update:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::Append:
      access = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
  }
  std::wstring w = wide(path);
  HANDLE h =
      CreateFileW(w.c_str(), access, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_last_error(translate(GetLastError()));
    return kInvalidHandle;
  }
  if (mode == OpenMode::Append && GetFileType(h) == FILE_TYPE_DISK) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
      set_last_error(translate(GetLastError()));
      CloseHandle(h);
      return kInvalidHandle;
    }
  }
  return reading ? opened(h) : runtime_handle(h);
}

std::int64_t file_read(FileHandle h, void* buffer, std::uint32_t n) {
  if (seam_refuses(FileOp::Read, h, nullptr)) return -1;
  if (console_input(h)) return read_console(native_handle(h), buffer, n);
  DWORD got = 0;
  if (!ReadFile(native_handle(h), buffer, n, &got, nullptr)) {
    DWORD e = GetLastError();
    if (writer_gone(e)) return 0;
    set_last_error(translate(e));
    return -1;
  }
  return got;
}

std::int64_t file_write(FileHandle h, const void* data, std::uint32_t n) {
  if (seam_refuses(FileOp::Write, h, nullptr)) return -1;
  auto p = static_cast<const std::uint8_t*>(data);
  std::uint32_t done = 0;
  while (done < n) {
    DWORD w = 0;
    if (!WriteFile(native_handle(h), p + done, n - done, &w, nullptr)) {
      set_last_error(translate(GetLastError()));
      return done ? static_cast<std::int64_t>(done) : -1;
    }
    if (w == 0) {
      set_last_error(kErrDiskFull);
      return done;
    }
    done += w;
  }
  return done;
}

bool file_seek(FileHandle h, std::int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  if (!SetFilePointerEx(native_handle(h), to, nullptr, FILE_BEGIN)) {
    set_last_error(translate(GetLastError()));
    return false;
  }
  return true;
}

bool file_seek_end(FileHandle h) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(native_handle(h), zero, nullptr, FILE_END)) {
    set_last_error(translate(GetLastError()));
    return false;
  }
  return true;
}

std::int64_t file_size(FileHandle h) {
  HANDLE n = native_handle(h);
  DWORD type = GetFileType(n);
  if (type == FILE_TYPE_DISK) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(n, &size)) {
      set_last_error(translate(GetLastError()));
      return -1;
    }
    return size.QuadPart;
  }
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    set_last_error(translate(GetLastError()));
    return -1;
  }
  DWORD console_mode;
  // NUL, or another character device that is no console: always empty.
  if (type == FILE_TYPE_CHAR && !GetConsoleMode(n, &console_mode)) return 0;
  // No size of its own: report it as non-empty so that it is read to its end.
  return 1;
}

bool file_flush(FileHandle h) {
  if (!FlushFileBuffers(native_handle(h))) {
    set_last_error(translate(GetLastError()));
    return false;
  }
  return true;
}

bool file_close(FileHandle h) {
  forget(h);
  if (std::uint32_t e = file_seam_error(FileOp::Close, h, nullptr)) {
    // The handle is given up all the same; only the report differs.
    CloseHandle(native_handle(h));
    set_last_error(e);
    return false;
  }
  if (!CloseHandle(native_handle(h))) {
    set_last_error(translate(GetLastError()));
    return false;
  }
  return true;
}

bool file_known_regular(FileHandle) { return false; }  // (asked of POSIX descriptors only)

bool directory_create(const char* path) {
  std::wstring w = wide(path ? path : "");
  return CreateDirectoryW(w.c_str(), nullptr) || failed_with(translate(GetLastError()));
}

bool file_status(const char* path, FileStatus* out) {
  if (no_path_given(path)) return false;
  constexpr std::uint32_t kDirectory = 0040000, kRegular = 0100000, kCharacter = 0020000,
                          kFifo = 0010000;
  if (names_null_device(path)) {
    *out = FileStatus{kCharacter | 0666, 0, false, false, true};
    return true;
  }
  // A named pipe is not asked about: every open of one, the system's look at its attributes
  // included, is a connection that its server serves (and may serve once).
  if (names_pipe(path)) {
    *out = FileStatus{kFifo | 0666, 0, false, false, false};
    return true;
  }
  if (names_standard_input(path)) {
    HANDLE in = standard_input();
    DWORD type = in == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(in);
    DWORD console_mode;
    LARGE_INTEGER size{};
    switch (type) {
      case FILE_TYPE_DISK:
        if (!GetFileSizeEx(in, &size)) break;
        *out = FileStatus{kRegular | 0666, size.QuadPart, false, true, false};
        return true;
      case FILE_TYPE_PIPE: *out = FileStatus{kFifo | 0666, 0, false, false, false}; return true;
      case FILE_TYPE_CHAR:
        *out = FileStatus{kCharacter | 0666, 0, false, false, !GetConsoleMode(in, &console_mode)};
        return true;
      default: break;
    }
    set_last_error(kErrFileNotFound);
    return false;
  }
  std::wstring w = wide(path);
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &a)) {
    set_last_error(translate(GetLastError()));
    return false;
  }
  const bool dir = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool readonly = (a.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out->mode = (dir ? kDirectory | 0777 : kRegular | (readonly ? 0444 : 0666));
  out->size =
      dir ? 0 : static_cast<std::int64_t>((std::uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow);
  out->is_directory = dir;
  out->is_regular = !dir;
  out->is_null_device = false;
  return true;
}

}  // namespace korva::platform
