// Runs digitword-dict as a child under one resource limit (setrlimit in the child before exec),
// with standard input fed from a generator through a pipe (or /dev/null), and collects its
// output, standard error, exit status and peak resident memory. Including it also turns leak
// checking on for every converter these tests start in a sanitized build, whatever the suite's
// default: the converter frees what it allocates on every orderly ending, so a leak report (and
// its status) fails the case that caused it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/emulator.h"
#include "tests/support/read_pipes.h"

namespace dict_test {

// The sanitizers reserve far more address space than any limit of these tests allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// Later options win in ASAN_OPTIONS, so this one is appended to what the caller set.
inline const bool kLeaksChecked = [] {
  const char* old = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(old ? old : "") + (old && *old ? ":" : "") + "detect_leaks=1";
  return setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
}();

struct LimitedRun {
  std::string out, err;
  int status = -1;        // the exit status (0..255), or 1000 + signal
  long peak_rss_kib = 0;  // the child's largest resident set
};

// `feed` writes the input to the given descriptor; without it standard input is /dev/null.
inline LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                              int resource, rlim_t limit,
                              const std::function<void(int fd)>& feed = nullptr) {
  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  if ((feed && pipe(in_pipe) != 0) || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  // In a cross build the emulator starts the program (and the limit binds the emulator too).
  const std::vector<std::string> command = korva::test::with_emulator(program, args);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    const int in = feed ? in_pipe[0] : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    const rlimit r{limit, limit};
    if (setrlimit(resource, &r) != 0) _exit(120);
    execv(argv[0], argv.data());
    _exit(121);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (feed) {
    close(in_pipe[0]);
    // The child reads all of its input before it writes anything, so the pipes it writes
    // cannot fill while this writes.
    const auto old = signal(SIGPIPE, SIG_IGN);
    feed(in_pipe[1]);
    close(in_pipe[1]);
    signal(SIGPIPE, old);
  }
  LimitedRun r;
  korva::test::read_both_pipes(out_pipe[0], err_pipe[0], r.out, r.err);
  int ws = 0;
  rusage usage{};
  wait4(pid, &ws, 0, &usage);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
  r.peak_rss_kib = usage.ru_maxrss;
  return r;
}

// Writes all of `bytes` (false when the reader has gone).
inline bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The i-th word of a sorted list of `width`-letter words ("aa..a", "aa..b", ...).
inline std::string nth_word(std::uint64_t i, int width) {
  std::string w(static_cast<std::size_t>(width), 'a');
  for (int k = width - 1; k >= 0 && i > 0; --k, i /= 26)
    w[static_cast<std::size_t>(k)] = static_cast<char>('a' + i % 26);
  return w;
}

}  // namespace dict_test
