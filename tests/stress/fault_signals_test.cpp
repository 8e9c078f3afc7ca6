// Ending signals while digitword writes: every catchable signal whose default action ends the
// process leaves an exact prefix of the uninterrupted output made of whole lines, and the
// process ends by that signal; a reader that stalls does not hold a terminated run. The Windows
// programs (under Wine, scripts/ports/windows) take the same cases through SIGINT, which Wine
// delivers as Ctrl-C: the run ends as Windows ends a process on one (status 0xC000013A, of which
// a POSIX parent sees 58), with the same whole lines kept. Every other signal ends Wine itself at
// once, before the program can finish a line (SIGTERM included), so those are the host's only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/program_model.h"
#include "tests/stress/stress_support.h"
#include "tests/stress/zeros_workload.h"

namespace {

using stress::ChildOptions;
using stress::ChildRun;

// 28 zeros: 514,229 lines, about 47 MB.
struct Workload : stress::ZerosWorkload {
  Workload() : stress::ZerosWorkload(28) {}
};

const Workload& workload() {
  static const Workload w;
  return w;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Ending {
  int sig;
  const char* name;
};

std::vector<Ending> ending_signals() {
  if (korva::test::runs_windows_programs()) return {{SIGINT, "INT"}};
  std::vector<Ending> v = {
      {SIGHUP, "HUP"},       {SIGINT, "INT"},       {SIGQUIT, "QUIT"}, {SIGTERM, "TERM"},
      {SIGUSR1, "USR1"},     {SIGUSR2, "USR2"},     {SIGALRM, "ALRM"}, {SIGABRT, "ABRT"},
      {SIGPROF, "PROF"},     {SIGVTALRM, "VTALRM"}, {SIGXCPU, "XCPU"}, {SIGXFSZ, "XFSZ"},
      {SIGSYS, "SYS"},       {SIGIO, "IO"},
#ifdef SIGPWR
      {SIGPWR, "PWR"},
#endif
#ifdef SIGSTKFLT
      {SIGSTKFLT, "STKFLT"},
#endif
  };
  v.push_back({SIGRTMIN, "RTMIN"});
  // qemu-user keeps the host's highest real-time signals for itself: under it the guest's
  // SIGRTMAX never arrives.
  if (!korva::test::emulated()) v.push_back({SIGRTMAX, "RTMAX"});
  return v;
}

// The ending of the blocked-writer cases: SIGTERM, or for the Windows programs Ctrl-C.
Ending termination() {
  return korva::test::runs_windows_programs() ? Ending{SIGINT, "INT"} : Ending{SIGTERM, "TERM"};
}

// The exit status of a process that 0xC000013A ended, as a POSIX parent sees it.
constexpr int kEndedByCtrlC = 0x3A;

// Whether the wait status or the child's run is that of a process the ending `e` ended.
bool ended_by(int wait_status, const Ending& e) {
  if (korva::test::runs_windows_programs())
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == kEndedByCtrlC;
  return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == e.sig;
}
void expect_ended_by(const ChildRun& r, const Ending& e) {
  if (korva::test::runs_windows_programs()) {
    EXPECT_EQ(r.signal, 0) << e.name;
    EXPECT_EQ(r.exit_status, kEndedByCtrlC) << e.name;
  } else {
    EXPECT_EQ(r.signal, e.sig) << e.name << " (exit status " << r.exit_status << ")";
  }
}

// The child runs in a scratch directory with no core files, every signal at its default.
ChildOptions quiet_child(const stress::TempDir& scratch) {
  ChildOptions opt;
  const std::string where = scratch.path();
  opt.in_child = [where] {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    if (chdir(where.c_str()) != 0) _exit(123);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (const Ending& e : ending_signals()) signal(e.sig, SIG_DFL);
  };
  return opt;
}

void expect_whole_line_prefix(const std::string& expected, const std::string& got,
                              const std::string& what) {
  ASSERT_GE(got.size(), 2u) << what;
  EXPECT_LT(got.size(), expected.size()) << what << ": the run was not interrupted";
  EXPECT_EQ(got.substr(got.size() - 2), "\r\n") << what;
  EXPECT_PRED_FORMAT2(stress::same_bytes, expected.substr(0, got.size()), got) << what;
}

constexpr std::size_t kFlowing = 1u << 20;  // the signal is sent once this much has come out

TEST(EndingSignals, WhileWritingToAFile) {
  const Workload& w = workload();
  for (const Ending& e : ending_signals()) {
    stress::TempDir scratch;
    ChildOptions opt = quiet_child(scratch);
    opt.stdout_path = scratch.path("out.txt");
    const std::string out = opt.stdout_path;
    opt.on_start = [&](pid_t pid) {
      auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      struct stat st {};
      while ((stat(out.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) < kFlowing) &&
             std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      kill(pid, e.sig);
    };
    ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
    expect_ended_by(r, e);
    expect_whole_line_prefix(w.expected, file_bytes(out), std::string("file, SIG") + e.name);
  }
}

TEST(EndingSignals, WhileWritingToAPipe) {
  const Workload& w = workload();
  for (const Ending& e : ending_signals()) {
    stress::TempDir scratch;
    ChildOptions opt = quiet_child(scratch);
    opt.keep = w.expected.size();
    pid_t child = 0;
    std::size_t seen = 0;
    bool sent = false;
    opt.on_start = [&](pid_t pid) { child = pid; };
    opt.on_output = [&](std::string_view chunk) {
      seen += chunk.size();
      if (!sent && seen >= kFlowing) {
        kill(child, e.sig);
        sent = true;
      }
      return true;
    };
    ChildRun r = stress::run_child(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path}, opt, false);
    expect_ended_by(r, e);
    expect_whole_line_prefix(w.expected, r.out.kept, std::string("pipe, SIG") + e.name);
  }
}

bool blocked_in_write(pid_t pid) { return stress::blocked_in_system_call(pid, 1); }

// Whether the writer waits for room in the pipe. Wine carries on a write that a signal cut
// part way by polling for room (7) before it writes again.
bool waits_for_room(pid_t pid) {
  return blocked_in_write(pid) ||
         (korva::test::runs_windows_programs() && stress::blocked_in_system_call(pid, 7));
}

// Whether the process has ended (a zombie not yet reaped, or gone).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  if (!std::getline(stat, all)) return true;
  std::size_t paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() || all[paren + 2] == 'Z';
}

// Whether `sig` waits to be delivered to the process (its thread's or the process's set).
bool signal_pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key, value;
  const unsigned long long bit = 1ull << (sig - 1);
  while (status >> key) {
    std::getline(status, value);
    if (key == "SigPnd:" || key == "ShdPnd:")
      if (std::stoull(value, nullptr, 16) & bit) return true;
  }
  return false;
}

// A child writing into a pipe that the test does not read: it fills the pipe and blocks in a
// write, part of whose bytes may already be in the pipe.
struct BlockedWriter {
  pid_t pid = -1;
  int read_end = -1;
};

// `blocked` is the signal mask the program starts with (inherited across exec).
BlockedWriter start_blocked_writer(const Workload& w, const sigset_t* blocked = nullptr) {
  BlockedWriter b;
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  b.pid = fork();
  if (b.pid < 0) std::abort();
  if (b.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (blocked) sigprocmask(SIG_SETMASK, blocked, nullptr);
    korva::test::exec_program(DIGITWORD_BINARY, {w.dictionary_path, w.phone_path});
    _exit(121);
  }
  close(fds[1]);
  b.read_end = fds[0];
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!blocked_in_write(b.pid) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return b;
}

std::string read_to_end(int fd) {
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return got;
}

// The reader of the pipe reads nothing. After SIGTERM the program must be gone within a second
// (its finished lines cannot all go out: what does go out is still the output's beginning),
// ended by that signal; also when it was started with the deadline's signal (SIGALRM) blocked,
// as a parent can leave it across exec.
TEST(EndingSignals, AStalledReaderDoesNotHoldTheEnd) {
  const Workload& w = workload();
  sigset_t none, alarm;
  sigemptyset(&none);
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  struct Case {
    const char* name;
    const sigset_t* mask;
  };
  for (const Case& c : {Case{"nothing blocked", &none}, Case{"SIGALRM blocked", &alarm}}) {
    BlockedWriter b = start_blocked_writer(w, c.mask);
    ASSERT_TRUE(blocked_in_write(b.pid)) << c.name << ": the program never blocked on the pipe";
    ASSERT_EQ(kill(b.pid, termination().sig), 0);
    int ws = 0;
    pid_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while ((done = waitpid(b.pid, &ws, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      kill(b.pid, SIGKILL);
      waitpid(b.pid, &ws, 0);
      close(b.read_end);
      ADD_FAILURE() << c.name << ": still running 1 s after SIGTERM";
      continue;
    }
    EXPECT_TRUE(ended_by(ws, termination())) << c.name << ": wait status " << ws;
    const std::string got = read_to_end(b.read_end);
    ASSERT_GT(got.size(), 0u) << c.name;
    EXPECT_PRED_FORMAT2(stress::same_bytes, w.expected.substr(0, got.size()), got) << c.name;
  }
}

// A reader that takes the output slowly but steadily (1 KiB every 10 ms: less than the finished
// lines in half a second): the deadline ends the run while a write is under way, and
// the line that write had begun is finished before the end, so the output ends with a whole
// line.
TEST(EndingSignals, ASlowReaderGetsAWholeLastLine) {
  const Workload& w = workload();
  BlockedWriter b = start_blocked_writer(w);
  ASSERT_TRUE(blocked_in_write(b.pid)) << "the program never blocked on the full pipe";
  ASSERT_EQ(kill(b.pid, termination().sig), 0);
  std::string got;
  char buf[1024];
  for (ssize_t n; (n = read(b.read_end, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(b.read_end);
  int ws = 0;
  waitpid(b.pid, &ws, 0);
  EXPECT_TRUE(ended_by(ws, termination())) << "wait status " << ws;
  expect_whole_line_prefix(w.expected, got, "slow reader after SIGTERM");
}

// The signal interrupts a blocked write part of whose bytes went out: the reader takes two pages
// of the full pipe and waits until the writer has filled them again, inside the same write. A
// reader that then reads on at once gets the rest of that write and every other finished
// line, no byte twice or missing, and the output ends with a whole line.
TEST(EndingSignals, AReaderThatReadsOnGetsEveryFinishedLine) {
  const Workload& w = workload();
  BlockedWriter b = start_blocked_writer(w);
  ASSERT_TRUE(blocked_in_write(b.pid)) << "the program never blocked on the full pipe";
  int full = 0;  // what the pipe holds when the writer waits
  ASSERT_EQ(ioctl(b.read_end, FIONREAD, &full), 0);
  ASSERT_GT(full, 8192);
  std::string got(8192, '\0');
  ASSERT_EQ(read(b.read_end, got.data(), got.size()), 8192);
  bool refilled = false;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int unread = 0; !refilled && std::chrono::steady_clock::now() < give_up;) {
    refilled =
        ioctl(b.read_end, FIONREAD, &unread) == 0 && unread == full && blocked_in_write(b.pid);
    if (!refilled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(refilled) << "the writer did not fill the pipe again";
  ASSERT_EQ(kill(b.pid, termination().sig), 0);
  // Read on only once the signal has been taken (so it did interrupt the write, rather than
  // find it finished because the reader made room) and the end's own write waits.
  give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((signal_pending(b.pid, termination().sig) || !waits_for_room(b.pid)) && !ended(b.pid) &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  got += read_to_end(b.read_end);
  int ws = 0;
  waitpid(b.pid, &ws, 0);
  EXPECT_TRUE(ended_by(ws, termination())) << "wait status " << ws;
  expect_whole_line_prefix(w.expected, got, "read on after SIGTERM");
}

}  // namespace
