// digitword-best as a Windows child process, for the cases the host's process tests reach with
// POSIX means: an output that cannot be written (a handle opened for reading only, where the host
// uses /dev/full), and a reader that leaves part-way.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/win_process.h"

namespace {

namespace win = korva::test::win;

TEST(BestWindows, UnwritableOutputHandle) {
  korva::test::TempDir dir;
  const std::string in = dir.write("in.txt", "1: a\r\n");
  const std::string phones = dir.write("phones.txt", "030 1234\r\n");
  const std::string target = dir.write("out.txt", "");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{in}, std::vector<std::string>{"--phones", phones}}) {
    HANDLE h = win::inheritable_read_only(target);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    win::Options opt;
    opt.stdout_handle = h;
    win::Run r = win::run(BEST_BINARY, args, opt);
    CloseHandle(h);
    EXPECT_EQ(r.err, "digitword-best: standard output: Bad file descriptor\n") << args[0];
    EXPECT_EQ(r.status, 1u) << args[0];
  }
}

// The reader leaves at its first bytes: the run ends with status 1 and says why; what came is
// the output's beginning.
TEST(BestWindows, ReaderClosesThePipe) {
  korva::test::TempDir dir;
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "note " + std::to_string(i) + "\r\n";
  const std::string in = dir.write("in.txt", text);
  win::Options opt;
  opt.on_output = [](std::string_view) { return false; };
  win::Run r = win::run(BEST_BINARY, {in}, opt);
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.err, "digitword-best: standard output: Broken pipe\n");
  EXPECT_TRUE(text.compare(0, r.out.size(), r.out) == 0);
}

}  // namespace
