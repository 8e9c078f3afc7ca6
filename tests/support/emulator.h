// How a test starts a built program: natively its path and arguments; in a cross build the
// emulator's command words first (the build's CMAKE_CROSSCOMPILING_EMULATOR), since the host
// cannot execute the program itself.
//
// Every word of the command is an absolute path or an option, so execv of with_emulator()'s first
// word starts it.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/emulator_command.h"

namespace korva::test {

// The emulator's command words; empty in a native build.
inline const std::vector<std::string>& emulator() {
  static const std::vector<std::string> words{KORVA_EMULATOR_COMMAND};
  return words;
}

inline bool emulated() { return !emulator().empty(); }

// EMULATOR [OPTIONS] PROGRAM ARGS... (the options are the emulator's own; natively none apply).
inline std::vector<std::string> with_emulator(const std::string& program,
                                              const std::vector<std::string>& args = {},
                                              const std::vector<std::string>& options = {}) {
  std::vector<std::string> full = emulator();
  if (!full.empty()) full.insert(full.end(), options.begin(), options.end());
  full.push_back(program);
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

// The same as one shell word list: each word in single quotes, ending in a space (for
// "prefix + program" inside a shell command line).
inline std::string emulator_shell_prefix() {
  std::string s;
  for (const std::string& w : emulator()) {
    s += '\'';
    for (char c : w) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    s += "' ";
  }
  return s;
}

// For a child after fork: replaces it with the program (through the emulator in a cross build).
// Returns only when the exec failed.
inline void exec_program(const std::string& program, const std::vector<std::string>& args) {
  const std::vector<std::string> words = with_emulator(program, args);
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
}

}  // namespace korva::test
