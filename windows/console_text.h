// Text for a console as the console shows it. The programs' messages are UTF-8 (the names in
// them come from the command line as UTF-8); a console shows bytes in its own code page, so
// there they go out as UTF-16 through WriteConsoleW and every name shows as it was typed.
// Anywhere else (a pipe, a file) the bytes go out as they are.
#pragma once

#include <cstdio>
#include <string_view>

namespace digitword_windows {

// Writes `text` to `stream` (stdout or stderr): as UTF-16 when the stream is a console, else as
// bytes. False when it could not be written.
bool write_text(std::FILE* stream, std::string_view text);

}  // namespace digitword_windows
