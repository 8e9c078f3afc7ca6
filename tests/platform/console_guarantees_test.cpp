// The console's guarantees as a parent process sees them: what is buffered is written before the
// thread ends and before standard input is read, and a report whose writes fail goes to standard
// error unless standard output failed by a broken pipe.
//
// POSIX only: the cases need pipes, signals and poll; the Windows build's process tests
// (tests/windows/) check the console's Windows side.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/platform/console.h"
#include "runtime/platform/files.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace {

namespace platform = korva::platform;

// A line written past the console, straight to standard output.
void write_direct(const std::string& s) {
  if (::write(1, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::abort();
}

TEST(Console, EndingTheThreadWritesWhatIsBuffered) {
  korva::test::Outcome o = korva::test::run_forked([] {
    platform::console_write("kept\r\n", 6);
    platform::end_thread(7);
  });
  EXPECT_EQ(o.out, "kept\r\n");
  EXPECT_EQ(o.status, 7);
}

// The child's standard input is a pipe that already holds "q"; what it printed before the read
// must reach standard output before the read returns (written here past the buffer).
TEST(Console, ReadingStandardInputFirstWritesWhatIsBuffered) {
  korva::test::Outcome o = korva::test::run_forked([] {
    int in[2];
    if (pipe(in) != 0 || ::write(in[1], "q", 1) != 1) std::abort();
    dup2(in[0], 0);
    platform::console_write("prompt> ", 8);
    std::uint8_t c = 0;
    ASSERT_TRUE(platform::console_get_byte(&c));
    write_direct(std::string("[read ") + static_cast<char>(c) + "]");
  });
  EXPECT_EQ(o.out, "prompt> [read q]");
  EXPECT_EQ(o.status, 0);
}

platform::FileFailHook stdout_fails_with(std::uint32_t error) {
  static std::uint32_t g_error;
  g_error = error;
  return [](platform::FileOp op, platform::FileHandle h, const char*) {
    return op == platform::FileOp::Write && h == 1 ? g_error : 0u;
  };
}

// Nothing was printed before the error, so standard output fails first while the report is
// written: a broken pipe leaves the report unwritten, any other failure sends it to standard
// error. The thread ends with 23 either way.
TEST(Console, AReportThatCannotReachStandardOutput) {
  const struct {
    std::uint32_t error;
    bool on_stderr;
  } cases[] = {{platform::kErrBrokenPipe, false}, {platform::kErrDiskFull, true}};
  for (const auto& c : cases) {
    korva::test::Outcome o = korva::test::run_forked([&] {
      static constinit korva::MethodDescriptor kRoot{"ROOT", 3, korva::kRootMethod};
      korva::MethodFrame root(kRoot);
      platform::file_set_fail_hook(stdout_fails_with(c.error));
      korva::raise_exception(korva::msg::error(korva::msg::P::InvalidPhone), korva::Str(), 52);
    });
    EXPECT_EQ(o.out, "") << c.error;
    EXPECT_EQ(o.err,
              c.on_stderr ? korva::test::error_report("", "Invalid phone number.", "Root", 52) : "")
        << c.error;
    EXPECT_EQ(o.status, 23) << c.error;
  }
}

// A signal that interrupts a write of standard output is no failure: the write is made again.
// Standard output is a pipe that is full, so the console's write blocks without writing a byte
// and each signal interrupts it; then the pipe is drained and every byte must arrive.
TEST(Console, AnInterruptedWriteIsMadeAgain) {
  korva::test::Outcome o = korva::test::run_forked([] {
    int p[2];
    if (pipe(p) != 0) std::abort();
    dup2(p[1], 1);
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    std::size_t filled = 0;
    const char block[512] = {};
    for (ssize_t w; (w = ::write(1, block, sizeof block)) > 0;)
      filled += static_cast<std::size_t>(w);
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) & ~O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked write returns EINTR
    sigaction(SIGWINCH, &sa, nullptr);

    const std::string text(3 * platform::kConsoleBufferSize / 2, 'z');
    std::size_t drained = 0;
    const pthread_t writer = pthread_self();
    std::thread reader([&] {
      for (int i = 0; i < 50; ++i) {
        pthread_kill(writer, SIGWINCH);
        usleep(2000);
      }
      char buf[4096];
      pollfd pf{p[0], POLLIN, 0};
      while (drained < filled + text.size() && poll(&pf, 1, 5000) > 0) {
        ssize_t n = ::read(p[0], buf, sizeof buf);
        if (n <= 0) break;
        drained += static_cast<std::size_t>(n);
      }
    });
    const bool written =
        platform::console_write(text.data(), text.size()) && platform::console_flush();
    reader.join();
    std::exit(!written ? 1 : drained != filled + text.size() ? 2 : 0);
  });
  EXPECT_EQ(o.status, 0);
}

}  // namespace

#endif  // !defined(_WIN32)
