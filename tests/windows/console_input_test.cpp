// digitword reading the numbers a user types into a Windows console (phone file /dev/stdin,
// standard input a console): each answer comes as soon as its line was typed, whether standard
// output is a pipe or the console itself; Ctrl-Z at a line's start ends the input; Ctrl-C keeps
// the answers and ends the run as the system ends a process on it. The console is a pseudo
// console of this process (its input a pipe the test types into, what it draws a pipe the test
// reads); the test program, started again, is the console's first process and only holds it,
// so that this process can join the console and hand its input to digitword.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/win_process.h"

namespace {

namespace win = korva::test::win;

constexpr DWORD kEndedByControlEvent = 0xC000013Au;
constexpr auto kAnswerWait = std::chrono::seconds(10);
constexpr const wchar_t* kHolderVariable = L"DIGITWORD_TEST_CONSOLE_HOLDER";

// The program started as the console's holder: it ignores the control events and waits to be
// ended (a minute at most), before any test runs.
const bool g_holder = [] {
  if (GetEnvironmentVariableW(kHolderVariable, nullptr, 0) == 0) return false;
  SetConsoleCtrlHandler(nullptr, TRUE);
  Sleep(60000);
  ExitProcess(0);
}();

// The pseudo console's calls, looked up: Windows 10 1809 and later, Wine 5 and later.
using HPCON = void*;
using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
using ClosePseudoConsoleFn = void(WINAPI*)(HPCON);
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016;  // PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE

// Bytes that arrive on a pipe, gathered by a thread of their own; wait_for() waits until they
// hold a text.
class Gathered {
 public:
  explicit Gathered(HANDLE read_end) : handle_(read_end), thread_([this] { gather(); }) {}
  ~Gathered() { to_end(); }
  // Everything, once the pipe's writers have all gone.
  std::string to_end() {
    if (thread_.joinable()) {
      thread_.join();
      CloseHandle(handle_);
    }
    return bytes();
  }
  bool wait_for(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kAnswerWait,
                             [&] { return bytes_.find(text) != std::string::npos; });
  }
  std::string bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  void gather() {
    char buf[4096];
    DWORD n;
    while (ReadFile(handle_, buf, sizeof buf, &n, nullptr) && n > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_.append(buf, n);
      changed_.notify_all();
    }
  }
  HANDLE handle_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string bytes_;
  std::thread thread_;
};

// A pseudo console that this process has joined; `why` says what failed when `ready` is false.
// It is wide enough that no line the tests look for is wrapped.
class Console {
 public:
  Console() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto create = reinterpret_cast<CreatePseudoConsoleFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
    close_ = reinterpret_cast<ClosePseudoConsoleFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
    supported = create != nullptr && close_ != nullptr;
    if (!supported) return;
    HANDLE input_read, drawn_write, drawn_read;
    if (!CreatePipe(&input_read, &input_, nullptr, 0) ||
        !CreatePipe(&drawn_read, &drawn_write, nullptr, 0) ||
        FAILED(create(COORD{1000, 40}, input_read, drawn_write, 0, &console_))) {
      why = "the pseudo console could not be made";
      return;
    }
    CloseHandle(input_read);
    CloseHandle(drawn_write);
    drawn = std::make_unique<Gathered>(drawn_read);
    // The holder: this program again, in the console.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, console_, sizeof console_, nullptr,
                              nullptr);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // none of this process's handles
    si.lpAttributeList = list;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\"";
    SetEnvironmentVariableW(kHolderVariable, L"1");
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                       nullptr, nullptr, &si.StartupInfo, &holder_) != 0;
    SetEnvironmentVariableW(kHolderVariable, nullptr);
    if (!started) {
      why = "the console's holder did not start";
      return;
    }
    FreeConsole();
    for (int i = 0; i < 500 && !joined_; ++i) {
      joined_ = AttachConsole(holder_.dwProcessId) != 0;
      if (!joined_) Sleep(20);
    }
    if (!joined_) {
      why = "this process could not join the console";
      return;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    for (auto [name, handle] : {std::pair{L"CONIN$", &in}, std::pair{L"CONOUT$", &out}})
      *handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &sa, OPEN_EXISTING, 0, nullptr);
    ready = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE;
    if (!ready) why = "the console's handles could not be opened";
  }
  ~Console() {
    leave();
    for (HANDLE h : {in, out})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (holder_.hProcess) {
      TerminateProcess(holder_.hProcess, 0);
      WaitForSingleObject(holder_.hProcess, 10000);
      CloseHandle(holder_.hProcess);
      CloseHandle(holder_.hThread);
    }
    if (input_) CloseHandle(input_);
    if (console_) close_(console_);  // ends what it draws: the gathering thread ends
    drawn.reset();
  }
  // Keys as typed: the bytes go to the console's input as a terminal sends them.
  void type(const std::string& keys) {
    DWORD n;
    WriteFile(input_, keys.data(), static_cast<DWORD>(keys.size()), &n, nullptr);
  }
  // Once the program runs, this process leaves the console, so that no event typed there
  // reaches it.
  void leave() {
    if (joined_) FreeConsole();
    joined_ = false;
  }
  // Sends Ctrl-C to the console's processes from inside it (ignoring it here).
  bool send_ctrl_c() {
    if (!AttachConsole(holder_.dwProcessId)) return false;
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
    return sent;
  }

  bool supported = false;  // the system has pseudo consoles
  bool ready = false;
  std::string why;
  HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;  // inheritable
  std::unique_ptr<Gathered> drawn;                               // what the console drew

 private:
  ClosePseudoConsoleFn close_ = nullptr;
  HPCON console_ = nullptr;
  HANDLE input_ = nullptr;
  PROCESS_INFORMATION holder_{};
  std::vector<char> attributes_;
  bool joined_ = false;
};

// A program (digitword unless named) in the console, its standard input the console's, its
// standard output and standard error a pipe or the console.
class Program {
 public:
  Program(Console& console, const std::vector<std::string>& args, bool output_to_console,
          const std::string& program = DIGITWORD_BINARY) {
    HANDLE out_read = nullptr;
    HANDLE out_write = win::inheritable_pipe(&out_read);
    std::string line = win::quote(win::native_path(program));
    for (const std::string& a : args) line += " " + win::quote(a);
    std::wstring wline = win::wide(line);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = console.in;
    si.hStdOutput = output_to_console ? console.out : out_write;
    si.hStdError = output_to_console ? console.out : out_write;
    started = CreateProcessW(nullptr, wline.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &si, &process_) != 0;
    CloseHandle(out_write);
    output = std::make_unique<Gathered>(out_read);
  }
  ~Program() {
    if (started) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    output.reset();
  }
  // The exit status once the program ended within `ms`, else STILL_ACTIVE (and the program is
  // ended, so that its output comes to its end).
  DWORD status_after(DWORD ms) {
    DWORD status = STILL_ACTIVE;
    if (WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process_.hProcess, &status);
    } else {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    return status;
  }

  bool started = false;
  std::unique_ptr<Gathered> output;  // standard output (when a pipe) and standard error

 private:
  PROCESS_INFORMATION process_{};
};

struct Exchange {
  std::string number, answer;
};
const std::vector<Exchange> kExchanges = {{"51", "51: an\r\n"},
                                          {"5-138", "5-138: an so\r\n"},
                                          {"38", "38: so\r\n"}};

// Each typed number's answer comes before the next is typed, on a pipe and on the console;
// Ctrl-Z and Enter then end the run.
TEST(WindowsConsole, EachTypedNumberIsAnsweredAtOnce) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  for (bool to_console : {false, true}) {
    Console console;
    if (!console.supported) GTEST_SKIP() << "this system has no pseudo console";
    ASSERT_TRUE(console.ready) << console.why;
    Program p(console, {words, "/dev/stdin"}, to_console);
    ASSERT_TRUE(p.started);
    console.leave();
    Gathered& answers = to_console ? *console.drawn : *p.output;
    std::string all;
    for (const Exchange& x : kExchanges) {
      console.type(x.number + "\r");
      all += x.answer;
      const bool came = answers.wait_for(to_console ? x.answer : all);
      ASSERT_TRUE(came) << (to_console ? "console" : "pipe") << ": no answer to " << x.number
                        << " while the program waits for the next line; so far: "
                        << answers.bytes();
    }
    console.type("\x1A\r");
    EXPECT_EQ(p.status_after(10000), 0u) << to_console;
    EXPECT_EQ(p.output->to_end(), to_console ? "" : all);
  }
}

// The tools read a console as digitword does: lines typed there end at Ctrl-Z (a byte under
// Wine's console otherwise) and come as UTF-8. digitword-best gives its best line of each number
// once the next number (or the end) shows that number's lines are all there.
TEST(WindowsConsole, AToolEndsItsInputAtCtrlZ) {
  Console console;
  if (!console.supported) GTEST_SKIP() << "this system has no pseudo console";
  ASSERT_TRUE(console.ready) << console.why;
  Program p(console, {"-n", "1", "-"}, false, BEST_BINARY);
  ASSERT_TRUE(p.started);
  console.leave();
  for (const char* line : {"51: an\r", "51: 5 1\r", "38: so\r"}) console.type(line);
  ASSERT_TRUE(p.output->wait_for("51: an\r\n")) << p.output->bytes();
  console.type("\x1A\r");
  EXPECT_EQ(p.status_after(10000), 0u);
  EXPECT_EQ(p.output->to_end(), "51: an\r\n38: so\r\n");
}

// Ctrl-C while the program waits for the next number keeps the answers and ends the run by the
// event. It is sent from a process of the console: typed into Wine's pseudo console, Ctrl-C
// ends the console itself (its conhost quits), which no program could answer.
TEST(WindowsConsole, CtrlCWhileWaitingKeepsTheAnswers) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  Console console;
  if (!console.supported) GTEST_SKIP() << "this system has no pseudo console";
  ASSERT_TRUE(console.ready) << console.why;
  Program p(console, {words, "/dev/stdin"}, false);
  ASSERT_TRUE(p.started);
  console.leave();
  console.type("51\r");
  ASSERT_TRUE(p.output->wait_for("51: an\r\n")) << p.output->bytes();
  ASSERT_TRUE(console.send_ctrl_c()) << GetLastError();
  EXPECT_EQ(p.status_after(10000), kEndedByControlEvent);
  EXPECT_EQ(p.output->to_end(), "51: an\r\n");
}

// A name with a lone surrogate (WTF-8 inside the programs) is shown on the console with one
// U+FFFD in the unit's place, in digitword's report and in a tool's message.
TEST(WindowsConsole, ALoneSurrogateShowsAsOneReplacementCharacter) {
  korva::test::TempDir dir;
  const std::string phones = dir.write("phones.txt", "51\n");
  const std::string folder = korva::platform::utf16_to_wtf8(std::wstring_view(dir.dir().native()));
  const std::string missing = folder + "\\x\xED\xA0\x80y.txt";
  const std::string shown = folder + "\\x\xEF\xBF\xBDy.txt";
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {DIGITWORD_BINARY, {missing, phones}, shown + ") ERROR: A file was not found to read."},
      {BEST_BINARY, {missing}, "digitword-best: " + shown + ": No such file or directory"}};
  for (const Case& c : cases) {
    Console console;
    if (!console.supported) GTEST_SKIP() << "this system has no pseudo console";
    ASSERT_TRUE(console.ready) << console.why;
    Program p(console, c.args, true, c.program);
    ASSERT_TRUE(p.started);
    console.leave();
    EXPECT_NE(p.status_after(10000), STILL_ACTIVE);
    EXPECT_TRUE(console.drawn->wait_for(c.text)) << console.drawn->bytes();
  }
}

}  // namespace
