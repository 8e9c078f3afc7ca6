// Runs a built program as a child process and collects its standard output, standard error and
// exit status. Standard input is /dev/null. Paths of the programs and fixtures come from the
// build (DIGITWORD_BINARY, FAULT_PROGRAM, FIXTURES_DIR).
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

#include "tests/support/program_command.h"
#include "tests/support/read_pipes.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace e2e {

struct Run {
  std::string out;
  std::string err;
  int status = -1;  // the exit status a POSIX parent sees (0..255), or 1000 + signal
};

inline Run run(const std::string& program, const std::vector<std::string>& args,
               const std::string& cwd = "") {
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
  std::vector<std::string> command = korva::test::program_command(program);
  std::vector<char*> argv;
  for (std::string& c : command) argv.push_back(c.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::abort();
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

inline Run digitword(const std::vector<std::string>& args, const std::string& cwd = "") {
  return run(DIGITWORD_BINARY, args, cwd);
}

inline std::string fixture(const std::string& name) { return std::string(FIXTURES_DIR) + "/" + name; }

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

using ScratchDir = korva::test::TempDir;

}  // namespace e2e
