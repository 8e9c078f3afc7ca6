// The console's own rules, in child processes with a real pipe as standard output: an ending
// signal writes the complete lines held and no unfinished one, then ends the process by that
// signal; and in Debug builds a commit beyond the room handed out is caught.
//
// POSIX only: the cases need ending signals and waitpid; the Windows build's process tests
// (tests/windows/) check the console's Windows side.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

#include "runtime/platform/console.h"
#include "tests/support/temp_dir.h"

namespace korva::platform {
namespace {

struct Ended {
  std::string out;
  int signal = 0;  // the signal that ended the child, 0 if it exited
};

// Runs fn in a child whose standard output is a pipe, after the console's start-up.
Ended run_child(const std::function<void()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    signal(SIGTERM, SIG_DFL);
    console_startup();
    fn();
    _exit(0);
  }
  close(fds[1]);
  Ended e;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    e.out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  if (WIFSIGNALED(ws)) e.signal = WTERMSIG(ws);
  return e;
}

// The signal comes while nothing is being written: the hook itself writes the complete lines
// and ends the process; the unfinished line is not written. (Were the hook to leave the end to
// a later write, the child would wait in pause() for the deadline and write nothing.)
TEST(ConsoleEnding, ASignalWritesTheCompleteLinesAndEndsBySignal) {
  struct Case {
    std::string printed, written;
  };
  const Case cases[] = {
      {"first\r\nsecond\r\nthird, unfinished", "first\r\nsecond\r\n"},
      {"no line end yet", ""},
      {"all\r\nended\r\n", "all\r\nended\r\n"},
  };
  for (const Case& c : cases) {
    Ended e = run_child([&] {
      console_write(c.printed.data(), c.printed.size());
      raise(SIGTERM);
      pause();
    });
    EXPECT_EQ(e.out, c.written) << c.printed;
    EXPECT_EQ(e.signal, SIGTERM) << c.printed;
  }
}

// The lines committed from the room count; bytes of the room beyond the commit do not.
TEST(ConsoleEnding, TheRoomsCommittedLinesAreWhatTheEndWrites) {
  Ended e = run_child([] {
    std::size_t free = 0;
    std::uint8_t* room = console_room(16, &free);
    if (!room) _exit(3);  // a pipe always hands out room
    const std::string lines = "ab\r\ncd\r\nnot committed\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) room[i] = static_cast<std::uint8_t>(lines[i]);
    console_commit(8);
    raise(SIGTERM);
    pause();
  });
  EXPECT_EQ(e.out, "ab\r\ncd\r\n");
  EXPECT_EQ(e.signal, SIGTERM);
}

// A buffer that fills in the middle of a line is written up to its last line end; the rest
// waits. The child then dies by SIGKILL, which writes nothing: what arrived is what the full
// buffer's write wrote.
TEST(ConsoleEnding, AFullBufferIsWrittenUpToItsLastLineEnd) {
  std::string lines;
  for (int i = 0; lines.size() < kConsoleStreamFill + 1000; ++i) {
    std::string line = std::to_string(i) + ": " + std::string(90, 'x') + "\r\n";
    lines += line;
  }
  const std::size_t last_end = lines.rfind('\n', kConsoleStreamFill - 1) + 1;
  ASSERT_LT(last_end, kConsoleStreamFill);  // the fill point lies inside a line
  Ended e = run_child([&] {
    console_write(lines.data(), lines.size());
    raise(SIGKILL);
  });
  EXPECT_EQ(e.signal, SIGKILL);
  EXPECT_EQ(e.out.size(), last_end);
  EXPECT_TRUE(e.out == lines.substr(0, last_end));
}

// A write that is not the console's meets a file-size limit before anything was printed (a
// library's message, an emulator's own file): it fails, and the process goes on, whether or not
// the console's other endings are caught yet. A SIGXFSZ that no write caused still ends it.
TEST(ConsoleEnding, AnotherWritePastTheSizeLimitOnlyFails) {
  korva::test::TempDir dir;
  const int fd = open(dir.write("limited", "").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (bool printed_first : {false, true}) {
    Ended e = run_child([&] {
      signal(SIGXFSZ, SIG_DFL);
      rlimit one{1, 1};
      setrlimit(RLIMIT_FSIZE, &one);
      console_startup();  // reads the limit anew
      if (printed_first) console_write("x\r\n", 3);
      if (pwrite(fd, "ab", 2, 4) != -1 || errno != EFBIG) _exit(4);
      console_write("failed\r\n", 8);
      console_flush();
      raise(SIGXFSZ);  // not a write's: an ending
      pause();
    });
    EXPECT_EQ(e.out, std::string(printed_first ? "x\r\n" : "") + "failed\r\n") << printed_first;
    EXPECT_EQ(e.signal, SIGXFSZ) << printed_first;
  }
  close(fd);
}

#ifndef NDEBUG
TEST(ConsoleDeathTest, ACommitBeyondTheRoomHandedOutIsCaught) {
  EXPECT_DEATH(
      {
        std::size_t free = 0;
        console_room(16, &free);
        console_commit(free + 1);
      },
      "console_commit beyond the room handed out");
}
#endif

}  // namespace
}  // namespace korva::platform

#endif  // !defined(_WIN32)
