// digitword as a Windows child process, for what the host's process tests reach with POSIX
// means: a pipe named by path that is empty (a named pipe whose server leaves at once), the
// console control events Ctrl-Break and Ctrl-C (the termination signals' counterpart), and an
// output whose reader leaves part-way or that cannot be written at all. Outputs and statuses are
// those of the other platforms; a run ended by a control event ends as the system ends it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/win_process.h"

namespace {

namespace win = korva::test::win;

constexpr DWORD kEndedByControlEvent = 0xC000013Au;
// The exit status word -4 as a Windows parent sees it (a POSIX parent sees its low byte, 252).
constexpr DWORD kStatusMinus4 = 0xFFFFFFFCu;

std::string error(const std::string& text, const std::string& message, const std::string& where) {
  return "\r\n" + (text.empty() ? "" : text + ") ") + "ERROR: " + message + "\r\n( " + where +
         ")  Terminating after a fatal exception occured.\r\n";
}
std::string print_failure(const std::string& where) {
  return "\r\nERROR:  Print: Could not write to a file or stream.\r\n( " + where +
         ")  Terminating after a fatal exception occured.\r\n";
}

win::Run digitword(const std::vector<std::string>& args, const win::Options& opt = {}) {
  return win::run(DIGITWORD_BINARY, args, opt);
}

// A named pipe this process serves (outbound) while the object lives. Every open of its path
// is a connection of its own; a few instances listen from the start, so that an open too many
// is counted rather than found busy. Each connection is given the parts of `feed` one write
// after the other and then stays open until the object dies; with nothing to feed it is closed
// at once (the reader meets the end). The pipe has no buffer, so a write is done only when the
// reader has taken its bytes: `fed` is set once some reader has taken every part.
class NamedPipe {
 public:
  explicit NamedPipe(std::vector<std::string> feed = {}) : feed_(std::move(feed)) {
    static int n = 0;
    path = "\\\\.\\pipe\\digitword-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++n);
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    fed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (int i = 0; i < kInstances; ++i) {
      HANDLE h =
          CreateNamedPipeW(win::wide(path).c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_BYTE | PIPE_WAIT, kInstances, 0, 0, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        failed = true;
        continue;
      }
      servers_.emplace_back([this, h] { serve(h); });
    }
  }
  ~NamedPipe() {
    SetEvent(stop_);
    for (std::thread& t : servers_) t.join();
    CloseHandle(stop_);
    CloseHandle(fed);
  }
  std::string path;
  HANDLE fed;
  std::atomic<int> connections{0};
  std::atomic<bool> failed{false};

 private:
  static constexpr int kInstances = 4;
  // Waits for the overlapped operation or the stop; true when the operation is done.
  bool finish(HANDLE h, OVERLAPPED& ov, bool started) {
    if (!started && GetLastError() != ERROR_IO_PENDING)
      return GetLastError() == ERROR_PIPE_CONNECTED;
    HANDLE both[2] = {ov.hEvent, stop_};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CancelIoEx(h, &ov);
      DWORD ignored;
      GetOverlappedResult(h, &ov, &ignored, TRUE);
      return false;
    }
    DWORD done;
    return GetOverlappedResult(h, &ov, &done, FALSE) != 0;
  }
  void serve(HANDLE h) {
    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (finish(h, ov, ConnectNamedPipe(h, &ov) != 0)) {
      ++connections;
      bool all = true;
      for (const std::string& part : feed_) {
        ResetEvent(ov.hEvent);
        all = finish(h, ov,
                     WriteFile(h, part.data(), static_cast<DWORD>(part.size()), nullptr, &ov) != 0);
        if (!all) break;  // a reader that left (the size look) or the stop
      }
      if (all && !feed_.empty()) SetEvent(fed);
      if (!feed_.empty()) WaitForSingleObject(stop_, INFINITE);
    }
    CloseHandle(ov.hEvent);
    CloseHandle(h);
  }
  std::vector<std::string> feed_;
  HANDLE stop_;
  std::vector<std::thread> servers_;
};

// The Windows form of the empty pipe: a pipe named by path whose writer leaves without writing.
TEST(WindowsProcess, AnEmptyNamedPipeHasNoLines) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words", "an\nso\n");
  const std::string phones = dir.write("phones", "5138\n");
  for (bool as_dictionary : {false, true}) {
    NamedPipe pipe;
    win::Run r = as_dictionary ? digitword({pipe.path, phones}) : digitword({words, pipe.path});
    // Opened once, to be read: a look at its size must not connect (it could be served once).
    EXPECT_EQ(pipe.connections, 1) << as_dictionary;
    EXPECT_FALSE(pipe.failed) << as_dictionary;
    if (as_dictionary) {
      EXPECT_EQ(r.out, error(pipe.path, "The dictionary file is empty.", "Digitword @ 52"));
      EXPECT_EQ(r.status, kStatusMinus4);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.status, 0u);
    }
    EXPECT_EQ(r.err, "");
  }
}

// The counterpart of the termination signals: the phone file is a named pipe that gives two
// whole lines and then the first digit of a third, and then waits. Once the program has taken
// that digit it has printed the encodings of the two lines (into its buffer) and waits for the
// rest of the line; a control event then ends the run as the system ends a process on one, and
// nothing printed is lost. The program runs in a console of its own, which this process joins
// to send the event (and ignores it itself).
struct ControlEventRun {
  bool fed = false, sent = false, pipe_failed = false;
  int connections = 0;
  DWORD send_error = 0;
  win::Run run;
};

ControlEventRun run_until_control_event(DWORD event) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  NamedPipe pipe({"51\r\n5-138\r\n", "7"});
  ControlEventRun c;
  win::Options opt;
  opt.creation_flags = CREATE_NEW_CONSOLE;
  opt.on_start = [&](DWORD pid) {
    c.fed = WaitForSingleObject(pipe.fed, 30000) == WAIT_OBJECT_0;
    FreeConsole();
    if (c.fed && AttachConsole(pid)) {
      SetConsoleCtrlHandler(nullptr, TRUE);
      c.sent = GenerateConsoleCtrlEvent(event, 0) != 0;
      c.send_error = GetLastError();
      FreeConsole();
      SetConsoleCtrlHandler(nullptr, FALSE);
    }
    // No event on its way: end the program rather than wait for it for ever.
    if (!c.sent) {
      HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
      TerminateProcess(p, 99);
      CloseHandle(p);
    }
  };
  c.run = digitword({words, pipe.path}, opt);
  c.pipe_failed = pipe.failed;
  c.connections = pipe.connections;
  return c;
}

void expect_kept(const ControlEventRun& c) {
  EXPECT_TRUE(c.fed) << "the program never took the third line's digit";
  EXPECT_FALSE(c.pipe_failed);
  EXPECT_EQ(c.connections, 1);
  EXPECT_EQ(c.run.out, "51: an\r\n5-138: an so\r\n");
  EXPECT_EQ(c.run.status, kEndedByControlEvent);
  EXPECT_EQ(c.run.err, "");
}

TEST(WindowsProcess, CtrlCKeepsWhatWasPrinted) {
  ControlEventRun c = run_until_control_event(CTRL_C_EVENT);
  ASSERT_TRUE(c.sent) << "error " << c.send_error;
  expect_kept(c);
}

// Wine cannot send Ctrl-Break (GenerateConsoleCtrlEvent fails); where the system refuses to send
// it, the test says so and is reported as skipped. The program handles both events alike.
TEST(WindowsProcess, CtrlBreakKeepsWhatWasPrinted) {
  ControlEventRun c = run_until_control_event(CTRL_BREAK_EVENT);
  if (c.fed && !c.sent)
    GTEST_SKIP() << "this system does not send Ctrl-Break (GenerateConsoleCtrlEvent: error "
                 << c.send_error << ")";
  expect_kept(c);
}

// A few megabytes of output: 24 zeros with the words e [0] and E-e [00] have 75,025 encodings.
struct Workload {
  korva::test::TempDir dir;
  std::string dictionary_path, phone_path, expected;
  Workload() {
    dictionary_path = dir.write("words.txt", "e\nE-e\n");
    phone_path = dir.write("numbers.txt", std::string(24, '0') + "\n");
    win::Run whole = digitword({dictionary_path, phone_path});
    EXPECT_EQ(whole.status, 0u);
    expected = whole.out;
  }
};

// The reader leaves after the first chunk, and after 100,000 bytes: the run ends with 23 and no
// report (it has nowhere to go); what did arrive is the output's beginning.
TEST(WindowsProcess, ReaderClosesThePipe) {
  Workload w;
  ASSERT_GT(w.expected.size(), 3u << 20);
  for (std::size_t taken : {std::size_t(1), std::size_t(100000)}) {
    win::Options opt;
    std::size_t seen = 0;
    opt.on_output = [&](std::string_view chunk) {
      seen += chunk.size();
      return seen < taken;
    };
    win::Run r = digitword({w.dictionary_path, w.phone_path}, opt);
    EXPECT_EQ(r.status, 23u) << taken;
    EXPECT_EQ(r.err, "") << taken;
    ASSERT_LE(r.out.size(), w.expected.size()) << taken;
    EXPECT_TRUE(r.out == w.expected.substr(0, r.out.size())) << taken;
    EXPECT_GE(r.out.size(), taken) << taken;
  }
}

// Standard output is a handle that refuses every write (a file opened for reading only): the
// first full buffer cannot be written, or, for a small output, the last one when the run ends.
TEST(WindowsProcess, UnwritableOutputHandle) {
  Workload w;
  const std::string small = w.dir.write("small.txt", "5\n");
  const std::string target = w.dir.write("out.txt", "");
  struct Case {
    std::string phones, err;
  };
  const Case cases[] = {{w.phone_path, print_failure("Encode.Phone @ 31")},
                        {small, print_failure("")}};
  for (const Case& c : cases) {
    HANDLE h = win::inheritable_read_only(target);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    win::Options opt;
    opt.stdout_handle = h;
    win::Run r = digitword({w.dictionary_path, c.phones}, opt);
    CloseHandle(h);
    EXPECT_EQ(r.status, 23u) << c.phones;
    EXPECT_EQ(r.err, c.err) << c.phones;
  }
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// The quick start's Command Prompt form of the README's commands (windows/quick-start.txt): the
// number is echoed without quotes, which cmd would keep, and piped between the programs.
TEST(WindowsProcess, QuickStartInACommandPrompt) {
  korva::test::TempDir dir;
  const std::string words = win::native_path(dir.write("words.txt", "Eden\nYen\nde\ne\nj\nl\nb\n"));
  const std::string phones = win::native_path(dir.path("phones.txt"));
  const std::string best = win::native_path(BEST_BINARY);
  const win::Run r = win::run("C:\\windows\\system32\\cmd.exe",
                              {"/c", "echo 030 1817-0| " + best + " --phones -q > " + phones +
                                         " && " + win::native_path(DIGITWORD_BINARY) + " " + words +
                                         " " + phones + " | " + best + " -n 3"});
  EXPECT_EQ(r.out,
            "030-1817-0: Eden l j b e\r\n030-1817-0: e Yen l j b e\r\n"
            "030-1817-0: e de j l j b e\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0u);
}

}  // namespace
