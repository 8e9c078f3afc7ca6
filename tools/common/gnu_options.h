// The command line of the project's tools (digitword-dict, digitword-best) as GNU tools have it:
// --version's text, a bad command line's two lines and status 2, whole decimal counts, and the
// words of an option that getopt_long refused. Both tools take their options with getopt_long
// and an option string that starts with ':', so that a missing value comes back as ':' and not
// as '?'.
#pragma once

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tools {

// --version's text for the program `name` of the project at `version`.
inline void print_version(const char* name, const char* version) {
  std::printf(
      "%s (digitword) %s\n"
      "Copyright (c) 2026 The digitword developers\n"
      "License MIT: <https://opensource.org/license/mit>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      name, version);
}

// A bad command line: the message and the pointer to --help on standard error, status 2.
[[noreturn]] inline void bad_usage(const char* name, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", name, message.c_str());
  std::fprintf(stderr, "Try '%s --help' for more information.\n", name);
  std::exit(2);
}

// A whole decimal count from 0 to `max` (no sign, no space, nothing after it).
inline bool parse_count(const char* text, unsigned long long max, unsigned long long& value) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && value <= max;
}

// The message for a long option that getopt_long refused: unknown, ambiguous (with the
// possibilities), given a value it does not take, or missing the value it needs. `arg` is the
// command-line word as written ("--name" or "--name=value").
inline std::string long_option_error(const option* options, const std::string& arg) {
  const std::size_t eq = arg.find('=');
  const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
  std::vector<const option*> matches;
  for (const option* o = options; o->name != nullptr; ++o) {
    if (name == o->name) {
      matches.assign(1, o);
      break;
    }
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) matches.push_back(o);
  }
  if (matches.empty()) return "unrecognized option '--" + name + "'";
  if (matches.size() > 1) {
    std::string text = "option '--" + name + "' is ambiguous; possibilities:";
    for (const option* o : matches) text += std::string(" '--") + o->name + "'";
    return text;
  }
  const std::string full = std::string("--") + matches[0]->name;
  if (matches[0]->has_arg == no_argument) return "option '" + full + "' doesn't allow an argument";
  return "option '" + full + "' requires an argument";
}

// The message for getopt_long's refusal `c` ('?' or ':') of the word `arg`. getopt tells a
// refused long option by optopt: 0 or its value. A short option that is refused is an unknown
// letter, or (':') a letter of `optstring` that takes a value.
inline std::string refused_option_error(const option* options, const char* optstring, int c,
                                        const std::string& arg) {
  const bool known_letter =
      optopt > 0 && optopt < 256 && optopt != ':' && std::strchr(optstring, optopt) != nullptr;
  const bool long_option =
      c == ':' ? arg.rfind("--", 0) == 0 : optopt == 0 || optopt >= 256 || known_letter;
  if (long_option) return long_option_error(options, arg);
  if (c == ':')
    return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
  return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

}  // namespace tools
