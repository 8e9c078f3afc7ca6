// Runs a built program as a child process and collects its standard output, standard error and
// exit status. Standard input is /dev/null. Paths of the programs and fixtures come from the
// build (DIGITWORD_BINARY, FAULT_PROGRAM, FIXTURES_DIR); in a cross build a built program is
// started through the emulator, a shell command line (shell) by the host.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/emulator.h"
#include "tests/support/read_pipes.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace e2e {

struct Run {
  std::string out;
  std::string err;
  int status = -1;  // the exit status a POSIX parent sees (0..255), or 1000 + signal
};

// Runs the command words as they are: the first is the path of a host program.
inline Run run_command(std::vector<std::string> words, const std::string& cwd = "") {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&fa, out_pipe[0]);
  posix_spawn_file_actions_addclose(&fa, err_pipe[0]);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&fa);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Run r;
  korva::test::read_both_pipes(out_pipe[0], err_pipe[0], r.out, r.err);
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
  return r;
}

// Runs a built program with its arguments.
inline Run run(const std::string& program, const std::vector<std::string>& args,
               const std::string& cwd = "") {
  return run_command(korva::test::with_emulator(program, args), cwd);
}

// Runs a shell command line; a built program inside it is named through program_word.
inline Run shell(const std::string& command) { return run_command({"/bin/sh", "-c", command}); }

// A built program as the shell words that start it: "'[EMULATOR...]' 'PROGRAM' ".
inline std::string program_word(const std::string& program) {
  return korva::test::shell_words(korva::test::program_command(program));
}

inline Run digitword(const std::vector<std::string>& args, const std::string& cwd = "") {
  return run(DIGITWORD_BINARY, args, cwd);
}

inline std::string fixture(const std::string& name) {
  return std::string(FIXTURES_DIR) + "/" + name;
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

using ScratchDir = korva::test::TempDir;

}  // namespace e2e
