// The command line of a Windows program as the four programs want it: UTF-8 words (WTF-8 where
// a name holds a lone surrogate, see utf8 below), split from the process's own UTF-16 command
// line (GetCommandLineW) as the C runtime splits it, and wildcards expanded as the C runtime's
// wildcard expansion does. The narrow arguments the C
// runtime hands main are in the ANSI code page, which cannot hold every file name (Cyrillic
// letters under code page 1252 arrive as '?').
//
// Splitting: spaces and tabs separate words outside double quotes; 2n backslashes before a
// quote are n backslashes and the quote opens or closes a quoted part, 2n+1 backslashes before
// a quote are n backslashes and a literal quote, other backslashes are literal; "" inside a
// quoted part is a literal quote. The first word (the program) ends at the next space or tab
// unless it is quoted, and its backslashes are literal.
//
// Expansion: a word (not the first) with a '*' or '?' outside quotes is replaced by the names
// that match it, in the order of their names (case folded, as the file system orders them),
// each with the word's folder part as it was typed; "." and ".." are never names. A word with a
// wildcard inside quotes, or one that matches nothing, is kept as it is (the program then says
// the file is not there).
#pragma once

#include <string>
#include <vector>

namespace digitword_windows {

struct Word {
  std::wstring text;
  bool wildcard = false;  // a '*' or '?' outside quotes, and none inside
};

// The words of a command line.
std::vector<Word> split_command_line(const wchar_t* line);

// The words with wildcards expanded, as UTF-8.
std::vector<std::string> expand_words(const std::vector<Word>& words);

// This process's arguments as main takes them: argc words as UTF-8, argv[argc] null. Made
// once; the storage lives as long as the process.
struct Arguments {
  int argc;
  char** argv;
};
Arguments process_arguments();

// A name's UTF-16 units as WTF-8 and back (runtime/platform/utf16_text.h): UTF-8, but for a lone
// surrogate, which Windows allows in a name and which comes back as the same unit, so that
// every name the system can hold reaches the program and opens again.
std::string utf8(const std::wstring& text);
std::wstring utf16(const std::string& text);
// What the system is given for a WTF-8 name: its units, a long name (248 units or more) as the
// verbatim form of its full path, so that it opens where long paths are off
// (runtime/platform/long_names.h).
std::wstring system_name(const std::string& name);

}  // namespace digitword_windows
