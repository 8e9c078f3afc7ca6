// The command line that starts a program of this build. Normally the program itself; when the
// environment names another build's programs (DIGITWORD_TEST_PROGRAMS, a build folder of the
// same tree) and an emulator (DIGITWORD_TEST_EMULATOR), the same program of that build is
// started through the emulator as `EMULATOR PROGRAM ARGS`. That is how the process tests of this
// host drive a cross-built program (scripts/ports/windows) with the paths and bytes they use here.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace korva::test {

inline std::vector<std::string> program_command(const std::string& program) {
  const char* other = std::getenv("DIGITWORD_TEST_PROGRAMS");
  const char* emulator = std::getenv("DIGITWORD_TEST_EMULATOR");
  const std::string here = KORVA_TEST_BUILD_DIR;
  if (!other || !*other || !emulator || !*emulator || program.rfind(here + "/", 0) != 0)
    return {program};
  std::filesystem::path twin = std::filesystem::path(other) / program.substr(here.size() + 1);
  if (!std::filesystem::exists(twin)) twin += ".exe";
  return {emulator, twin.string()};
}

// True when the process tests start the Windows build's programs (under Wine): the few cases
// that need POSIX means on the program's side (/dev/fd paths, termination signals, counting its
// system calls) are checked by that build's own process tests instead.
inline bool runs_windows_programs() {
  const char* other = std::getenv("DIGITWORD_TEST_PROGRAMS");
  const char* emulator = std::getenv("DIGITWORD_TEST_EMULATOR");
  if (!other || !*other || !emulator || !*emulator) return false;
  std::vector<std::string> c = program_command(std::string(KORVA_TEST_BUILD_DIR) + "/app/digitword");
  return c.size() == 2 && c[1].size() > 4 && c[1].compare(c[1].size() - 4, 4, ".exe") == 0;
}

}  // namespace korva::test
