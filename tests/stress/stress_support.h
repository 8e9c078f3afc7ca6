// Helpers of the stress and fault tests: a child-process runner that streams the child's
// standard output into a digest (byte count, FNV-1a checksum, line count, a kept prefix) and
// reports its peak resident memory and wall time; deterministic data generators; a temporary
// directory. The digitword binary comes from the build (DIGITWORD_BINARY); in a cross build the
// built programs are started through the emulator (and a peak memory then includes its own).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/emulator.h"
#include "tests/support/temp_dir.h"

namespace stress {

// ---- output digests ---------------------------------------------------------------------------

struct Digest {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;                      // LF bytes
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a 64
  std::string kept;                             // the first `keep` bytes
  std::size_t keep = 1 << 20;

  void add(std::string_view s) {
    for (unsigned char c : s) {
      hash = (hash ^ c) * 1099511628211ull;
      lines += c == '\n';
    }
    bytes += s.size();
    if (kept.size() < keep) kept.append(s.substr(0, keep - kept.size()));
  }
  bool operator==(const Digest& o) const {
    return bytes == o.bytes && lines == o.lines && hash == o.hash && kept == o.kept;
  }
};

inline std::string describe(const Digest& d) {
  return std::to_string(d.bytes) + " bytes, " + std::to_string(d.lines) + " lines, hash " +
         std::to_string(d.hash);
}

// A gtest predicate-formatter for long byte strings: on a mismatch it shows the sizes and a
// window around the first differing byte instead of both strings whole.
inline std::string window(const std::string& s, std::size_t at) {
  std::string r;
  for (std::size_t i = at > 60 ? at - 60 : 0; i < s.size() && i < at + 100; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r')
      r += "\\r";
    else if (c == '\n')
      r += "\\n";
    else if (c < 32 || c > 126)
      r += "?";
    else
      r += static_cast<char>(c);
  }
  return r;
}

inline ::testing::AssertionResult same_bytes(const char* want_expr, const char* got_expr,
                                             const std::string& want, const std::string& got) {
  if (want == got) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  return ::testing::AssertionFailure()
         << got_expr << " differs from " << want_expr << " at byte " << i << " (sizes "
         << want.size() << " and " << got.size() << ")\n  expected ..." << window(want, i)
         << "...\n  got      ..." << window(got, i) << "...";
}

// ---- running the program ----------------------------------------------------------------------

struct ChildRun {
  Digest out;
  int exit_status = -1;  // 0..255 when it exited
  int signal = 0;        // the signal that ended it, else 0
  long peak_rss_kb = 0;
  double seconds = 0;
};

struct ChildOptions {
  // Called in the child after fork, before exec (stdout is already the pipe or file).
  std::function<void()> in_child;
  // Standard output goes to this path instead of the pipe (the digest stays empty).
  std::string stdout_path;
  // Called in the parent with every chunk read; returning false closes the read end of the
  // pipe at once (the child then writes to a closed pipe).
  std::function<bool(std::string_view)> on_output;
  // Called in the parent once the child runs (with its pid), before any output is read.
  std::function<void(pid_t)> on_start;
  // Standard error goes to this path (else it is the test's own).
  std::string stderr_path;
  // Called in the parent once the child has ended, before it is reaped (its /proc entry is
  // still there).
  std::function<void(pid_t)> on_exit;
  std::size_t keep = 1 << 20;
  // Options for the emulator that starts the program in a cross build (ignored natively).
  std::vector<std::string> emulator_options;
};

// Runs the program through measured_run (which reports its peak memory) unless `measure` is
// false, in which case the program itself is the child (so that signals sent to the child's pid
// reach it; an emulator passes them on to the program it runs).
inline ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                          const ChildOptions& opt = {}, bool measure = true) {
  int fds[2] = {-1, -1};
  if (opt.stdout_path.empty() && pipe(fds) != 0) std::abort();
  std::string report;
  std::vector<std::string> full;
  if (measure) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "digitword-rss-XXXXXX").string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) std::abort();
    close(fd);
    report = tmpl;
    full = korva::test::with_emulator(MEASURED_RUN, {report});
  }
  for (const std::string& w : korva::test::with_emulator(program, args, opt.emulator_options))
    full.push_back(w);
  std::vector<char*> argv;
  for (std::string& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (opt.stdout_path.empty()) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
    } else {
      int out = open(opt.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(120);
      dup2(out, 1);
      close(out);
    }
    if (!opt.stderr_path.empty()) {
      int err = open(opt.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0) _exit(122);
      dup2(err, 2);
      close(err);
    }
    if (opt.in_child) opt.in_child();
    execv(argv[0], argv.data());
    _exit(121);
  }
  ChildRun r;
  r.out.keep = opt.keep;
  if (opt.on_start) opt.on_start(pid);
  if (opt.stdout_path.empty()) {
    close(fds[1]);
    std::vector<char> buf(1 << 16);
    for (;;) {
      ssize_t n = read(fds[0], buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::string_view chunk(buf.data(), static_cast<std::size_t>(n));
      r.out.add(chunk);
      if (opt.on_output && !opt.on_output(chunk)) break;
    }
    close(fds[0]);
  }
  if (opt.on_exit) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    opt.on_exit(pid);
  }
  int ws = 0;
  rusage ru{};
  while (wait4(pid, &ws, 0, &ru) < 0 && errno == EINTR) {
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_rss_kb = ru.ru_maxrss;
  if (WIFEXITED(ws)) r.exit_status = WEXITSTATUS(ws);
  if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
  if (measure) {
    std::FILE* f = std::fopen(report.c_str(), "r");
    if (!f || std::fscanf(f, "%ld %d %d", &r.peak_rss_kb, &r.exit_status, &r.signal) != 3)
      std::abort();
    std::fclose(f);
    std::remove(report.c_str());
  }
  return r;
}

inline ChildRun digitword(const std::vector<std::string>& args, const ChildOptions& opt = {}) {
  return run_child(DIGITWORD_BINARY, args, opt, true);
}

// Prints a figure line for the test log (sizes and times are reported, never asserted).
inline void figure(const std::string& what, const ChildRun& r) {
  std::printf("[ figures  ] %s: %.2f s, peak RSS %.1f MiB, %llu output bytes, %llu lines\n",
              what.c_str(), r.seconds, static_cast<double>(r.peak_rss_kb) / 1024.0,
              static_cast<unsigned long long>(r.out.bytes),
              static_cast<unsigned long long>(r.out.lines));
  std::fflush(stdout);
}

// The big variants run when DIGITWORD_STRESS_BIG=1.
inline bool big() {
  const char* v = std::getenv("DIGITWORD_STRESS_BIG");
  return v && std::string(v) == "1";
}

// ---- files ------------------------------------------------------------------------------------

using korva::test::TempDir;

// ---- deterministic data -----------------------------------------------------------------------

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  std::uint64_t in(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }

 private:
  std::uint64_t s_;
};

// A word of `letters` letters (random case), sometimes with a '-' or '"' after the first.
inline std::string random_word(Rng& rng, std::size_t letters) {
  std::string w;
  for (std::size_t i = 0; i < letters; ++i) {
    char c = static_cast<char>('a' + rng.in(0, 25));
    if (rng.in(0, 7) == 0) c = static_cast<char>(c - 32);
    w += c;
    if (i + 1 < letters && rng.in(0, 40) == 0) w += rng.in(0, 1) ? '-' : '"';
  }
  return w;
}

// A phone line of `digits` digits with a '/' or '-' now and then.
inline std::string random_phone(Rng& rng, std::size_t digits) {
  std::string p;
  for (std::size_t i = 0; i < digits; ++i) {
    p += static_cast<char>('0' + rng.in(0, 9));
    if (i + 1 < digits && rng.in(0, 8) == 0) p += rng.in(0, 1) ? '/' : '-';
  }
  return p;
}

// True once the process sleeps in the system call `x86_64_number` (read 0, write 1): on x86-64
// from /proc/PID/syscall; on other processors (and under an emulator) only that it sleeps.
inline bool blocked_in_system_call(pid_t pid, int x86_64_number) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  std::getline(stat, all);
  std::size_t paren = all.rfind(')');
  if (paren == std::string::npos || paren + 2 >= all.size() || all[paren + 2] != 'S') return false;
#if defined(__x86_64__)
  std::ifstream sc("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  sc >> first;
  return first == std::to_string(x86_64_number);
#else
  (void)x86_64_number;
  return true;
#endif
}

}  // namespace stress
