// The command line of the project's tools as GNU tools have it: one getopt_long loop that
// answers -h and --version itself, a bad command line's two lines and status 2, whole decimal
// counts, and the words of an option that getopt_long refused. Every tool takes its options
// through CommandLine::parse, with an option string that starts with ':' (so that a missing
// value comes back as ':' and not as '?') and an option table that holds "help" ('h') and
// "version" (kVersionOption).
#pragma once

#include <getopt.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tools {

// The code of --version in a tool's option table; a tool's own long-only options count on from
// kFirstLongOption.
inline constexpr int kVersionOption = 256;
inline constexpr int kFirstLongOption = 257;

// --version's text for the program `name`, with the project's version, to `to`.
void print_version(std::FILE* to, const char* name);

// A bad command line: the message and the pointer to --help on standard error, status 2.
[[noreturn]] void bad_usage(const char* name, const std::string& message);

// A whole decimal count from 0 to `max` (no sign, no space, nothing after it).
bool parse_count(const char* text, unsigned long long max, unsigned long long& value);

// A tool's command line: its name, its --help text and getopt_long's option string and table.
struct CommandLine {
  const char* name;
  void (*usage)(std::FILE* to);
  const char* short_options;
  const option* options;

  // Runs getopt_long over the arguments. Each option the tool takes goes to `take` with its code
  // and value (nullptr when it has none); -h prints the help and --version the version, and the
  // process then ends (status 1 when standard output could not be written); a refused option is
  // a bad command line. Returns the operands, as given.
  std::vector<std::string> parse(
      int argc, char** argv, const std::function<void(int code, const char* value)>& take) const;
  // A bad command line of this tool (see bad_usage).
  [[noreturn]] void refuse(const std::string& message) const { bad_usage(name, message); }
  // The value of the count option --`option`: a whole number from `min` to `max`, or a bad
  // command line ("--lines takes a number from 0 to 9, not 'x'"; `max_text` names the maximum
  // when given).
  unsigned long long count(const char* option, const char* value, unsigned long long min,
                           unsigned long long max, const char* max_text = nullptr) const;
};

// The most lines a filter keeps of one number (-n): its count is a 32-bit number.
inline constexpr unsigned long long kMaxLineCount = 4294967295ull;

// The message for a long option that getopt_long refused: unknown, ambiguous (with the
// possibilities), given a value it does not take, or missing the value it needs. `arg` is the
// command-line word as written ("--name" or "--name=value").
std::string long_option_error(const option* options, const std::string& arg);

// The message for getopt_long's refusal `c` ('?' or ':') of the word `arg`. getopt tells a
// refused long option by optopt: 0 or its value. A short option that is refused is an unknown
// letter, or (':') a letter of `optstring` that takes a value.
std::string refused_option_error(const option* options, const char* optstring, int c,
                                 const std::string& arg);

}  // namespace tools
