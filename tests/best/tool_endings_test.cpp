// Both tools, digitword-best and digitword-dict, where their output meets its ends (POSIX): a
// standard input and output left non-blocking, a file-size limit on standard output, an ending
// signal while a write waits for a reader that takes nothing, and an input that is the file
// standard output appends to. Each case runs for both, with an input whose lines are of uneven
// length, so that a cut at a pipe's or a buffer's size falls inside a line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

// One tool, its arguments and an input whose output it writes unchanged.
struct Tool {
  std::string name, binary;
  std::vector<std::string> args;
  std::string input;
};

// Words of 4 to 8 letters, all different, whose digit keys are longer than the default choice's
// one-word keys: the converter keeps them all, in order.
std::string word_list(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string w(static_cast<std::size_t>(4 + i % 5), 'a');
    for (std::size_t k = w.size(), v = static_cast<std::size_t>(i); k > 0 && v > 0; --k, v /= 26)
      w[k - 1] = static_cast<char>('a' + v % 26);
    text += w + "\n";
  }
  return text;
}

// Lines as digitword writes them, one number each, so that the filter passes every one.
std::string number_lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += std::to_string(100000 + i) + ": an so" +
            std::string(static_cast<std::size_t>(i % 7), 'o') + "\r\n";
  }
  return text;
}

std::vector<Tool> tools() {
  return {{"digitword-best", BEST_BINARY, {}, number_lines(40000)},
          {"digitword-dict", DICT_BINARY, {"-q"}, word_list(60000)}};
}

bool posix() { return !korva::test::runs_windows_programs() && !korva::test::emulated(); }

// A started tool: its pid and the parent's ends of its pipes (-1 where none).
struct Started {
  pid_t pid = -1;
  int err = -1;
};

// Starts the tool with `in` and `out` as its standard input and output (closed here after the
// start), standard error a pipe; `limit` > 0 sets its file-size limit.
Started start(const Tool& t, const std::vector<std::string>& args, int in, int out,
              rlim_t limit = 0) {
  std::vector<std::string> words = {t.binary};
  for (const std::string& a : t.args) words.push_back(a);
  for (const std::string& a : args) words.push_back(a);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) std::abort();
  Started s;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err[1], 2);
    for (int fd : {in, out, err[0], err[1]})
      if (fd > 2) close(fd);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (limit > 0) {
      const rlimit l{limit, limit};
      setrlimit(RLIMIT_FSIZE, &l);
    }
    execv(argv[0], argv.data());
    _exit(121);
  }
  close(err[1]);
  if (in > 2) close(in);
  if (out > 2) close(out);
  s.err = err[0];
  return s;
}

std::string read_all(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

int wait_status(pid_t pid) {
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
}

// Whether the process sleeps (in a system call that waits) or has ended, by /proc.
bool sleeping_or_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  if (!std::getline(stat, all)) return true;
  const std::size_t paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() || all[paren + 2] != 'R';
}

// The bytes a pipe holds unread.
int unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits (10 s at most: only a broken run takes that long) until the process sleeps or is gone.
void wait_until_sleeping(pid_t pid) {
  for (int i = 0; i < 10000 && !sleeping_or_gone(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Standard input and output both pipes that the caller left non-blocking, the output's small:
// the tool waits for input and for room and writes all of it.
TEST(ToolEndings, NonBlockingInputAndOutputAreWaitedFor) {
  if (!posix()) GTEST_SKIP() << "POSIX pipes and flags, the tool's own process";
  signal(SIGPIPE, SIG_IGN);
  for (const Tool& t : tools()) {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
    Started s = start(t, {}, in[0], out[1]);
    // Nothing to read yet: the tool must wait, not fail.
    wait_until_sleeping(s.pid);
    std::string got;
    std::size_t sent = 0;
    int writer = in[1];
    char buf[4096];
    for (;;) {
      pollfd p[2] = {{out[0], POLLIN, 0}, {writer, POLLOUT, 0}};
      if (poll(p, writer >= 0 ? 2 : 1, 10000) <= 0) break;
      if (p[0].revents) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      if (writer >= 0 && p[1].revents) {
        const std::size_t k = std::min<std::size_t>(4096, t.input.size() - sent);
        const ssize_t n = write(writer, t.input.data() + sent, k);
        if (n > 0) sent += static_cast<std::size_t>(n);
        if (n < 0 || sent == t.input.size()) {
          close(writer);
          writer = -1;
        }
      }
    }
    if (writer >= 0) close(writer);
    close(out[0]);
    EXPECT_EQ(read_all(s.err), "") << t.name;
    EXPECT_EQ(wait_status(s.pid), 0) << t.name;
    EXPECT_TRUE(got == t.input) << t.name << ": " << got.size() << " of " << t.input.size()
                                << " bytes";
  }
}

// The longest prefix of `text` that ends at a line end and holds at most `n` bytes.
std::string lines_within(const std::string& text, std::size_t n) {
  const std::size_t end = text.rfind('\n', n == 0 ? 0 : n - 1);
  return end == std::string::npos || n == 0 ? "" : text.substr(0, end + 1);
}

// A file-size limit on the file that is standard output: the whole lines that fit, then the
// message and status 1.
TEST(ToolEndings, FileSizeLimitGetsTheWholeLinesThatFit) {
  if (!posix()) GTEST_SKIP() << "POSIX file-size limits";
  e2e::ScratchDir dir;
  for (const Tool& t : tools()) {
    const std::string in = dir.write("in.txt", t.input), out = dir.path("out.txt");
    for (rlim_t limit : {rlim_t{100000}, rlim_t{65536}}) {
      const int input = open(in.c_str(), O_RDONLY);
      const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      Started s = start(t, {}, input, output, limit);
      EXPECT_EQ(read_all(s.err), t.name + ": standard output: File too large\n") << t.name;
      EXPECT_EQ(wait_status(s.pid), 1) << t.name;
      EXPECT_TRUE(e2e::read_file(out) == lines_within(t.input, limit))
          << t.name << ": " << e2e::read_file(out).size() << " bytes under " << limit;
    }
  }
}

// An ending signal while the tool waits to write into a pipe whose reader takes nothing: what
// the pipe holds is whole lines, the start of the output, and the tool ends by that signal.
TEST(ToolEndings, SignalWithAStalledReaderLeavesWholeLines) {
  if (!posix()) GTEST_SKIP() << "POSIX signals, the tool's own process";
  e2e::ScratchDir dir;
  for (const Tool& t : tools()) {
    const std::string in = dir.write("in.txt", t.input);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      int out[2];
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      Started s = start(t, {in}, 0, out[1]);
      // In a write that waits for room: asleep, with the pipe holding bytes.
      for (int i = 0; i < 10000 && unread(out[0]) <= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      wait_until_sleeping(s.pid);
      kill(s.pid, sig);
      EXPECT_EQ(wait_status(s.pid), 1000 + sig) << t.name;
      const std::string got = read_all(out[0]);
      EXPECT_EQ(read_all(s.err), "") << t.name;
      ASSERT_FALSE(got.empty()) << t.name;
      EXPECT_EQ(got.back(), '\n') << t.name << ": " << got.size() << " bytes";
      EXPECT_TRUE(t.input.compare(0, got.size(), got) == 0) << t.name;
    }
  }
}

// A pipe whose reader has gone: a failed write with its message and status 1, not a death by
// SIGPIPE (which the tool starts with at its default).
TEST(ToolEndings, BrokenPipeIsAFailedWrite) {
  if (!posix()) GTEST_SKIP() << "POSIX signals, the tool's own process";
  e2e::ScratchDir dir;
  for (const Tool& t : tools()) {
    const std::string in = dir.write("in.txt", t.input);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    close(out[0]);
    Started s = start(t, {in}, 0, out[1]);
    const std::string err = read_all(s.err);
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), t.name + ": standard output: Broken pipe\n");
    EXPECT_EQ(wait_status(s.pid), 1) << t.name;
  }
}

// An input that is the file standard output appends to: digitword-best refuses it, as cat does
// (it would read its own lines back without end); digitword-dict reads all its input before it
// writes, so it appends the dictionary once and ends.
TEST(ToolEndings, InputThatIsTheOutputFile) {
  if (!posix()) GTEST_SKIP() << "POSIX shell redirections";
  e2e::ScratchDir dir;
  const std::string f = dir.path("f.txt"), g = dir.write("g.txt", "7: 7\n");
  const std::string best = e2e::program_word(BEST_BINARY), dict = e2e::program_word(DICT_BINARY);
  struct Case {
    std::string command, before, err, after;
    int status;
  };
  const std::string q = "'" + f + "'";
  const Case cases[] = {
      {best + q + " >> " + q, "1: a\n", "digitword-best: " + f + ": input file is output\n",
       "1: a\n", 1},
      {best + "'" + g + "' - < " + q + " >> " + q, "1: a\n",
       "digitword-best: standard input: input file is output\n", "1: a\n7: 7\n", 1},
      {best + "-pq " + q + " >> " + q, "030 1\n",
       "digitword-best: " + f + ": input file is output\n", "030 1\n", 1},
      {dict + "-q " + q + " >> " + q, "Fee\n", "", "Fee\nFee\n", 0},
  };
  for (const Case& c : cases) {
    dir.write("f.txt", c.before);
    e2e::Run r = e2e::shell(c.command);
    EXPECT_EQ(r.err, c.err) << c.command;
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_EQ(e2e::read_file(f), c.after) << c.command;
  }
}

}  // namespace
