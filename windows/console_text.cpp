// See console_text.h.
#include "windows/console_text.h"

#include <io.h>
#include <windows.h>

#include <string>

#include "windows/command_line.h"

namespace digitword_windows {

bool write_text(std::FILE* stream, std::string_view text) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR || !GetConsoleMode(h, &mode))
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  std::fflush(stream);
  const std::wstring wide = utf16(std::string(text));
  for (std::size_t done = 0; done < wide.size();) {
    DWORD wrote = 0;
    if (!WriteConsoleW(h, wide.data() + done, static_cast<DWORD>(wide.size() - done), &wrote,
                       nullptr) ||
        wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

}  // namespace digitword_windows
