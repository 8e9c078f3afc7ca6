// digitword driven one number at a time: as a coprocess through two pipes, and on a
// pseudo-terminal as a user types. Each answer must arrive before the next number is written:
// the console writes its finished lines before a read of the phone file that may wait, and the
// line reader delivers a line as soon as its line end arrived.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/stress/stress_support.h"

namespace {

// A generous bound for one answer to arrive; a program that waits for more input never sends
// it, and the test fails when this runs out.
constexpr int kAnswerWaitMs = 10000;

struct Exchange {
  std::string number, answer;
};
const std::vector<Exchange> kExchanges = {
    {"51", "51: an\r\n"},
    {"5-138", "5-138: an so\r\n"},
    {"38", "38: so\r\n"},
    {"51", "51: an\r\n"},
};

// Reads from fd until `want` bytes came (or the wait runs out, or the stream ends).
std::string read_answer(int fd, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerWaitMs) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, want - got.size() < sizeof buf ? want - got.size() : sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Everything fd still gives until its end (EOF, or EIO once a terminal's other side is closed).
std::string read_rest(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerWaitMs) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

int wait_status(pid_t pid) {
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
}

TEST(Interactive, CoprocessGetsEachAnswerBeforeTheNextNumber) {
  stress::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  for (const std::string line_end : {"\n", "\r\n", "\r"}) {
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
      korva::test::exec_program(DIGITWORD_BINARY, {words, "/dev/stdin"});
      _exit(121);
    }
    close(to_child[0]);
    close(from_child[1]);
    const std::string what = line_end == "\n" ? "LF" : line_end == "\r" ? "CR" : "CR LF";
    for (const Exchange& x : kExchanges) {
      const std::string typed = x.number + line_end;
      ASSERT_EQ(write(to_child[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
      const std::string got = read_answer(from_child[0], x.answer.size());
      EXPECT_EQ(got, x.answer) << what << ", after " << x.number;
      if (got != x.answer) {
        kill(pid, SIGKILL);  // it waits for more input: no use typing on
        break;
      }
    }
    close(to_child[1]);
    EXPECT_EQ(read_rest(from_child[0]), "") << what;
    close(from_child[0]);
    EXPECT_EQ(wait_status(pid), 0) << what;
  }
}

// An interrupt while the program waits for the next number: the answer to the last one is not
// lost (it went out before the read), and the run ends by the interrupt (a Windows program
// under Wine gets it as Ctrl-C and ends with 0xC000013A, whose low byte a POSIX parent sees).
TEST(Interactive, InterruptWhileWaitingKeepsTheAnswer) {
  stress::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
    korva::test::exec_program(DIGITWORD_BINARY, {words, "/dev/stdin"});
    _exit(121);
  }
  close(to_child[0]);
  close(from_child[1]);
  ASSERT_EQ(write(to_child[1], "51\n5", 4), 4);
  // The answer is in the pipe, not read yet, and the program waits for the rest of "5".
  pollfd p{from_child[0], POLLIN, 0};
  const bool answered = poll(&p, 1, kAnswerWaitMs) == 1;
  EXPECT_TRUE(answered) << "no answer before the read that waits";
  if (!answered) kill(pid, SIGKILL);
  kill(pid, SIGINT);
  EXPECT_EQ(read_rest(from_child[0]), "51: an\r\n");
  close(to_child[1]);
  close(from_child[0]);
  EXPECT_EQ(wait_status(pid), korva::test::runs_windows_programs() ? 0x3A : 1000 + SIGINT);
}

// On a terminal in canonical mode (no echo, no output processing, so the bytes are the
// program's own): a typed number is answered before the next is typed; Ctrl-D ends the input.
TEST(Interactive, TerminalAnswersEachTypedNumber) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "a POSIX terminal is no Windows console (Wine draws a console of its own on "
                    "it): the Windows form of this case is "
                    "WindowsConsole.EachTypedNumberIsAnsweredAtOnce (tests/windows, a pseudo "
                    "console)";
  stress::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    close(slave);
    korva::test::exec_program(DIGITWORD_BINARY, {words, "/dev/stdin"});
    _exit(121);
  }
  close(slave);
  for (const Exchange& x : kExchanges) {
    const std::string typed = x.number + "\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::string got = read_answer(master, x.answer.size());
    EXPECT_EQ(got, x.answer) << "after " << x.number;
    if (got != x.answer) {
      kill(pid, SIGKILL);
      break;
    }
  }
  const char eof = static_cast<char>(t.c_cc[VEOF]);
  ASSERT_EQ(write(master, &eof, 1), 1);
  EXPECT_EQ(read_rest(master), "");
  close(master);
  EXPECT_EQ(wait_status(pid), 0);
}

}  // namespace
