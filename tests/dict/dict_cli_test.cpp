// digitword-dict end to end: the built command on small inputs (its output, summary and status
// compared exactly), and real word lists converted and then read by digitword.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

e2e::Run dict_run(const std::vector<std::string>& args) { return e2e::run(DICT_BINARY, args); }

// Runs a shell command line (for standard input through a pipe).
e2e::Run sh(const std::string& command) { return e2e::shell(command); }

std::string q(const std::string& s) { return "'" + s + "'"; }

// Six lines: one to convert, two that fit as they are, three dropped for three reasons.
const std::string kMixed = "M\xC3\xBCller\r\nFee\n-ismus\n3D\nit's\nan";

TEST(DictCommand, ConvertsAndSummarises) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kMixed);
  e2e::Run r = dict_run({in});
  EXPECT_EQ(r.out, "Mu\"ller\nFee\nan\n");
  EXPECT_EQ(r.err,
            "digitword-dict: read 6, wrote 3 (1 converted), dropped 3\n"
            "  does not begin with a letter: 1\n"
            "  holds a digit: 1\n"
            "  holds punctuation or a symbol: 1\n");
  EXPECT_EQ(r.status, 0);
}

TEST(DictCommand, StandardInputOutputFileAndSeveralInputs) {
  e2e::ScratchDir dir;
  const std::string a = dir.write("a.txt", "Fee\nso\n");
  const std::string out = dir.path() + "/d.txt";
  e2e::Run r = sh("printf 'an\\n' | " + e2e::program_word(DICT_BINARY) + " -q -o " + q(out) +
                  " " + q(a) + " - " + q(a));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::read_file(out), "Fee\nso\nan\nFee\nso\n");
  std::filesystem::remove(out);
  // No file at all reads standard input too; the output may replace an input.
  r = sh("printf 'Fee\\nFee\\nso\\n' | " + e2e::program_word(DICT_BINARY) + " -u");
  EXPECT_EQ(r.out, "Fee\nso\n");
  EXPECT_EQ(r.err, "digitword-dict: read 3, wrote 2 (0 converted), dropped 1\n  duplicate: 1\n");
  r = dict_run({"-o", a, a});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::read_file(a), "Fee\nso\n");
}

TEST(DictCommand, UnreadableInputEndsNonZeroAfterTheOthers) {
  e2e::ScratchDir dir;
  const std::string a = dir.write("a.txt", "Fee\n");
  const std::string missing = dir.path() + "/missing.txt";
  e2e::Run r = dict_run({missing, a, dir.path()});
  EXPECT_EQ(r.out, "Fee\n");
  EXPECT_EQ(r.err, "digitword-dict: " + missing + ": No such file or directory\n" +
                       "digitword-dict: " + dir.path() + ": Is a directory\n" +
                       "digitword-dict: read 1, wrote 1 (0 converted), dropped 0\n");
  EXPECT_EQ(r.status, 1);
}

TEST(DictCommand, NoWordLeftIsAFailure) {
  e2e::ScratchDir dir;
  e2e::Run r = dict_run({"-q", dir.write("a.txt", "1\n2\n")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "digitword-dict: no word left to write (a dictionary needs at least one)\n");
  EXPECT_EQ(r.status, 1);
}

TEST(DictCommand, CommandLineErrors) {
  const std::string tip = "Try 'digitword-dict --help' for more information.\n";
  struct Bad {
    std::vector<std::string> args;
    std::string err;
  };
  const Bad cases[] = {
      {{"--max", "0"}, "digitword-dict: --max takes a number from 1 to 75000, not '0'\n"},
      {{"-n", "75001"}, "digitword-dict: --max takes a number from 1 to 75000, not '75001'\n"},
      {{"--max=-1"}, "digitword-dict: --max takes a number from 1 to 75000, not '-1'\n"},
      {{"--seed", "x"}, "digitword-dict: --seed takes a number from 0 to 2^64-1, not 'x'\n"},
      {{"--bogus"}, "digitword-dict: unknown option '--bogus'\n"},
      {{"-o"}, "digitword-dict: option '-o' needs a value\n"},
  };
  for (const Bad& b : cases) {
    e2e::Run r = dict_run(b.args);
    EXPECT_EQ(r.out, "") << b.args[0];
    EXPECT_EQ(r.err, b.err + tip) << b.args[0];
    EXPECT_EQ(r.status, 2) << b.args[0];
  }
}

TEST(DictCommand, HelpAndVersion) {
  e2e::Run r = dict_run({"--version"});
  EXPECT_EQ(r.out, std::string("digitword-dict (digitword) ") + DIGITWORD_VERSION + "\n");
  EXPECT_EQ(r.status, 0);
  r = dict_run({"--help"});
  EXPECT_EQ(r.out.rfind("Usage: digitword-dict [OPTION]... [FILE]...\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  -s, --sample "), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// 75,001 words: the first 75,000 are written, or an even sample of N in order, the same for the
// same seed.
TEST(DictCommand, WordLimitFirstOrSample) {
  e2e::ScratchDir dir;
  std::string words;
  std::vector<std::string> all;
  for (int i = 0; i <= 75000; ++i) {
    std::string w;
    for (int n = i; ; n /= 26) {
      w.push_back(static_cast<char>('a' + n % 26));
      if (n < 26) break;
    }
    all.push_back(w);
    words += w + "\n";
  }
  const std::string in = dir.write("many.txt", words);
  e2e::Run r = dict_run({in});
  EXPECT_EQ(r.out, words.substr(0, words.size() - all.back().size() - 1));
  EXPECT_EQ(r.err,
            "digitword-dict: read 75001, wrote 75000 (0 converted), dropped 1\n"
            "  over the word limit: 1\n");
  EXPECT_EQ(r.status, 0);

  e2e::Run s1 = dict_run({"-q", "-s", "-n", "1000", "--seed", "42", in});
  e2e::Run s2 = dict_run({"-q", "--sample", "--max=1000", "--seed=42", in});
  e2e::Run s3 = dict_run({"-q", "-s", "-n", "1000", "--seed", "43", in});
  EXPECT_EQ(s1.status, 0);
  EXPECT_EQ(s1.out, s2.out);
  EXPECT_NE(s1.out, s3.out);
  std::size_t pos = 0, last = 0;
  bool in_order = true;
  std::size_t count = 0;
  for (std::size_t nl; (nl = s1.out.find('\n', pos)) != std::string::npos; pos = nl + 1, ++count) {
    const std::string w = s1.out.substr(pos, nl - pos);
    auto it = std::find(all.begin() + static_cast<std::ptrdiff_t>(last), all.end(), w);
    if (it == all.end()) in_order = false;
    else last = static_cast<std::size_t>(it - all.begin()) + 1;
  }
  EXPECT_EQ(count, 1000u);
  EXPECT_TRUE(in_order);
  EXPECT_GT(last, 70000u);  // the sample reaches the end of the list, it is not the front
}

// A real word list, converted, is a dictionary that digitword loads and uses.
void convert_and_run(const std::string& list, const std::string& phones, std::size_t lines) {
  if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
  e2e::ScratchDir dir;
  const std::string d = dir.path() + "/d.txt";
  e2e::Run c = dict_run({"-o", d, list});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err.rfind("digitword-dict: read ", 0), 0u) << c.err;
  e2e::Run r = e2e::digitword({d, phones});
  std::filesystem::remove(d);
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 400);
  EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), lines);
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos);
}

TEST(DictWithDigitword, GermanWordList) {
  convert_and_run("/usr/share/dict/ngerman", std::string(EXAMPLES_DIR) + "/phones.txt", 48);
}

TEST(DictWithDigitword, EnglishWordList) {
  convert_and_run("/usr/share/dict/american-english", e2e::fixture("worked_phones.txt"), 36405);
}

}  // namespace
