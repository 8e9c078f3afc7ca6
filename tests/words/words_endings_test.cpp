// digitword-words where its output meets its ends (POSIX), as the tools' door promises: a
// file-size limit leaves the whole lines that fit, then the message and status 1; a pipe whose
// reader has gone is a failed write with its message and status 1.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run_program.h"

namespace {

std::string q(const std::string& s) { return "'" + s + "'"; }

bool posix() { return !korva::test::runs_windows_programs() && !korva::test::emulated(); }

// A list, 20,000 numbers that all have lines, of uneven length, and the command over them.
struct Numbers {
  e2e::ScratchDir dir;
  std::string list =
      dir.write("list", "an\nda\nfort\nTorf\nTor\nJe\njemand\nmir\nMix\nOdd\nAn's\n");
  std::string numbers = [this] {
    const char* some[] = {"4824 51", "(030) 48 24", "35 4824", "4824", "+49 35 4824 51", "51"};
    std::string text;
    for (int i = 0; i < 20000; ++i) text += std::string(some[i % 6]) + "\n";
    return dir.write("numbers", text);
  }();
  std::string command = "XDG_CACHE_HOME=" + q(dir.path("cache")) + " " +
                        e2e::program_word(WORDS_BINARY) + "-d " + q(list) + " <" + q(numbers);
};

e2e::Run bash(const std::string& command) { return e2e::run_command({"/bin/bash", "-c", command}); }

TEST(WordsEndings, FileSizeLimitGetsTheWholeLinesThatFit) {
  if (!posix()) GTEST_SKIP() << "POSIX file-size limits";
  Numbers n;
  const e2e::Run all = bash(n.command);
  ASSERT_EQ(all.status, 0) << all.err;
  ASSERT_GT(all.out.size(), 20000u);
  const std::string out = n.dir.path("out");
  // bash counts the limit in KiB.
  const e2e::Run r = bash("ulimit -f 16 && " + n.command + " >" + q(out));
  EXPECT_EQ(r.err, "digitword-words: standard output: File too large\n");
  EXPECT_EQ(r.status, 1);
  const std::size_t end = all.out.rfind('\n', 16 * 1024 - 1);
  EXPECT_TRUE(e2e::read_file(out) == all.out.substr(0, end + 1))
      << e2e::read_file(out).size() << " bytes";
}

TEST(WordsEndings, BrokenPipeIsAFailedWrite) {
  if (!posix()) GTEST_SKIP() << "POSIX pipes";
  Numbers n;
  const e2e::Run r = bash("(" + n.command + "; echo \"status $?\" >&2) | head -c 1 >/dev/null");
  EXPECT_EQ(r.err, "digitword-words: standard output: Broken pipe\nstatus 1\n");
}

}  // namespace
