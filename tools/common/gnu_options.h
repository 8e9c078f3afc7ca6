// The words of an option that getopt_long refused, as GNU tools word them, for the project's
// tools (digitword-dict, digitword-best): both take their options with getopt_long and an option
// string that starts with ':', so that a missing value comes back as ':' and not as '?'.
#pragma once

#include <getopt.h>

#include <cstring>
#include <string>
#include <vector>

namespace tools {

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
