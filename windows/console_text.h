// Text for a console as the console shows it, and the lines typed into one. The programs' messages are UTF-8 (the names in
// them come from the command line as UTF-8); a console shows bytes in its own code page, so
// there they go out as UTF-16 through WriteConsoleW and every name shows as it was typed.
// Anywhere else (a pipe, a file) the bytes go out as they are.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace digitword_windows {

// Writes `text` to `stream` (stdout or stderr): as UTF-16 when the stream is a console, else as
// bytes. False when it could not be written.
bool write_text(std::FILE* stream, std::string_view text);

// Whether the C runtime's descriptor `fd` is a console's input, and one read of it as the
// console's typed lines (runtime/platform/console_lines_win32.h: UTF-8 whatever the code page,
// Ctrl-Z at a line's start the end, a read that Ctrl-C cut short no end): the count, 0 at the
// end, -1 when the console fails.
bool is_console_input(int fd);
long long read_console(int fd, char* data, std::size_t size);

}  // namespace digitword_windows
