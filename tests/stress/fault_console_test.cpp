// Console failures and kills, with digitword as a child process: a pipe whose reader goes away,
// a device that is always full, no standard output at all, a file that cannot grow past a limit
// (a file-size limit, and a full disk through the file seam), and signals while output flows.
// The first failed write ends the run with status 23: every byte that did reach the output is
// the expected output's beginning, the report goes to standard error (nothing at all after a
// broken pipe), and nothing more is written to standard output. Also what is not a failure: a
// non-blocking pipe that fills, a batch of lines that ends exactly at the buffer's end, and
// empty input files that cannot be opened.
#include <gtest/gtest.h>
#include <fcntl.h>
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

#include "app/digitword.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/console.h"
#include "runtime/platform/files.h"
#include "tests/fuzz/program_model.h"
#include "tests/stress/stress_support.h"
#include "tests/stress/zeros_workload.h"
#include "tests/support/capture.h"
#include "tests/support/other_user.h"
#include "tests/support/report_text.h"

namespace {

using stress::ChildOptions;
using stress::ChildRun;

// A run with a few megabytes of output (24 zeros: 75,025 encodings) unless told otherwise.
struct Workload : stress::ZerosWorkload {
  explicit Workload(std::size_t zeros = 24) : stress::ZerosWorkload(zeros) {}
};

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the console holds before it writes to a pipe (the cases below write to one).
constexpr std::size_t kConsoleBuffer = korva::platform::kConsoleStreamFill;

// The report of the failed print: raised by the encoder's print of a line (a failure found when
// a full buffer was written), or by the entry routine when the last buffer could not be written.
const char kPrintFailure[] = " Print: Could not write to a file or stream.";
const std::string kInEncoder = korva::test::error_report("", kPrintFailure, "Encode.Phone", 31);
const std::string kAtTheEnd = korva::test::error_report("", kPrintFailure, "", 0);

// One line of /proc/PID/io ("wchar: 123").
std::uint64_t io_field(pid_t pid, const std::string& name) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == name + ":") return value;
  ADD_FAILURE() << "no " << name << " in /proc/" << pid << "/io";
  return 0;
}

// The same two counts from the system-call log of an emulator (-strace): there the process's own
// counters include the emulator's writes, the log shows the program's alone.
void logged_writes(const std::string& log, std::uint64_t& accepted, std::uint64_t& calls) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t at = line.find(" write(1,");
    if (at == std::string::npos) continue;
    ++calls;
    std::size_t eq = line.find(") = ", at);
    if (eq != std::string::npos && line[eq + 4] != '-')
      accepted += std::stoull(line.substr(eq + 4));
  }
}

TEST(FaultConsole, ReaderClosesThePipe) {
  Workload w;
  ASSERT_GT(w.expected.size(), 3u << 20);
  // The reader leaves after the first chunk, and after 100,000 bytes.
  for (std::size_t taken : {std::size_t(1), std::size_t(100000)}) {
    stress::TempDir dir;
    ChildOptions opt;
    std::size_t seen = 0;
    opt.on_output = [&](std::string_view chunk) {
      seen += chunk.size();
      return seen < taken;  // then the read end is closed
    };
    opt.stderr_path = dir.path("err");
    // What the program handed to the kernel: bytes accepted (all of them before the close) and
    // write calls (failed ones too).
    std::uint64_t accepted = 0, calls = 0;
    const bool emulated = korva::test::emulated();
    if (emulated) opt.emulator_options = {"-strace", "-D", dir.path("syscalls")};
    opt.on_exit = [&](pid_t pid) {
      if (emulated) return;
      accepted = io_field(pid, "wchar");
      calls = io_field(pid, "syscw");
    };
    ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
    if (emulated) logged_writes(dir.path("syscalls"), accepted, calls);
    // A closed pipe is a failed write, not a kill, and the run ends there with 23; the report
    // has nowhere to go.
    EXPECT_EQ(r.signal, 0) << taken;
    EXPECT_EQ(r.exit_status, 23) << taken;
    EXPECT_EQ(file_bytes(opt.stderr_path), "") << taken;
    EXPECT_PRED_FORMAT2(stress::same_bytes, w.expected.substr(0, r.out.bytes), r.out.kept) << taken;
    // Every write but the last ones hands over one whole buffer. Beyond those, at most two
    // calls: the rest of the buffer the close cut short, and the write that failed. So at most
    // one buffer is offered after the reader has gone; a run that went on would make a write
    // call for every further buffer of its 3.6 MB.
    // (A Windows program's counts include those of Wine itself: there the bytes and the status
    // are what is checked, here and by WindowsProcess.ReaderClosesThePipe.)
    if (korva::test::runs_windows_programs()) continue;
    EXPECT_GE(accepted, r.out.bytes) << taken;
    EXPECT_LE(calls, accepted / kConsoleBuffer + 2) << taken << ": " << accepted << " bytes";
  }
}

TEST(FaultConsole, AlwaysFullDevice) {
  stress::TempDir dir;
  ChildOptions opt;
  opt.stdout_path = "/dev/full";
  opt.stderr_path = dir.path("err");
  // The first full buffer cannot be written: the encoder's print fails.
  Workload w;
  ChildRun r = stress::digitword({w.dictionary_path, w.phone_path}, opt);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 23);
  EXPECT_EQ(file_bytes(opt.stderr_path), kInEncoder);
  // Output that fits the buffer fails when the run ends.
  const std::string small = w.dir.write("small.txt", "5\n");
  r = stress::digitword({w.dictionary_path, small}, opt);
  EXPECT_EQ(r.exit_status, 23);
  EXPECT_EQ(file_bytes(opt.stderr_path), kAtTheEnd);
  // A report that cannot be written to standard output goes to standard error whole; the run
  // ends with the print failure.
  const std::string bad = w.dir.write("bad.txt", "an\n1x\n");
  r = stress::digitword({bad, w.phone_path}, opt);
  EXPECT_EQ(r.exit_status, 23);
  EXPECT_EQ(file_bytes(opt.stderr_path),
            "\r\nline 2) ERROR: A code word does not begin with a letter.\r\n"
            "( Load.Dictionary @ 49)  Terminating after a fatal exception occured.\r\n");
}

// The print that finds the output full raises from the method that prints its line, whichever
// line of an encoding it is: one word, a last word after others, a last digit, a digit and then
// a word, each also printed again behind a second prefix (two words of one key before it), all
// from ENCODE.PHONE (31 or 41); the one digit of a line from DIGITWORD (45). Each run prints more
// than one buffer of one kind of line into a device that is always full.
TEST(FaultConsole, AFullOutputNamesThePrintOfTheLine) {
  struct Case {
    const char* words;
    const char* phone;
    const char* method;
    int line;
  };
  const Case cases[] = {
      {"e\n", "0", "Encode.Phone", 31},      {"e\n", "00", "Encode.Phone", 31},
      {"e\nE\n", "00", "Encode.Phone", 31},  {"a\n", "51", "Encode.Phone", 41},
      {"a\nA\n", "551", "Encode.Phone", 41}, {"a\n", "75", "Encode.Phone", 31},
      {"a\n", "7", "Digitword", 45},
  };
  stress::TempDir dir;
  for (const Case& c : cases) {
    std::string phones;
    while (phones.size() < 2 * kConsoleBuffer) phones += std::string(c.phone) + "\n";
    ChildOptions opt;
    opt.stdout_path = "/dev/full";
    opt.stderr_path = dir.path("err");
    const std::string words = dir.write("words.txt", c.words);
    ChildRun r = stress::digitword({words, dir.write("phones.txt", phones)}, opt);
    EXPECT_EQ(r.exit_status, 23) << c.phone;
    EXPECT_EQ(file_bytes(opt.stderr_path),
              korva::test::error_report("", kPrintFailure, c.method, c.line))
        << c.phone;
  }
}

TEST(FaultConsole, NoStandardOutputAtAll) {
  Workload w(12);
  ChildOptions opt;
  opt.in_child = [] { close(1); };
  opt.stderr_path = w.dir.path("err");
  ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 23);
  EXPECT_EQ(r.out.bytes, 0u);
  EXPECT_EQ(file_bytes(opt.stderr_path), kAtTheEnd);
}

// The whole lines of `s` that fit in `limit` bytes.
std::string lines_within(const std::string& s, std::size_t limit) {
  if (limit >= s.size()) return s;
  const std::size_t end = s.rfind('\n', limit - 1);
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The file holding standard output cannot grow past `limit` bytes (RLIMIT_FSIZE): a write there
// fails as on a full disk, whether SIGXFSZ is ignored or left at its default (which would end
// the process at the limit). The file holds the whole lines that fit, and the print that met the
// limit ends the run with the report on standard error (under the same limit, whole lines too).
TEST(FaultConsole, DiskFullPartWay) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "a file-size limit (RLIMIT_FSIZE) is a POSIX limit that Windows has none of: "
                    "under it Wine's own writes stop part-way through a line, and SIGXFSZ left "
                    "at its default ends Wine itself";
  Workload w;
  for (bool ignored : {true, false}) {
    for (rlim_t limit : {rlim_t(1), rlim_t(65535), rlim_t(65536), rlim_t(1000001)}) {
      const std::string what =
          std::to_string(limit) + (ignored ? ", SIGXFSZ ignored" : ", SIGXFSZ default");
      ChildOptions opt;
      opt.stdout_path = w.dir.path("out.txt");
      opt.stderr_path = w.dir.path("err.txt");
      opt.in_child = [limit, ignored] {
        signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
      };
      ChildRun r =
          stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
      EXPECT_EQ(r.signal, 0) << what;
      EXPECT_EQ(r.exit_status, 23) << what;
      EXPECT_PRED_FORMAT2(stress::same_bytes, lines_within(w.expected, limit),
                          file_bytes(opt.stdout_path))
          << what;
      EXPECT_EQ(file_bytes(opt.stderr_path), lines_within(kInEncoder, limit)) << what;
    }
  }
}

// The bytes of the first `writes` writes of a console that writes the complete lines of each
// full buffer: every write ends at the last line end of the buffer's worth it starts.
std::size_t whole_line_writes(const std::string& out, std::uint32_t writes) {
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < writes; ++i) {
    const std::size_t end = out.rfind('\n', at + kConsoleBuffer - 1);
    if (end == std::string::npos || end < at) return out.size();
    at = end + 1;
  }
  return at;
}

// The same through the file seam, in a child process running the program's methods: the n-th
// write of standard output fails with "disk full" (and, for the second table row, with "broken
// pipe"). The writes before it are the output, each the whole lines of a full buffer; nothing
// follows.
std::uint32_t g_failing_write = 0, g_failing_error = 0, g_stdout_writes = 0;
std::uint32_t fail_nth_stdout_write(korva::platform::FileOp op, korva::platform::FileHandle h,
                                    const char*) {
  if (op != korva::platform::FileOp::Write || h != 1) return 0;
  return ++g_stdout_writes == g_failing_write ? g_failing_error : 0;
}

TEST(FaultConsole, DiskFullPartWayThroughTheFileSeam) {
  Workload w;
  struct Case {
    std::uint32_t nth, error;
    std::string err;
  };
  const Case cases[] = {
      {1, korva::platform::kErrDiskFull, kInEncoder},
      {3, korva::platform::kErrDiskFull, kInEncoder},
      {3, korva::platform::kErrBrokenPipe, ""},
  };
  for (const Case& c : cases) {
    korva::test::Outcome o = korva::test::run_forked([&] {
      g_failing_write = c.nth;
      g_failing_error = c.error;
      korva::platform::file_set_fail_hook(fail_nth_stdout_write);
      std::string code = w.dictionary_path, phone = w.phone_path;
      char program[] = "digitword";
      char* argv[] = {program, code.data(), phone.data(), nullptr};
      app::root(3, argv, nullptr);
    });
    const std::string what = std::to_string(c.nth) + " error " + std::to_string(c.error);
    EXPECT_EQ(o.status, 23) << what;
    EXPECT_PRED_FORMAT2(stress::same_bytes,
                        w.expected.substr(0, whole_line_writes(w.expected, c.nth - 1)), o.out)
        << what;
    if (c.nth > 1) {
      EXPECT_EQ(o.out.substr(o.out.size() - 2), "\r\n") << what;
    }
    EXPECT_EQ(o.err, c.err) << what;
  }
}

// The parent left the pipe non-blocking: a full pipe is waited for, not a failed write. The
// reader takes nothing until the pipe is full, then reads on.
TEST(FaultConsole, ANonBlockingPipeIsWaitedFor) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "a descriptor left non-blocking is a POSIX parent's doing; a Windows "
                    "program's standard handles do not inherit that mode";
  Workload w;
  ChildOptions opt;
  opt.in_child = [] { fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK); };
  opt.keep = w.expected.size();
  bool first = true;
  opt.on_output = [&](std::string_view) {
    if (first) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first = false;
    return true;
  };
  opt.stderr_path = w.dir.path("err");
  ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(file_bytes(opt.stderr_path), "");
  EXPECT_PRED_FORMAT2(stress::same_bytes, w.expected, r.out.kept);
}

// Into a regular file the buffer is filled to its very end: 729 words of key 111111 give lines
// of 16 bytes, so batches of them end exactly where the buffer does. A batch must keep the reach
// of its fixed-size moves inside the buffer (the sanitized build reports a move past it).
TEST(FaultConsole, ABatchEndsExactlyAtTheBuffersEnd) {
  stress::TempDir dir;
  std::string words, phones;
  const char letters[] = {'j', 'n', 'q'};
  for (int i = 0; i < 729; ++i) {
    std::string word(6, ' ');
    for (int k = 5, v = i; k >= 0; --k, v /= 3) word[static_cast<std::size_t>(k)] = letters[v % 3];
    words += word + '\n';
  }
  for (int i = 0; i < 500; ++i) phones += "111111\n";
  const std::string d = dir.write("words.txt", words), p = dir.write("numbers.txt", phones);
  const std::string expected =
      korva::fuzz::model_program(words, phones, d, SIZE_MAX, UINT64_MAX).out;
  ASSERT_EQ(expected.size(), 500u * 729u * 16u);
  ChildOptions opt;
  opt.stdout_path = dir.path("out.txt");
  opt.stderr_path = dir.path("err.txt");
  ChildRun r = stress::run_child(DIGITWORD_BINARY, {d, p}, opt, false);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(file_bytes(opt.stderr_path), "");
  EXPECT_PRED_FORMAT2(stress::same_bytes, expected, file_bytes(opt.stdout_path));
}

// Empty files with mode 000, read by a user who may not open them: an empty file has no lines,
// whether it can be opened or not. (As root the child becomes nobody, for whom the mode holds.)
TEST(FaultConsole, EmptyFilesThatCannotBeOpenedHaveNoLines) {
  if (korva::test::runs_windows_programs()) GTEST_SKIP() << "no file modes and users there";
  korva::test::OtherUser nobody;
  std::string why;
  if (!korva::test::other_user(nobody, why)) GTEST_SKIP() << why;
  stress::TempDir dir, bin;
  chmod(dir.path().c_str(), 0755);
  // The build may sit where nobody cannot enter (a clone in a private folder): a copy is run.
  const std::string program =
      korva::test::program_for(nobody, DIGITWORD_BINARY, bin.path(), dir.path(), why);
  if (program.empty()) GTEST_SKIP() << why;
  const std::string empty = dir.write("empty.txt", ""), words = dir.write("words.txt", "an\n"),
                    numbers = dir.write("numbers.txt", "51\n");
  ASSERT_EQ(chmod(empty.c_str(), 0), 0);
  ASSERT_EQ(chmod(words.c_str(), 0644), 0);
  ASSERT_EQ(chmod(numbers.c_str(), 0644), 0);
  struct Case {
    std::string dictionary, phones, out;
    int status;
  };
  const Case cases[] = {
      {words, empty, "", 0},
      {empty, numbers,
       "\r\n" + empty +
           ") ERROR: The dictionary file is empty.\r\n"
           "( Digitword @ 52)  Terminating after a fatal exception occured.\r\n",
       252},
  };
  for (const Case& c : cases) {
    ChildOptions opt;
    opt.in_child = [&nobody] {
      if (!nobody.become()) _exit(124);
    };
    ChildRun r = stress::run_child(program, {c.dictionary, c.phones}, opt, false);
    EXPECT_EQ(r.exit_status, c.status) << c.phones;
    EXPECT_EQ(r.out.kept, c.out) << c.phones;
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

bool blocked_in_read(pid_t pid) { return stress::blocked_in_system_call(pid, 0); }

// The phone file is a FIFO that the test feeds: two whole lines and the first digit of a third.
// The program prints the encodings of the two lines and then waits in a read for the rest of the
// third. A termination signal then must not lose what was printed (with one system write per
// byte nothing printed is ever lost; the buffered console must flush before such an end).

TEST(FaultConsole, TerminationSignalKeepsWhatWasPrinted) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP()
        << "Windows has no termination signals (under Wine SIGTERM and SIGHUP end Wine at "
           "once and lose the buffer; SIGINT is Ctrl-C, but the wait in a read that this "
           "case watches for happens inside Wine): WindowsProcess.CtrlCKeepsWhatWasPrinted "
           "and WindowsProcess.CtrlBreakKeepsWhatWasPrinted are this case there";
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

// The same wait, before anything was printed: an ending signal ends the run by that signal,
// also the deadline's own when the parent left it blocked; one the parent ignored stays ignored,
// before the first line and after it (feed: what the FIFO gets first, and once the program
// waits again and the signal was sent, the rest, after which it is closed: a run the signal
// did not end then ends on its own).
TEST(FaultConsole, EndingSignalsBeforeAnythingIsPrinted) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "the host's signals; TerminationSignalKeepsWhatWasPrinted says why";
  struct Case {
    const char* name;
    int sig;
    int parent_ignores;  // or 0
    int parent_blocks;   // or 0
    const char* first;
    const char* rest;
    const char* out;
    int ended_by;  // 0: the run ends on its own with status 0
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 0, 0, "", "", "", SIGTERM},
      {"SIGALRM left blocked", SIGALRM, 0, SIGALRM, "", "", "", SIGALRM},
      {"SIGHUP ignored", SIGHUP, SIGHUP, 0, "", "51\n38\n", "51: an\r\n38: so\r\n", 0},
      {"SIGHUP ignored, after a line", SIGHUP, SIGHUP, 0, "51\n", "38\n", "51: an\r\n38: so\r\n",
       0},
  };
  for (const Case& c : cases) {
    stress::TempDir dir;
    const std::string d = dir.write("words.txt", "an\nso\n");
    const std::string fifo = dir.path("numbers");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Not inherited: the program must see the FIFO's end once the test closes it.
    int feed = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    auto waits_for_more = [&feed](pid_t pid) {
      auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < give_up) {
        int unread = -1;
        ioctl(feed, FIONREAD, &unread);
        if (unread == 0 && blocked_in_read(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return false;
    };
    ChildOptions opt;
    opt.in_child = [&c] {
      sigset_t mask;
      sigemptyset(&mask);
      if (c.parent_blocks) sigaddset(&mask, c.parent_blocks);
      sigprocmask(SIG_SETMASK, &mask, nullptr);
      signal(c.sig, c.parent_ignores ? SIG_IGN : SIG_DFL);
    };
    bool waited = false;
    opt.on_start = [&](pid_t pid) {
      const std::string first = c.first;
      const std::string rest = c.rest;
      if (!first.empty()) {
        ASSERT_EQ(write(feed, first.data(), first.size()), static_cast<ssize_t>(first.size()));
      }
      waited = waits_for_more(pid);
      kill(pid, c.sig);
      // An ignored signal changed nothing: the program still waits, and goes on with the rest.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!rest.empty()) {
        ASSERT_EQ(write(feed, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      }
      close(feed);
      feed = -1;
    };
    ChildRun r = stress::run_child(DIGITWORD_BINARY, {d, fifo}, opt, false);
    if (feed >= 0) close(feed);
    ASSERT_TRUE(waited) << c.name << ": the program never waited for the phone file";
    EXPECT_EQ(r.out.kept, c.out) << c.name;
    EXPECT_EQ(r.signal, c.ended_by) << c.name;
    if (c.ended_by == 0) {
      EXPECT_EQ(r.exit_status, 0) << c.name;
    }
  }
}

}  // namespace
