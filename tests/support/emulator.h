// How a test starts a built program: natively its path and arguments; in a cross build the
// emulator's command words first (the build's CMAKE_CROSSCOMPILING_EMULATOR), since the host
// cannot execute the program itself.
//
// The host's process tests can also drive another build's programs: when the environment names
// that build's folder (DIGITWORD_TEST_PROGRAMS, a build of the same tree) and its emulator
// (DIGITWORD_TEST_EMULATOR), a program of this build that has a twin there (the same path, or
// with ".exe") is started as `EMULATOR TWIN ARGS`. That is how scripts/ports/windows runs the
// Windows programs under Wine with the very paths and bytes checked here. Programs without a
// twin (the tests' own helpers) start as they would without it.
//
// Every word of the command is an absolute path or an option, so execv of with_emulator()'s first
// word starts it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/emulator_command.h"

namespace korva::test {

// The emulator's command words; empty in a native build.
inline const std::vector<std::string>& emulator() {
  static const std::vector<std::string> words{KORVA_EMULATOR_COMMAND};
  return words;
}

// The other build's emulator and twin of `program`, when the environment names them and that
// build has the program; empty otherwise.
inline std::vector<std::string> other_build_command(const std::string& program) {
  const char* other = std::getenv("DIGITWORD_TEST_PROGRAMS");
  const char* other_emulator = std::getenv("DIGITWORD_TEST_EMULATOR");
  const std::string here = KORVA_TEST_BUILD_DIR;
  if (!other || !*other || !other_emulator || !*other_emulator || program.rfind(here + "/", 0) != 0)
    return {};
  std::filesystem::path twin = std::filesystem::path(other) / program.substr(here.size() + 1);
  if (!std::filesystem::exists(twin)) twin += ".exe";
  if (!std::filesystem::exists(twin)) return {};
  return {other_emulator, twin.string()};
}

// The words that start `program` before its arguments: the other build's twin through its
// emulator, or this build's emulator (if any) and `program`.
inline std::vector<std::string> program_command(const std::string& program,
                                                const std::vector<std::string>& options = {}) {
  std::vector<std::string> full = other_build_command(program);
  if (!full.empty()) return full;
  full = emulator();
  if (!full.empty()) full.insert(full.end(), options.begin(), options.end());
  full.push_back(program);
  return full;
}

// True when the programs start through an emulator: this build's, or the other build's.
inline bool emulated() {
  return !emulator().empty() ||
         !other_build_command(std::string(KORVA_TEST_BUILD_DIR) + "/app/digitword").empty();
}

// True when the process tests start the Windows build's programs (under Wine): the few cases
// that need POSIX means on the program's side (/dev/fd paths, termination signals, counting its
// system calls) are checked by that build's own process tests instead.
inline bool runs_windows_programs() {
  const std::vector<std::string> c =
      other_build_command(std::string(KORVA_TEST_BUILD_DIR) + "/app/digitword");
  return c.size() == 2 && c[1].size() > 4 && c[1].compare(c[1].size() - 4, 4, ".exe") == 0;
}

// EMULATOR [OPTIONS] PROGRAM ARGS... (the options are the emulator's own; natively none apply).
inline std::vector<std::string> with_emulator(const std::string& program,
                                              const std::vector<std::string>& args = {},
                                              const std::vector<std::string>& options = {}) {
  std::vector<std::string> full = program_command(program, options);
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

// One word list as shell words: each in single quotes, ending in a space.
inline std::string shell_words(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) {
    s += '\'';
    for (char c : w) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    s += "' ";
  }
  return s;
}

// The emulator's words as shell words (for "prefix + program" inside a shell command line).
inline std::string emulator_shell_prefix() { return shell_words(emulator()); }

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
