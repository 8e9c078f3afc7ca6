// See console_text.h.
#include "windows/console_text.h"

#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime/platform/console_lines_win32.h"
#include "runtime/platform/utf16_text.h"

namespace digitword_windows {

bool write_text(std::FILE* stream, std::string_view text) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR || !GetConsoleMode(h, &mode))
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  std::fflush(stream);
  // As digitword's console shows it: a lone surrogate of a name as U+FFFD.
  std::u16string wide(text.size() + 1, u'\0');
  const korva::platform::Utf16Prefix p =
      korva::platform::utf8_to_utf16(reinterpret_cast<const std::uint8_t*>(text.data()),
                                     text.size(), wide.data(), wide.size());
  for (std::size_t done = 0; done < p.units;) {
    DWORD wrote = 0;
    if (!WriteConsoleW(h, reinterpret_cast<const wchar_t*>(wide.data()) + done,
                       static_cast<DWORD>(p.units - done), &wrote, nullptr) ||
        wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

bool is_console_input(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

long long read_console(int fd, char* data, std::size_t size) {
  // One console's input per process: what a read left of a line is the next read's, whatever
  // descriptor it comes through.
  static korva::platform::ConsoleLines lines;
  return korva::platform::read_console_lines(lines, reinterpret_cast<HANDLE>(_get_osfhandle(fd)),
                                             data, size, nullptr, nullptr);
}

}  // namespace digitword_windows
