// Console failures and kills, with digitword as a child process: a pipe whose reader goes away,
// a device that is always full, a file that cannot grow past a limit (the full disk), and
// signals while output flows. Console write failures are ignored by design, so the program must
// run to its normal end with its normal status, and every byte that did reach the output must
// be the expected output's beginning, with nothing lost that could have been written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/fuzz/program_model.h"
#include "tests/stress/stress_support.h"

namespace {

using stress::ChildOptions;
using stress::ChildRun;

// A run with a few megabytes of output: 24 zeros with the words e [0] and E-e [00] have 75,025
// encodings.
struct Workload {
  stress::TempDir dir;
  std::string dictionary_path, phone_path, expected;
  explicit Workload(std::size_t zeros = 24) {
    const std::string dictionary = "e\nE-e\n", phones = std::string(zeros, '0') + "\n";
    dictionary_path = dir.write("words.txt", dictionary);
    phone_path = dir.write("numbers.txt", phones);
    expected = korva::fuzz::model_program(dictionary, phones, dictionary_path, SIZE_MAX, UINT64_MAX).out;
  }
};

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FaultConsole, ReaderClosesThePipe) {
  Workload w;
  ASSERT_GT(w.expected.size(), 3u << 20);
  // The reader leaves after the first chunk, and after 100,000 bytes.
  for (std::size_t taken : {std::size_t(1), std::size_t(100000)}) {
    ChildOptions opt;
    std::size_t seen = 0;
    opt.on_output = [&](std::string_view chunk) {
      seen += chunk.size();
      return seen < taken;  // then the read end is closed
    };
    ChildRun r = stress::digitword({w.dictionary_path, w.phone_path}, opt);
    // A closed pipe is a failed write, not a kill: the run ends normally.
    EXPECT_EQ(r.signal, 0) << taken;
    EXPECT_EQ(r.exit_status, 0) << taken;
    EXPECT_PRED_FORMAT2(stress::same_bytes, w.expected.substr(0, r.out.bytes), r.out.kept) << taken;
  }
}

TEST(FaultConsole, AlwaysFullDevice) {
  Workload w;
  ChildOptions opt;
  opt.stdout_path = "/dev/full";
  ChildRun r = stress::digitword({w.dictionary_path, w.phone_path}, opt);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0);
  // A report that cannot be written still ends the run with its status.
  const std::string bad = w.dir.write("bad.txt", "an\n1x\n");
  r = stress::digitword({bad, w.phone_path}, opt);
  EXPECT_EQ(r.exit_status, 252);
}

TEST(FaultConsole, NoStandardOutputAtAll) {
  Workload w(12);
  ChildOptions opt;
  opt.in_child = [] { close(1); };
  ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.bytes, 0u);
}

// The file holding standard output cannot grow past `limit` bytes (RLIMIT_FSIZE, with SIGXFSZ
// ignored): the disk is full there. Exactly the first `limit` bytes must be in the file.
TEST(FaultConsole, DiskFullPartWay) {
  Workload w;
  for (rlim_t limit : {rlim_t(1), rlim_t(65535), rlim_t(65536), rlim_t(1000001)}) {
    ChildOptions opt;
    opt.stdout_path = w.dir.path("out.txt");
    opt.in_child = [limit] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{limit, limit};
      setrlimit(RLIMIT_FSIZE, &rl);
    };
    ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
    EXPECT_EQ(r.signal, 0) << limit;
    EXPECT_EQ(r.exit_status, 0) << limit;
    EXPECT_PRED_FORMAT2(stress::same_bytes, w.expected.substr(0, limit), file_bytes(opt.stdout_path))
        << limit;
  }
}

TEST(FaultConsole, KilledWhileOutputFlows) {
  Workload w(30);  // 1,346,269 lines, about 125 MB
  ChildOptions opt;
  pid_t child = 0;
  std::size_t seen = 0;
  bool killed = false;
  opt.on_start = [&](pid_t pid) { child = pid; };
  opt.on_output = [&](std::string_view chunk) {
    seen += chunk.size();
    if (!killed && seen > (4u << 20)) {
      kill(child, SIGKILL);
      killed = true;
    }
    return true;
  };
  opt.keep = 64u << 20;
  ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
  EXPECT_EQ(r.signal, SIGKILL);
  ASSERT_LT(r.out.bytes, w.expected.size());
  EXPECT_PRED_FORMAT2(stress::same_bytes, w.expected.substr(0, r.out.kept.size()), r.out.kept);
}

// True once the process sleeps in a read (system call 0 on x86-64; other processors: sleeping).
bool blocked_in_read(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  std::getline(stat, all);
  std::size_t paren = all.rfind(')');
  if (paren == std::string::npos || paren + 2 >= all.size() || all[paren + 2] != 'S') return false;
#if defined(__x86_64__)
  std::ifstream sc("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  sc >> first;
  return first == "0";
#else
  return true;
#endif
}

// The phone file is a FIFO that the test feeds: two whole lines and the first digit of a third.
// The program prints the encodings of the two lines and then waits in a read for the rest of the
// third. A termination signal then must not lose what was printed (with one system write per
// byte nothing printed is ever lost; the buffered console must flush before such an end).

TEST(FaultConsole, TerminationSignalKeepsWhatWasPrinted) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    stress::TempDir dir;
    const std::string d = dir.write("words.txt", "an\nso\n");
    const std::string fifo = dir.path("numbers");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, so that neither side's open waits for the other.
    int feed = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(feed, 0);
    ChildOptions opt;
    bool was_blocked = false;
    opt.on_start = [&](pid_t pid) {
      const std::string lines = "51\r\n5-138\r\n7";
      ASSERT_EQ(write(feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
      auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      for (;;) {
        int unread = -1;
        ioctl(feed, FIONREAD, &unread);
        if (unread == 0 && blocked_in_read(pid)) {
          was_blocked = true;
          break;
        }
        if (std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      kill(pid, sig);
    };
    ChildRun r = stress::run_child(DIGITWORD_BINARY, {d, fifo}, opt, false);
    close(feed);
    ASSERT_TRUE(was_blocked) << "the program never waited for the rest of the file";
    EXPECT_EQ(r.out.kept, "51: an\r\n5-138: an so\r\n") << "signal " << sig;
    EXPECT_EQ(r.signal, sig);
  }
}

}  // namespace
