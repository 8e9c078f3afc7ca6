// digitword-best end to end: the built command on digitword's own output and on small files (its
// output, messages and status compared exactly), every option, the phone number normaliser with
// bad lines, and its shell completion.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

e2e::Run best_run(const std::vector<std::string>& args, const std::string& cwd = "") {
  return e2e::run(BEST_BINARY, args, cwd);
}

std::string q(const std::string& s) { return "'" + s + "'"; }
std::string best_word() { return e2e::program_word(BEST_BINARY); }

// A dictionary and phone file whose output has ties, a number on two lines in a row of the
// phone file, and a number that begins with a digit.
const std::string kWords = "an\na\nn\nso\ns\no\nOde\nd\ne\nFee\n";
const std::string kPhones = "5-138\n5-138\n4003\n7\n75138\n";

TEST(BestCommand, TheBestOfDigitwordsOutput) {
  e2e::ScratchDir dir;
  const std::string d = dir.write("d.txt", kWords), p = dir.write("p.txt", kPhones);
  e2e::Run r = e2e::shell(e2e::program_word(DIGITWORD_BINARY) + q(d) + " " + q(p) + " | " +
                          best_word() + "-n 2");
  EXPECT_EQ(r.out,
            "5-138: an so\r\n5-138: an so\r\n4003: Fee s\r\n4003: Fee d\r\n7: 7\r\n"
            "75138: 7 an so\r\n75138: 7 a n so\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // digitword's report of a bad line stands where it was, after the lines before it.
  const std::string bad = dir.write("bad.txt", "5-138\n(212) 555\n4003\n");
  r = e2e::shell(e2e::program_word(DIGITWORD_BINARY) + q(d) + " " + q(bad) + " | " + best_word() +
                 "-n 1");
  EXPECT_EQ(r.out,
            "5-138: an so\r\n\r\nline = 2) ERROR: Invalid phone number.\r\n"
            "( Digitword @ 52)  Terminating after a fatal exception occured.\r\n");
  EXPECT_EQ(r.status, 0);
}

// Twelve lines of one number, each with its own rank (lone digits, elements).
std::string twelve_lines() {
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text += "5-138: ";
    for (int k = 0; k < 12 - i; ++k) text += k == 0 ? "a" : " a";
    text += "\n";
  }
  return text;
}

// The lines of `text` from the last one on, `n` of them (the best first).
std::string last_lines(const std::string& text, int n) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  std::string out;
  for (int i = 0; i < n; ++i) out += lines[lines.size() - 1 - static_cast<std::size_t>(i)];
  return out;
}

TEST(BestCommand, LinesOption) {
  e2e::ScratchDir dir;
  const std::string text = twelve_lines();
  const std::string in = dir.write("in.txt", text);
  struct Case {
    std::vector<std::string> args;
    int lines;
  };
  const Case cases[] = {
      {{in}, 10},
      {{"-n", "3", in}, 3},
      {{"-n3", in}, 3},
      {{"--lines=1", in}, 1},
      {{"--lines", "12", in}, 12},
      {{in, "--li", "4000000000"}, 12},
      {{"-n", "0", in}, 0},
  };
  for (const Case& c : cases) {
    e2e::Run r = best_run(c.args);
    EXPECT_EQ(r.out, last_lines(text, c.lines)) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
    EXPECT_EQ(r.status, 0) << c.args[0];
  }
}

TEST(BestCommand, FilesAndStandardInputInOrder) {
  e2e::ScratchDir dir;
  const std::string a = dir.write("a.txt", "1: a b\r\n1: c\r\n");
  const std::string b = dir.write("b.txt", "note\n2: x y");
  e2e::Run r = e2e::shell("printf '1: d\\n3: e\\n' | " + best_word() + "-n 1 " + q(a) + " - " +
                          q(b) + " " + q(b));
  // A number runs on across inputs; a last line without a line end is ended before the next.
  EXPECT_EQ(r.out, "1: c\r\n3: e\nnote\n2: x y\nnote\n2: x y");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  r = e2e::shell("printf '1: d\\n1: e f\\n' | " + best_word() + "-n1");
  EXPECT_EQ(r.out, "1: d\n");
  // -- ends the options.
  dir.write("-n", "4: f\n");
  r = best_run({"--", "-n"}, dir.path());
  EXPECT_EQ(r.out, "4: f\n");
  EXPECT_EQ(r.status, 0);
}

// Reads from `fd` until `text` has come, the pipe ends, or 10 s pass without it (an output held
// back), appending to `got`.
void read_until(int fd, const std::string& text, std::string& got) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                              std::chrono::steady_clock::now())
            .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// A number's lines come out as soon as the next number begins, while the input is still open:
// the output does not wait for the end of the input (as after a slow digitword). A program that
// held them back fails it after read_until's 10 s.
TEST(BestCommand, WritesEachNumberBeforeTheInputEnds) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&fa, fd);
  std::vector<std::string> words = korva::test::with_emulator(BEST_BINARY, {"-n", "1"});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  std::string got;
  const std::string first = "1: a b\r\n1: c\r\n2: d\r\n";
  ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  read_until(out[0], "1: c\r\n", got);
  EXPECT_EQ(got, "1: c\r\n");
  const std::string second = "ERROR:  x\r\n";
  ASSERT_EQ(write(in[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  read_until(out[0], second, got);
  EXPECT_EQ(got, "1: c\r\n2: d\r\nERROR:  x\r\n");
  close(in[1]);
  read_until(out[0], "the end", got);
  close(out[0]);
  std::signal(SIGPIPE, old);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got, "1: c\r\n2: d\r\nERROR:  x\r\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(BestCommand, UnreadableInputEndsNonZeroAfterTheOthers) {
  e2e::ScratchDir dir;
  const std::string a = dir.write("a.txt", "1: a\n");
  const std::string missing = dir.path("missing.txt");
  e2e::Run r = best_run({missing, a, dir.path()});
  EXPECT_EQ(r.out, "1: a\n");
  EXPECT_EQ(r.err, "digitword-best: " + missing + ": No such file or directory\n" +
                       "digitword-best: " + dir.path() + ": Is a directory\n");
  EXPECT_EQ(r.status, 1);
  // What the input before it decided goes out before the report, also on one stream: here the
  // run that its last line (no line end) ends, and that line.
  const std::string b = dir.write("b.txt", "1: a\nnote");
  r = e2e::shell(best_word() + q(b) + " " + q(missing) + " 2>&1");
  EXPECT_EQ(r.out, "1: a\nnote" + ("digitword-best: " + missing + ": No such file or directory\n"));
  EXPECT_EQ(r.status, 1);
  const std::string c = dir.write("c.txt", "7\n(5) 1");
  r = e2e::shell(best_word() + "-pq " + q(c) + " " + q(missing) + " 2>&1");
  EXPECT_EQ(r.out, "7\n5-1" + ("digitword-best: " + missing + ": No such file or directory\n"));
  EXPECT_EQ(r.status, 1);
}

TEST(BestCommand, FailedWriteIsReported) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "/dev/full is no device to a Windows program; the Windows build's "
                    "BestWindows.UnwritableOutputHandle checks this case";
  e2e::ScratchDir dir;
  const std::string a = dir.write("a.txt", "1: a\n");
  e2e::Run r = e2e::shell(best_word() + q(a) + " > /dev/full");
  EXPECT_EQ(r.err, "digitword-best: standard output: No space left on device\n");
  EXPECT_EQ(r.status, 1);
  const std::string phones = dir.write("phones.txt", "030 1234\n");
  r = e2e::shell(best_word() + "--phones " + q(phones) + " > /dev/full");
  EXPECT_EQ(r.err, "digitword-best: standard output: No space left on device\n");
  EXPECT_EQ(r.status, 1);
}

TEST(BestCommand, CommandLineErrors) {
  const std::string tip = "Try 'digitword-best --help' for more information.\n";
  struct Bad {
    std::vector<std::string> args;
    std::string err;
  };
  const Bad cases[] = {
      {{"-n", "x"}, "digitword-best: --lines takes a number from 0 to 4294967295, not 'x'\n"},
      {{"-n", "-1"}, "digitword-best: --lines takes a number from 0 to 4294967295, not '-1'\n"},
      {{"--lines=4294967296"},
       "digitword-best: --lines takes a number from 0 to 4294967295, not '4294967296'\n"},
      {{"-n", ""}, "digitword-best: --lines takes a number from 0 to 4294967295, not ''\n"},
      {{"-p", "-n", "2"}, "digitword-best: --lines and --phones cannot be used together\n"},
      {{"--bogus"}, "digitword-best: unrecognized option '--bogus'\n"},
      {{"a.txt", "-x"}, "digitword-best: invalid option -- 'x'\n"},
      {{"-qx"}, "digitword-best: invalid option -- 'x'\n"},
      {{"-:"}, "digitword-best: invalid option -- ':'\n"},
      {{"--phones=1"}, "digitword-best: option '--phones' doesn't allow an argument\n"},
      {{"--qu=1"}, "digitword-best: option '--quiet' doesn't allow an argument\n"},
      {{"-n"}, "digitword-best: option requires an argument -- 'n'\n"},
      {{"-qn"}, "digitword-best: option requires an argument -- 'n'\n"},
      {{"--lines"}, "digitword-best: option '--lines' requires an argument\n"},
      {{"--ver=x"}, "digitword-best: option '--version' doesn't allow an argument\n"},
  };
  for (const Bad& b : cases) {
    e2e::Run r = best_run(b.args);
    EXPECT_EQ(r.out, "") << b.args.back();
    EXPECT_EQ(r.err, b.err + tip) << b.args.back();
    EXPECT_EQ(r.status, 2) << b.args.back();
  }
}

TEST(BestCommand, HelpAndVersion) {
  e2e::Run r = best_run({"--version"});
  // The text is the tools' shared one (ToolsCommandLine.VersionText); here, that it is this one's.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            std::string("digitword-best (digitword) ") + DIGITWORD_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  r = best_run({"--help"});
  EXPECT_EQ(r.out.rfind("Usage: digitword-best [OPTION]... [FILE]...\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  -n, --lines=N          print the N best lines of each number "
                       "(default 10)\n"),
            std::string::npos);
  // Every separator --phones takes (a tab as well as a space) is named.
  EXPECT_NE(r.out.find("\n  -p, --phones           read phone numbers, one a line, and write "
                       "them as digitword\n"
                       "                         reads them: digits kept; spaces, tabs, '.', "
                       "'(', ')', '-'\n"
                       "                         and '/' between digits become one '-' (a '/' "
                       "stays '/');\n"
                       "                         a '+' before the first digit is dropped, "
                       "and a '(0)' after\n"
                       "                         the country code; blank lines are dropped; a "
                       "line that is\n"
                       "                         no number is reported and dropped\n"
                       "  -q, --quiet"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  e2e::Run h = best_run({"missing.txt", "-h"});
  EXPECT_EQ(h.out, r.out);
  EXPECT_EQ(h.status, 0);
}

// ---- --phones

const std::string kWritten =
    "(212) 555-0123\r\n"
    "+49 30 1234567\r\n"
    "\r\n"
    "030 123 45 67\r\n"
    "call me\r\n"
    "089/4711-0815\r\n"
    "+1 800 FLOWERS\r\n"
    "12345678901234567890123456789012345678901234567890 1\r\n"
    "()\r\n"
    "0171 2345678";

TEST(BestPhones, NormalisesReportsBadLinesAndGoesOn) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("numbers.txt", kWritten);
  e2e::Run r = best_run({"--phones", in});
  const std::string numbers =
      "212-555-0123\r\n49-30-1234567\r\n030-123-45-67\r\n089/4711-0815\r\n0171-2345678";
  const std::string reports =
      "digitword-best: " + in + ":5: 'c' cannot be part of a phone number\n" +
      "digitword-best: " + in + ":7: 'F' cannot be part of a phone number\n" +
      "digitword-best: " + in + ":8: more than 50 digits\n" + "digitword-best: " + in +
      ":9: no digit\n";
  EXPECT_EQ(r.out, numbers);
  EXPECT_EQ(r.err, reports +
                       "digitword-best: read 10, wrote 5 (4 changed), dropped 5\n"
                       "  blank: 1\n"
                       "  not a phone number: 4\n");
  EXPECT_EQ(r.status, 1);
  // -q drops the summary, not the reports; lines count per input; standard input by its name.
  r = e2e::shell("printf '7\\nx\\n' | " + best_word() + "-pq - " + q(in));
  EXPECT_EQ(r.out, "7\n" + numbers);
  EXPECT_EQ(r.err,
            "digitword-best: standard input:2: 'x' cannot be part of a phone number\n" + reports);
  EXPECT_EQ(r.status, 1);
  r = best_run({in, "--quiet", "--phones"});
  EXPECT_EQ(r.out, numbers);
  EXPECT_EQ(r.err, reports);
  EXPECT_EQ(r.status, 1);
}

// The wrong file (a word list): the first ten bad lines are reported, the rest only counted,
// across the inputs; -q keeps that count, which stands in for the reports.
TEST(BestPhones, BadLinesPastTheTenthAreCounted) {
  e2e::ScratchDir dir;
  std::string words, reports;
  for (int i = 1; i <= 12; ++i) words += "word\n";
  const std::string a = dir.write("a.txt", words), b = dir.write("b.txt", "7\nx\n");
  for (int i = 1; i <= 10; ++i)
    reports += "digitword-best: " + a + ":" + std::to_string(i) +
               ": 'w' cannot be part of a phone number\n";
  e2e::Run r = best_run({"-p", a, b});
  EXPECT_EQ(r.out, "7\n");
  EXPECT_EQ(r.err, reports +
                       "digitword-best: 3 more lines were no phone number (only the first 10 are "
                       "shown)\n"
                       "digitword-best: read 14, wrote 1 (0 changed), dropped 13\n"
                       "  not a phone number: 13\n");
  EXPECT_EQ(r.status, 1);
  r = best_run({"-pq", dir.write("c.txt", words.substr(5))});
  EXPECT_EQ(r.err.substr(r.err.rfind("digitword-best: 1 ")),
            "digitword-best: 1 more line was no phone number (only the first 10 are shown)\n");
  EXPECT_EQ(r.status, 1);
}

// What it writes is a phone file that digitword reads without a report, and all good lines
// end with status 0.
TEST(BestPhones, OutputIsAPhoneFileForDigitword) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("numbers.txt", "5 138\n(5) 138\n\n  +75 1.38 \n");
  const std::string p = dir.path("p.txt");
  e2e::Run r = e2e::shell(best_word() + "--phones " + q(in) + " > " + q(p));
  EXPECT_EQ(r.err, "digitword-best: read 4, wrote 3 (3 changed), dropped 1\n  blank: 1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::read_file(p), "5-138\n5-138\n75-1-38\n");
  e2e::Run w = e2e::digitword({dir.write("d.txt", kWords), p});
  EXPECT_EQ(w.out.substr(0, 16), "5-138: a n s o\r\n");
  EXPECT_EQ(w.out.find("ERROR"), std::string::npos);
  EXPECT_EQ(w.status, 0);
}

}  // namespace

namespace {

// The bash completion: what it offers after the words typed so far.
std::string complete(const std::string& words, const std::string& cwd) {
  const std::string command = "source " + q(std::string(COMPLETIONS_DIR) + "/digitword-best.bash") +
                              "; COMP_WORDS=(" + words +
                              "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _digitword_best" +
                              "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return e2e::run_command({"/bin/bash", "--norc", "-c", command}, cwd).out;
}

TEST(BestCompletion, OptionsAndFiles) {
  e2e::ScratchDir dir;
  dir.write("out.txt", "1: a\n");
  EXPECT_EQ(complete("digitword-best --l", dir.path()), "--lines\n");
  EXPECT_EQ(complete("digitword-best --p", dir.path()), "--phones\n");
  EXPECT_EQ(complete("digitword-best -n ''", dir.path()), "\n");
  EXPECT_EQ(complete("digitword-best o", dir.path()), "out.txt\n");
  EXPECT_EQ(complete("digitword-best -- -", dir.path()), "\n");
}

}  // namespace
