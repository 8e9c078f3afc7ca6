// digitword-dict's system calls on Windows (output.h says what each promises).
//
// Windows has no descriptor names and no owners or mode bits to carry over; a target is a
// device or pipe (GetFileType: the null device NUL, a console) written in place, a directory, a
// read-only file, or a file replaced through a temporary file. The console's control events
// (Ctrl-C, Ctrl-Break, closing the console, log-off, shut-down) take the place of the ending
// signals. Their handler runs on a thread of its own, so the temporary file's name and the
// phase of the output (`g_ending`) change only under `g_ending.lock`, which the handler takes
// too: in phase kLive it removes the file (opened with delete sharing, so that it can), in
// phase kCommitted it ends the process with status 0, and it then leaves the event to the
// system, which ends the process.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "tools/dict/output.h"
#include "windows/command_line.h"

namespace dict {

namespace {

enum Phase : int { kNone, kLive, kCommitted };

struct Ending {
  SRWLOCK lock;
  wchar_t temp[32768];  // the live file's name, for the handler: as long as a Windows path can be
  int phase;
};
Ending g_ending = {SRWLOCK_INIT, {}, kNone};

class Locked {
 public:
  Locked() { AcquireSRWLockExclusive(&g_ending.lock); }
  ~Locked() { ReleaseSRWLockExclusive(&g_ending.lock); }
};

BOOL WINAPI on_control_event(DWORD) {
  Locked locked;
  if (g_ending.phase == kCommitted) ExitProcess(0);
  if (g_ending.phase == kLive) DeleteFileW(g_ending.temp);
  g_ending.phase = kNone;
  return FALSE;
}

// The C library's error number for a system error.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

// Creates the temporary file of `pattern` (its X's replaced) and makes it the live one, named
// `made`.
HANDLE create_temp(const std::string& pattern, std::string& made) {
  static std::uint64_t state = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = pattern;
    std::uint64_t bits = (state += 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i, bits >>= 5) {
      name[i] = "abcdefghijklmnopqrstuvwxyz012345"[bits & 31];
    }
    const std::wstring wide = digitword_windows::system_name(name);
    if (wide.size() >= std::size(g_ending.temp)) {
      errno = ENAMETOOLONG;
      return INVALID_HANDLE_VALUE;
    }
    Locked locked;
    std::memcpy(g_ending.temp, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      g_ending.phase = kLive;
      made = name;
      return h;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  errno = errno_of(GetLastError());
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void prepare_process() { SetConsoleCtrlHandler(on_control_event, TRUE); }

bool Output::open_target() {
  const std::wstring target = digitword_windows::system_name(real_);
  HANDLE h = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      errno = errno_of(error);
      return false;
    }
  } else {
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = disk && GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!disk) {
      fd_ = _wopen(target.c_str(), _O_WRONLY | _O_BINARY);
      own_fd_ = fd_ >= 0;
      return own_fd_;
    }
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
      return false;
    }
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
      errno = EACCES;
      return false;
    }
  }
  HANDLE temp = create_temp(temp_pattern(real_, "/\\"), temp_);
  if (temp == INVALID_HANDLE_VALUE) return false;
  stream_ = false;
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(temp), _O_WRONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(temp);
    abandon();
    errno = EMFILE;
    return false;
  }
  own_fd_ = true;
  return true;
}

bool Output::close_fd(int fd) { return _close(fd) == 0; }

bool Output::sync_fd(int fd) { return _commit(fd) == 0; }

bool Output::cut_fd(int fd) { return _chsize_s(fd, 0) == 0; }

bool Output::end_temp(bool keep) {
  Locked locked;
  if (!keep) {
    DeleteFileW(digitword_windows::system_name(temp_).c_str());
    g_ending.phase = kNone;
    return true;
  }
  // rename() refuses a target that exists; the system's move replaces it.
  if (!MoveFileExW(digitword_windows::system_name(temp_).c_str(),
                   digitword_windows::system_name(real_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    errno = errno_of(GetLastError());
    return false;  // still live: finish() removes it
  }
  g_ending.phase = kCommitted;
  temp_.clear();
  return true;
}

}  // namespace dict
