// digitword writing to a terminal: every output line reaches the terminal at its line end, not
// when the buffer fills or the program ends. The phone numbers come through a FIFO that stays
// open, so the program is still running (waiting for the next line) when the first line's
// output must already be on the terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

// Reads from fd until `want` has arrived or `ms` milliseconds pass without a byte.
std::string read_until(int fd, const std::string& want, int ms) {
  std::string got;
  while (got.find(want) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(Terminal, EachLineReachesTheTerminalAtItsLineEnd) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP()
        << "a pseudo-terminal is no console to a Windows program: the Windows form of this case "
           "is WindowsConsole.EachTypedNumberIsAnsweredAtOnce (tests/windows, a pseudo console)";
  e2e::ScratchDir dir;
  const std::string phones = dir.path("phones");
  ASSERT_EQ(mkfifo(phones.c_str(), 0600), 0);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
  const std::string slave = name;

  const std::string program = DIGITWORD_BINARY;
  const std::string words = e2e::fixture("worked_dict.txt");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int t = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (t < 0) _exit(120);
    termios raw{};
    tcgetattr(t, &raw);
    cfmakeraw(&raw);  // the bytes as written: no CR added before LF
    tcsetattr(t, TCSANOW, &raw);
    dup2(t, 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    korva::test::exec_program(program, {words, phones});
    _exit(121);
  }
  // (The FIFO is opened without blocking once the program has opened it for reading, so a
  // program that never gets there fails the test instead of hanging it.)
  int fifo = -1;
  for (int waited = 0; fifo < 0 && waited < 10000; waited += 10) {
    fifo = open(phones.c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo < 0) usleep(10000);
  }
  if (fifo < 0) kill(pid, SIGKILL);
  ASSERT_GE(fifo, 0) << "the program did not open its phone file";
  fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) & ~O_NONBLOCK);
  // One number, its answer on the terminal while the program waits for the next (up to 10 s for
  // a line that a running program prints at once); then the next.
  ASSERT_EQ(::write(fifo, "5-138\n", 6), 6);
  EXPECT_EQ(read_until(master, "5-138: an so\r\n", 10000), "5-138: an so\r\n");
  ASSERT_EQ(::write(fifo, "4003\n", 5), 5);
  EXPECT_EQ(read_until(master, "4003: Fee 3\r\n", 10000), "4003: Fee 3\r\n");
  close(fifo);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A report on a terminal names the file as it was typed, letters outside ASCII included (a
// Windows program under Wine writes its console as UTF-16, which Wine shows on the terminal as
// UTF-8; bytes written as they are would show in the console's code page).
TEST(Terminal, AReportNamesTheFileAsTyped) {
  e2e::ScratchDir dir;
  const std::string missing =
      dir.path("\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9-\xC3\xBC.txt");  // Юрий-ü.txt
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char name[128];
  ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
  const std::string slave = name;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int t = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (t < 0) _exit(120);
    termios raw{};
    tcgetattr(t, &raw);
    cfmakeraw(&raw);
    tcsetattr(t, TCSANOW, &raw);
    dup2(t, 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    korva::test::exec_program(DIGITWORD_BINARY, {missing, e2e::fixture("worked_phones.txt")});
    _exit(121);
  }
  const std::string want = missing + ") ERROR: A file was not found to read.";
  const std::string got = read_until(master, want, 10000);
  EXPECT_NE(got.find(want), std::string::npos) << got;
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 252);
}

}  // namespace
