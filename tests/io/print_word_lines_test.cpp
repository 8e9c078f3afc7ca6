// print_word_lines: the lines of words it assembles in the console buffer, byte for byte across
// every prefix length and word form, and line by line on a terminal.
//
// POSIX only: the cases need a pseudo-terminal; the Windows build's process tests (tests/windows/)
// check the console's Windows side.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/io/stream.h"
#include "runtime/platform/console.h"
#include "runtime/core/strings/hunk_chunks.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

std::string letters(std::size_t n, std::size_t seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (seed + i * 7) % 26);
  return s;
}

// Immediate strings (1..3), short hunks around the 8- and 16-byte steps and at the 255 limit,
// long hunks past it.
const std::vector<std::size_t> kWordLengths = {1,  2,  3,  4,  7,   8,   9,   15,  16,
                                               17, 31, 32, 33, 100, 254, 255, 256, 300};
const std::vector<std::uint32_t> kPrefixLengths = {1, 2, 3, 15, 16, 17, 31, 32, 33, 40};

std::vector<std::string> word_texts() {
  std::vector<std::string> w;
  for (std::size_t i = 0; i < kWordLengths.size(); ++i) w.push_back(letters(kWordLengths[i], i));
  return w;
}

// The prefix of length n: digits and a final space, in a block readable well past its end.
std::vector<std::uint8_t> prefix_block(std::uint32_t n) {
  std::vector<std::uint8_t> p(n + 64, 0xEE);
  for (std::uint32_t i = 0; i + 1 < n; ++i) p[i] = static_cast<std::uint8_t>('0' + i % 10);
  p[n - 1] = ' ';
  return p;
}

TEST(PrintWordLines, EveryPrefixAndWordFormThroughTheBuffer) {
  const std::vector<std::string> texts = word_texts();
  constexpr int kRounds = 60;  // about 2.6 MB: the buffer fills and is written many times
  std::string expected;
  for (int round = 0; round < kRounds; ++round)
    for (std::uint32_t n : kPrefixLengths) {
      const std::vector<std::uint8_t> p = prefix_block(n);
      for (const std::string& t : texts)
        expected += std::string(p.begin(), p.begin() + n) + t + "\r\n";
    }
  test::Outcome o = test::run_forked([&] {
    std::vector<Str> words;
    for (const std::string& t : texts) words.push_back(test::make(t));
    for (int round = 0; round < kRounds; ++round)
      for (std::uint32_t n : kPrefixLengths) {
        const std::vector<std::uint8_t> p = prefix_block(n);
        print_word_lines(p.data(), n, words.data(), static_cast<std::uint32_t>(words.size()), 0);
      }
  });
  EXPECT_EQ(o.status, 0);
  ASSERT_EQ(o.out.size(), expected.size());
  EXPECT_TRUE(o.out == expected);
}

// A child prints three lines with print_word_lines to `out_fd` as its standard output and ends
// at once, without the end's flush: what the parent reads is what was written as it went.
std::string printed_before_the_end(int out_fd, int read_fd) {
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(read_fd);
    dup2(out_fd, 1);
    close(out_fd);
    platform::console_startup();  // asks again whether standard output is a terminal
    Str words[3] = {test::make("an"), test::make("so"), test::make("answer")};
    const std::vector<std::uint8_t> p = prefix_block(4);
    print_word_lines(p.data(), 4, words, 3, 0);
    _exit(0);
  }
  close(out_fd);
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = read(read_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of the pipe; EIO once the terminal's other side is closed
    got.append(buf, static_cast<std::size_t>(n));
  }
  close(read_fd);
  int ws = 0;
  waitpid(pid, &ws, 0);
  return got;
}

TEST(PrintWordLines, ATerminalGetsEachLineAsItIsPrinted) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the program's bytes as they are
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
  EXPECT_EQ(printed_before_the_end(slave, master), "012 an\r\n012 so\r\n012 answer\r\n");
  // Through a pipe the same lines wait in the buffer (the fast path), so an end without the
  // flush shows nothing: the terminal's lines above did not come from the end.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(printed_before_the_end(fds[1], fds[0]), "");
}

}  // namespace
}  // namespace korva

#endif  // !defined(_WIN32)
