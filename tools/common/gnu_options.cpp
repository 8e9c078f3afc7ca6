// The tools' command line (see gnu_options.h). DIGITWORD_VERSION is the project's version, which
// the build gives this file alone.
#include "tools/common/gnu_options.h"

#include "tools/common/sys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tools {

void print_version(std::FILE* to, const char* name) {
  std::fprintf(to,
               "%s (digitword) %s\n"
               "Copyright (c) 2026 The digitword developers\n"
               "License MIT: <https://opensource.org/license/mit>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n",
               name, DIGITWORD_VERSION);
}

void bad_usage(const char* name, const std::string& message) {
  tools::sys::error_printf("%s: %s\n", name, message.c_str());
  tools::sys::error_printf("Try '%s --help' for more information.\n", name);
  std::exit(2);
}

// The value is written even when the answer is false, so a caller must look at the result first.
bool parse_count(const char* text, unsigned long long max, unsigned long long& value) {
  // strtoull itself skips leading spaces and takes a sign, turning "-1" into a huge number; asking
  // for a digit first refuses these, and the empty string too.
  if (*text < '0' || *text > '9') return false;
  // strtoull reports overflow through errno and leaves it alone on success, so an old error has to
  // be cleared first.
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && value <= max;
}

std::vector<std::string> CommandLine::parse(
    int argc, char** argv, const std::function<void(int code, const char* value)>& take) const {
  // getopt_long prints nothing itself; the words come from refused_option_error.
  opterr = 0;
  optind = 0;  // a fresh scan, also of a second command line in one process (the tests)
  for (;;) {
    const int c = getopt_long(argc, argv, short_options, options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h': usage(stdout); std::exit(std::fflush(stdout) == 0 ? 0 : 1);
      case kVersionOption: print_version(stdout, name); std::exit(std::fflush(stdout) == 0 ? 0 : 1);
      case '?':
      case ':': {
        // optind has moved past a refused long option, so the word before it is the one at fault.
        // Inside a cluster of short options it may not have moved yet, but then the message is
        // built from optopt alone.
        const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        refuse(refused_option_error(options, short_options, c, arg));
      }
      default: take(c, optarg);
    }
  }
  // What is left from optind on are the operands.
  return std::vector<std::string>(argv + optind, argv + argc);
}

unsigned long long CommandLine::count(const char* option, const char* value, unsigned long long min,
                                      unsigned long long max, const char* max_text) const {
  unsigned long long n = 0;
  if (!parse_count(value, max, n) || n < min) {
    refuse(std::string("--") + option + " takes a number from " + std::to_string(min) + " to " +
           (max_text != nullptr ? max_text : std::to_string(max)) + ", not '" + value + "'");
  }
  return n;
}

std::string long_option_error(const option* options, const std::string& arg) {
  const std::size_t eq = arg.find('=');
  // For "--lines=5" the '=' is at 7, so the name is the 5 characters from 2 on: "lines".
  const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
  std::vector<const option*> matches;
  for (const option* o = options; o->name != nullptr; ++o) {
    // An exact name wins over longer names it begins, and drops any prefix matches gathered before
    // it.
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
  // One match means the name was fine, so the refusal was about its value.
  const std::string full = std::string("--") + matches[0]->name;
  if (matches[0]->has_arg == no_argument) return "option '" + full + "' doesn't allow an argument";
  return "option '" + full + "' requires an argument";
}

std::string refused_option_error(const option* options, const char* optstring, int c,
                                 const std::string& arg) {
  // strchr would find the terminator for 0, and ':' in the option string is a mark, not a letter;
  // both are kept out.
  const bool known_letter =
      optopt > 0 && optopt < 256 && optopt != ':' && std::strchr(optstring, optopt) != nullptr;
  // With '?', a known letter can only come from a long option sharing its code: "--help=x" leaves
  // 'h' in optopt, while a short option lacking its value comes back as ':'.
  const bool long_option =
      c == ':' ? arg.rfind("--", 0) == 0 : optopt == 0 || optopt >= 256 || known_letter;
  if (long_option) return long_option_error(options, arg);
  if (c == ':')
    return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
  return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

}  // namespace tools
