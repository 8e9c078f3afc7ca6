// measured_run REPORT PROGRAM ARGS...: runs PROGRAM with ARGS (standard streams inherited) and
// writes "<peak RSS in KiB> <exit status> <signal>" to the file REPORT; exits 0.
//
// The stress tests start the program through this small process, so that the peak memory the
// kernel reports for the program is not raised by the memory of the (large, possibly sanitized)
// test process that forked it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = fork();
  if (pid < 0) return 3;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(121);
  }
  int ws = 0;
  rusage ru{};
  while (wait4(pid, &ws, 0, &ru) < 0 && errno == EINTR) {
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f) return 4;
  std::fprintf(f, "%ld %d %d\n", ru.ru_maxrss, WIFEXITED(ws) ? WEXITSTATUS(ws) : -1,
               WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
  std::fclose(f);
  return 0;
}
