// A Windows console's typed lines as UTF-8, for every program that reads standard input there:
// the platform's console (console_win32.cpp, read_console) and the tools' door
// (windows/console_text.cpp). Windows alone.
//
// Invariants: the lines are read as UTF-16 (ReadConsoleW) and handed out as WTF-8
// (utf16_text.h), so typed text arrives as a terminal's UTF-8 would whatever the console's code
// page, with its CR LF; a line longer than the caller's room goes out over several reads, and
// a pair cut by the end of a read is joined again. Ctrl-Z at a line's start is the end of the
// input (0), as Windows' own readers have it. A read that Ctrl-C or Ctrl-Break cut short (the
// console hands back nothing) is no end: the event's handler, on a thread of its own, ends the
// process; the reader waits for it a moment, and reads on where none comes (the event ignored).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/platform/utf16_text.h"

namespace korva::platform {

// What is held between reads: the UTF-8 of the line being handed out, typed[at, end).
struct ConsoleLines {
  char typed[3 * 4096];
  std::size_t at = 0, end = 0;
  wchar_t high = 0;  // a high surrogate that ended the last read, for the next one's start
  bool holds() const { return at < end; }
};

// One read of up to n bytes: the count, 0 at the end, -1 when the console fails. `events`
// counts the control events this process took (null where it counts none); once it moved after
// a cut read, `wait` is called, which does not return (the handler ends the process).
inline std::int64_t read_console_lines(ConsoleLines& s, HANDLE h, void* p, std::size_t n,
                                       volatile LONG* events, void (*wait)()) {
  while (!s.holds()) {
    wchar_t units[4096];
    DWORD got = 0;
    const DWORD kept = s.high != 0 ? 1 : 0;
    if (kept) units[0] = s.high;
    const LONG seen = events ? InterlockedCompareExchange(events, 0, 0) : 0;
    SetLastError(NO_ERROR);
    const BOOL ok = ReadConsoleW(h, units + kept, 4096 - kept, &got, nullptr);
    if (ok && got > 0) {
      if (kept == 0 && units[0] == 0x1A) return 0;  // Ctrl-Z at a line's start: the end
      got += kept;
      s.high = 0;
      if (got > 1 && units[got - 1] >= 0xD800 && units[got - 1] <= 0xDBFF) s.high = units[--got];
      s.at = 0;
      s.end = utf16_to_wtf8(units, got, s.typed);
      break;
    }
    if (!ok && GetLastError() != ERROR_OPERATION_ABORTED) return -1;
    for (int i = 0; i < 50 && (!events || InterlockedCompareExchange(events, 0, 0) == seen); ++i)
      Sleep(10);
    if (events && InterlockedCompareExchange(events, 0, 0) != seen) wait();
  }
  const std::size_t k = n < s.end - s.at ? n : s.end - s.at;
  std::memcpy(p, s.typed + s.at, k);
  s.at += k;
  return static_cast<std::int64_t>(k);
}

}  // namespace korva::platform
