// digitword-dict end to end: the built command on small inputs (its output, summary and status
// compared exactly), and real word lists converted and then read by digitword.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dict/limited_run.h"
#include "tests/e2e/run_program.h"

namespace {

e2e::Run dict_run(const std::vector<std::string>& args, const std::string& cwd = "") {
  return e2e::run(DICT_BINARY, args, cwd);
}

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
  e2e::Run r = sh("printf 'an\\n' | " + e2e::program_word(DICT_BINARY) + " -q --first -o " +
                  q(out) + " " + q(a) + " - " + q(a));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::read_file(out), "Fee\nso\nan\nFee\nso\n");
  std::filesystem::remove(out);
  // No file at all reads standard input too; the output may replace an input.
  r = sh("printf 'Fee\\nFee\\nso\\n' | " + e2e::program_word(DICT_BINARY) + " -u -s");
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
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "digitword-dict: " + missing + ": No such file or directory\n" +
                       "digitword-dict: " + dir.path() + ": Is a directory\n" +
                       "digitword-dict: nothing written, since an input could not be read\n" +
                       "digitword-dict: read 1, wrote 0 of 1 (0 converted), dropped 0\n");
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
      {{"-m", "x"}, "digitword-dict: --min-length takes a number from 0 to 16777215, not 'x'\n"},
      {{"--seed", "x"}, "digitword-dict: --seed takes a number from 0 to 2^64-1, not 'x'\n"},
      {{"--max-length=-2"},
       "digitword-dict: --max-length takes a number from 0 to 16777215, not '-2'\n"},
      {{"--one-word-keys", "16777216"},
       "digitword-dict: --one-word-keys takes a number from 0 to 16777215, not '16777216'\n"},
      {{"--capitals", "some"}, "digitword-dict: --capitals takes all, first or none, not 'some'\n"},
      {{"--exclude="},
       "digitword-dict: --exclude takes a file name (- for standard input), not ''\n"},
      {{"-iz"}, "digitword-dict: invalid option -- 'z'\n"},
      {{"--ma=3"},
       "digitword-dict: option '--ma' is ambiguous; possibilities: '--max-length' '--max'\n"},
      {{"--cover=1"}, "digitword-dict: option '--cover' doesn't allow an argument\n"},
      {{"--bogus"}, "digitword-dict: unrecognized option '--bogus'\n"},
      {{"a.txt", "-x"}, "digitword-dict: invalid option -- 'x'\n"},
      {{"-ux"}, "digitword-dict: invalid option -- 'x'\n"},
      {{"-xu"}, "digitword-dict: invalid option -- 'x'\n"},
      {{"-:"}, "digitword-dict: invalid option -- ':'\n"},
      {{"--s"}, "digitword-dict: option '--s' is ambiguous; possibilities: '--sample' '--seed'\n"},
      {{"--unique=1"}, "digitword-dict: option '--unique' doesn't allow an argument\n"},
      {{"--firs=1"}, "digitword-dict: option '--first' doesn't allow an argument\n"},
      {{"-o"}, "digitword-dict: option requires an argument -- 'o'\n"},
      {{"-qo"}, "digitword-dict: option requires an argument -- 'o'\n"},
      {{"--output"}, "digitword-dict: option '--output' requires an argument\n"},
      {{"-o", ""}, "digitword-dict: --output takes a file name (- for standard output), not ''\n"},
      {{"-o", "/dev/stdin"}, "digitword-dict: --output cannot be standard input ('/dev/stdin')\n"},
      {{"--output=/dev/fd/0"}, "digitword-dict: --output cannot be standard input ('/dev/fd/0')\n"},
      {{"-o/proc/self/fd/0"},
       "digitword-dict: --output cannot be standard input ('/proc/self/fd/0')\n"},
      {{"a.txt", "--min"}, "digitword-dict: option '--min-length' requires an argument\n"},
      {{"--exclude", "-"},
       "digitword-dict: standard input cannot be both an exclude list and a word list\n"},
      {{"--exclude=-", "a.txt", "-"},
       "digitword-dict: standard input cannot be both an exclude list and a word list\n"},
  };
  for (const Bad& b : cases) {
    e2e::Run r = dict_run(b.args);
    EXPECT_EQ(r.out, "") << b.args.back();
    EXPECT_EQ(r.err, b.err + tip) << b.args.back();
    EXPECT_EQ(r.status, 2) << b.args.back();
  }
}

// Options stand anywhere among the files, short ones group, and -- ends them.
TEST(DictCommand, OptionsAmongTheFiles) {
  e2e::ScratchDir dir;
  const std::string a = dir.write("a.txt", "Fee\nFee\nOde\n");
  dir.write("-o", "so\n");
  const std::string out = dir.path("d.txt");
  e2e::Run r = dict_run({a, "-o", out, "-uq"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::read_file(out), "Fee\nOde\n");
  r = dict_run({"-q", "--", "-o", a}, dir.path());
  EXPECT_EQ(r.out, "so\nFee\nOde\n");  // the default choice keeps a word once
  EXPECT_EQ(r.status, 0);
  r = dict_run({a, "--min-length=4", "--max", "1", "--first"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "digitword-dict: read 3, wrote 0 (0 converted), dropped 3\n"
            "  fewer than 4 letters: 3\n"
            "digitword-dict: no word left to write (a dictionary needs at least one)\n");
  EXPECT_EQ(r.status, 1);
}

TEST(DictCommand, HelpAndVersion) {
  e2e::Run r = dict_run({"--version"});
  // The text is the tools' shared one (ToolsCommandLine.VersionText); here, that it is this one's.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            std::string("digitword-dict (digitword) ") + DIGITWORD_VERSION + "\n");
  EXPECT_EQ(r.status, 0);
  r = dict_run({"--help"});
  EXPECT_EQ(r.out.rfind("Usage: digitword-dict [OPTION]... [FILE]...\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  -m, --min-length=N     drop words of fewer than N letters (default 1)\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  e2e::Run h = dict_run({"missing.txt", "-h"});
  EXPECT_EQ(h.out, r.out);
  EXPECT_EQ(h.status, 0);
}

// The minimum length counts the letters of the converted word ('-' and '"' are no letters; an
// umlaut is one letter, sharp s two).
TEST(DictCommand, MinimumLength) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt",
                                   "a\nab\nA-\n\xC3\xBC"
                                   "b\n\xC3\x9F\nabc\n");
  e2e::Run r = dict_run({"-m", "2", in});
  EXPECT_EQ(r.out, "ab\nu\"b\nss\nabc\n");
  EXPECT_EQ(r.err,
            "digitword-dict: read 6, wrote 4 (2 converted), dropped 2\n"
            "  fewer than 2 letters: 2\n");
  EXPECT_EQ(r.status, 0);
  r = dict_run({"-q", "-m", "3", in});
  EXPECT_EQ(r.out, "abc\n");
  r = dict_run({"-q", "-m1", "--one-word-keys=0", in});
  EXPECT_EQ(r.out, "a\nab\nA-\nu\"b\nss\nabc\n");
  EXPECT_EQ(dict_run({"-q", "-m0", "--one-word-keys=0", in}).out, r.out);
  // By default one letter is a word too, and a key of one digit keeps one word (a and A- are 5).
  EXPECT_EQ(dict_run({"-q", in}).out, "a\nab\nu\"b\nss\nabc\n");
}

// Keys: Ode 830, ma 55, Fee 400, so 38, am 55, da 35. Over the limit the default keeps one
// word per key, the shortest keys first; keys of up to two digits keep one word in any case.
TEST(DictCommand, DefaultChoiceTakesShortKeysFirst) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", "Ode\nma\nFee\nso\nam\nda\n");
  e2e::Run r = dict_run({"-n", "3", in});
  EXPECT_EQ(r.out, "ma\nso\nda\n");
  EXPECT_EQ(r.err,
            "digitword-dict: read 6, wrote 3 (0 converted), dropped 3\n"
            "  second word of a key of up to 2 digits: 1\n"
            "  not among the 3 chosen (one word per digit key, shortest first): 2\n");
  EXPECT_EQ(r.status, 0);
  r = dict_run({"-n", "5", "--one-word-keys", "0", in});
  EXPECT_EQ(r.out, "Ode\nma\nFee\nso\nda\n");
  EXPECT_EQ(r.err,
            "digitword-dict: read 6, wrote 5 (0 converted), dropped 1\n"
            "  not among the 5 chosen (one word per digit key, shortest first): 1\n");
  EXPECT_EQ(dict_run({"-q", "--one-word-keys=0", in}).out, "Ode\nma\nFee\nso\nam\nda\n");
  EXPECT_EQ(dict_run({"-q", "-n3", "--first", in}).out, "Ode\nma\nFee\n");
  EXPECT_EQ(dict_run({"-q", "-n3", "--first", "--cover", in}).out, "ma\nso\nda\n");
}

// A key of up to two digits keeps the word of its first line with the fewest capitals; a word
// stands at its first form's place; an excluded form is no form of the word.
TEST(DictCommand, OneWordKeysTakeTheirFirstLineWithTheFewestCapitals) {
  e2e::ScratchDir dir;
  const std::string em = dir.write("em.txt", "Em\n");
  struct Row {
    const char* input;
    std::string options, out;
  };
  const Row rows[] = {
      {"As\\nmd\\nas\\n", "", "md\n"},
      {"E-m\\nt\\nEm\\nhouse\\nem\\n", "", "t\nem\nhouse\n"},
      {"E-m\\nt\\nEm\\nhouse\\nem\\n", " --exclude=" + q(em), "t\nhouse\nem\n"},
      {"E-m\\nt\\nEm\\nhouse\\nem\\n", " -i --exclude=" + q(em), "E-m\nt\nhouse\n"},
  };
  for (const Row& r : rows) {
    const e2e::Run run = sh(std::string("printf '") + r.input + "' | " +
                            e2e::program_word(DICT_BINARY) + " -q" + r.options);
    EXPECT_EQ(run.out, r.out) << r.input << r.options;
    EXPECT_EQ(run.err, "") << r.input << r.options;
    EXPECT_EQ(run.status, 0) << r.input << r.options;
  }
  const e2e::Run run = sh("printf 'E-m\\nt\\nEm\\nhouse\\nem\\n' | " +
                          e2e::program_word(DICT_BINARY) + " --capitals=all");
  EXPECT_EQ(run.out, "t\nem\nhouse\n");
  EXPECT_EQ(run.err,
            "digitword-dict: read 5, wrote 3 (0 converted), dropped 2\n"
            "  duplicate (letter case aside): 1\n"
            "  second word of a key of up to 2 digits: 1\n");
}

// The filters by length and capitals, and duplicates with and without letter case.
TEST(DictCommand, LengthCapitalsAndCase) {
  e2e::ScratchDir dir;
  const std::string in =
      dir.write("in.txt", "Haus\nEU\nMcDonald\nhaus\nHAUS\nbob\nBob\niPod\nStrasse\nA\n");
  const std::string head = "digitword-dict: read 10, wrote ";
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {{},
       "haus\nbob\nStrasse\nA\n",
       "4 (0 converted), dropped 6\n  a capital after the first letter: 4\n"
       "  duplicate (letter case aside): 2\n"},
      {{"--capitals=all"},
       "haus\nEU\nMcDonald\nbob\niPod\nStrasse\nA\n",
       "7 (0 converted), dropped 3\n  duplicate (letter case aside): 3\n"},
      {{"--capitals", "none"},
       "haus\nbob\n",
       "2 (0 converted), dropped 8\n  a capital letter: 8\n"},
      {{"--max-length=4"},
       "haus\nbob\nA\n",
       "3 (0 converted), dropped 7\n  more than 4 letters: 2\n"
       "  a capital after the first letter: 3\n  duplicate (letter case aside): 2\n"},
      {{"--max-length", "0", "-m", "5"},
       "Strasse\n",
       "1 (0 converted), dropped 9\n  fewer than 5 letters: 8\n"
       "  a capital after the first letter: 1\n"},
      {{"-s"},
       "Haus\nhaus\nbob\nBob\nStrasse\nA\n",
       "6 (0 converted), dropped 4\n  a capital after the first letter: 4\n"},
      {{"-s", "-u"},
       "Haus\nhaus\nbob\nBob\nStrasse\nA\n",
       "6 (0 converted), dropped 4\n  a capital after the first letter: 4\n"},
      {{"--first", "-ui"},
       "Haus\nbob\nStrasse\nA\n",
       "4 (0 converted), dropped 6\n  a capital after the first letter: 4\n"
       "  duplicate (letter case aside): 2\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(in);
    e2e::Run r = dict_run(args);
    const std::string shown = c.args.empty() ? "defaults" : c.args[0];
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, head + c.err) << shown;
    EXPECT_EQ(r.status, 0) << shown;
  }
}

// An exclude list is converted as the words are; -i compares it without letter case; several
// lists add up, - is standard input, and a list that cannot be read fails the run.
TEST(DictCommand, ExcludeLists) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", "Mu\"ller\nmu\"ller\nHaus\nhaus\nTor\n");
  const std::string ex = dir.write("ex.txt", "m\xC3\xBCller\r\nHaus\n3D\n");
  const std::string tor = dir.write("tor.txt", "Tor");
  e2e::Run r = dict_run({"-s", "--exclude", ex, in});
  EXPECT_EQ(r.out, "Mu\"ller\nhaus\nTor\n");
  EXPECT_EQ(r.err,
            "digitword-dict: read 5, wrote 3 (0 converted), dropped 2\n"
            "  in an exclude list: 2\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dict_run({"-q", "-s", "-i", "--exclude=" + ex, in}).out, "Tor\n");
  EXPECT_EQ(dict_run({"-q", "--exclude", ex, "--exclude", tor, in}).out, "Mu\"ller\nhaus\n");
  r = sh("printf 'haus\\n' | " + e2e::program_word(DICT_BINARY) + " -q -s --exclude=- " + q(in));
  EXPECT_EQ(r.out, "Mu\"ller\nmu\"ller\nHaus\nTor\n");
  EXPECT_EQ(r.status, 0);
  const std::string missing = dir.path("missing.txt");
  // An exclude list that cannot be read stops the output: the words it might hold stay out.
  r = dict_run({"--exclude", missing, in});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "digitword-dict: " + missing + ": No such file or directory\n" +
                       "digitword-dict: nothing written, since an input could not be read\n" +
                       "digitword-dict: read 5, wrote 0 of 3 (0 converted), dropped 2\n" +
                       "  duplicate (letter case aside): 2\n");
  EXPECT_EQ(r.status, 1);
}

// Words "aaaa", "aaab", ... in sorted order, `count` of them, as one list.
std::string sorted_words(std::size_t count, std::vector<std::string>& all) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    all.push_back(dict_test::nth_word(i, 4));
    text += all.back() + "\n";
  }
  return text;
}

// 75,001 words: --sample keeps an even sample of 75,000 in order, --first the first 75,000.
TEST(DictCommand, WordLimitSampleOrFirst) {
  e2e::ScratchDir dir;
  std::vector<std::string> all;
  const std::string words = sorted_words(75001, all);
  const std::string in = dir.write("many.txt", words);
  e2e::Run r = dict_run({in, "--first"});
  EXPECT_EQ(r.out, words.substr(0, words.size() - all.back().size() - 1));
  EXPECT_EQ(r.err,
            "digitword-dict: read 75001, wrote 75000 (0 converted), dropped 1\n"
            "  after the first 75000: 1\n");
  EXPECT_EQ(r.status, 0);
  r = dict_run({in, "-s"});
  EXPECT_EQ(r.err,
            "digitword-dict: read 75001, wrote 75000 (0 converted), dropped 1\n"
            "  not in the even sample of 75000 (seed 1): 1\n");
  EXPECT_EQ(r.status, 0);
  // One word is missing, the others are there in order.
  std::size_t missing = 0;
  while (missing < all.size() && r.out.compare(missing * 5, 5, all[missing] + "\n") == 0) ++missing;
  ASSERT_LT(missing, all.size());
  std::string expected = words;
  expected.erase(missing * 5, 5);
  EXPECT_EQ(r.out, expected);
}

// A sample of a sorted list spans it: its first and last tenths are both there about as often
// as a tenth of the sample, and one seed gives one sample.
TEST(DictCommand, SampleSpreadsOverTheWholeList) {
  e2e::ScratchDir dir;
  std::vector<std::string> all;
  const std::string in = dir.write("sorted.txt", sorted_words(200000, all));
  e2e::Run s1 = dict_run({"-q", "-s", "-n", "1000", "--seed", "42", in});
  e2e::Run s2 = dict_run({"-q", "--cover", "--sample", "--max=1000", "--seed=42", in});
  e2e::Run s3 = dict_run({"-q", "-n", "1000", "--seed", "43", "-s", in});
  EXPECT_EQ(s1.status, 0);
  EXPECT_EQ(s1.out, s2.out);
  EXPECT_NE(s1.out, s3.out);
  for (const e2e::Run* r : {&s1, &s3}) {
    ASSERT_EQ(r->out.size(), 1000u * 5);
    std::size_t first_tenth = 0, last_tenth = 0, previous = 0;
    for (std::size_t k = 0; k < 1000; ++k) {
      const std::string w = r->out.substr(k * 5, 4);
      const auto at =
          static_cast<std::size_t>(std::lower_bound(all.begin(), all.end(), w) - all.begin());
      ASSERT_LT(at, all.size());
      ASSERT_EQ(all[at], w);
      if (k > 0) {
        EXPECT_GT(at, previous);  // input order, no word twice
      }
      previous = at;
      first_tenth += at < all.size() / 10;
      last_tenth += at >= all.size() - all.size() / 10;
    }
    EXPECT_GE(first_tenth, 60u);
    EXPECT_LE(first_tenth, 140u);
    EXPECT_GE(last_tenth, 60u);
    EXPECT_LE(last_tenth, 140u);
  }
}

// -o onto its own input: a write that fails (here at a file size limit) leaves the input as it
// was and no temporary file behind; one that succeeds replaces it and keeps its mode.
TEST(DictCommand, OutputOntoItsInputIsReplacedOnlyWhenComplete) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP()
        << "a file size limit (RLIMIT_FSIZE) ends Wine itself; no Windows form of this case yet";
  e2e::ScratchDir dir;
  std::string words;
  for (int i = 0; i < 2000; ++i) words += dict_test::nth_word(static_cast<unsigned>(i), 3) + "\r\n";
  const std::string in = dir.write("list.txt", words);
  chmod(in.c_str(), 0640);
  dict_test::LimitedRun r = dict_test::run_limited(DICT_BINARY, {"-o", in, in}, RLIMIT_FSIZE, 4096);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "digitword-dict: " + in + ": File too large\n" +
                       "digitword-dict: read 2000, wrote 0 of 2000 (0 converted), dropped 0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::read_file(in), words);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"list.txt"});

  e2e::Run ok = dict_run({"-q", "--output", in, in});
  EXPECT_EQ(ok.status, 0) << ok.err;
  std::string lf = words;
  for (std::size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
  EXPECT_EQ(e2e::read_file(in), lf);
  struct stat st;
  ASSERT_EQ(stat(in.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A failed write to standard output: the summary counts the words that got out, of how many.
TEST(DictCommand, SummaryAfterAFailedWrite) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "/dev/full is no device to a Windows program; no Windows form of this case yet";
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kMixed);
  e2e::Run r = sh(e2e::program_word(DICT_BINARY) + " " + q(in) + " > /dev/full");
  EXPECT_EQ(r.err,
            "digitword-dict: standard output: No space left on device\n"
            "digitword-dict: read 6, wrote 0 of 3 (0 converted), dropped 3\n"
            "  does not begin with a letter: 1\n"
            "  holds a digit: 1\n"
            "  holds punctuation or a symbol: 1\n");
  EXPECT_EQ(r.status, 1);
  r = dict_run({"-o", "/dev/full", "-q", in});
  EXPECT_EQ(r.err, "digitword-dict: /dev/full: No space left on device\n");
  EXPECT_EQ(r.status, 1);
}

// The converter splits lines as digitword reads them: a file with every kind of line end is a
// dictionary to digitword, and what the converter makes of it gives the same output.
TEST(DictWithDigitword, LinesEndAsDigitwordReadsThem) {
  e2e::ScratchDir dir;
  const std::string mixed = dir.write("mixed.txt", "Fee\r\nan\n\rso\rOde\nmir");
  const std::string phones = dir.write("phones.txt", "400\n5138\n830\n562\n");
  const std::string d = dir.path("d.txt");
  e2e::Run c = dict_run({"-q", "-o", d, mixed});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(e2e::read_file(d), "Fee\nan\nso\nOde\nmir\n");
  const std::string expected = "400: Fee\r\n5138: an so\r\n830: Ode\r\n562: mir\r\n";
  EXPECT_EQ(e2e::digitword({mixed, phones}).out, expected);
  EXPECT_EQ(e2e::digitword({d, phones}).out, expected);
}

// A real word list, converted, is a dictionary that digitword loads and uses. It is converted
// with the first release's rules (the first 75,000 words, no minimum length, every capital),
// which stay available as options, so that the counts hold whatever the defaults.
void convert_and_run(const std::string& list, const std::string& phones, std::size_t lines) {
  if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
  e2e::ScratchDir dir;
  const std::string d = dir.path() + "/d.txt";
  e2e::Run c = dict_run({"--first", "-m", "1", "--capitals=all", "-o", d, list});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err.rfind("digitword-dict: read ", 0), 0u) << c.err;
  e2e::Run r = e2e::digitword({d, phones});
  std::filesystem::remove(d);
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 400);
  EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), lines);
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos);
}

// The README's opening as it stands: a German and a North American number, each through its
// word list's default dictionary, the phone file made from the number as people write it, and
// the three best lines.
TEST(DictWithDigitword, WordsForYourNumber) {
  struct Example {
    const char* list;
    const char* number;
    std::string best;
  };
  const Example examples[] = {
      {"ngerman", "030 1817-0",
       "030-1817-0: Eden l j b e\r\n030-1817-0: e Yen l j b e\r\n030-1817-0: e de j l j b e\r\n"},
      {"american-english", "(202) 456-1414",
       "202-456-1414: Rex faint qt\r\n202-456-1414: Rex taint qt\r\n"
       "202-456-1414: r ex faint qt\r\n"},
  };
  for (const Example& e : examples) {
    const std::string list = std::string("/usr/share/dict/") + e.list;
    if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
    e2e::ScratchDir dir;
    const std::string d = dir.path("d.txt"), phones = dir.path("phones.txt");
    EXPECT_EQ(dict_run({"-q", "-o", d, list}).status, 0) << e.list;
    e2e::Run p = sh("echo '" + std::string(e.number) + "' | " + e2e::program_word(BEST_BINARY) +
                    " -q --phones > " + q(phones));
    EXPECT_EQ(p.status, 0) << e.list;
    e2e::Run r = sh(e2e::program_word(DIGITWORD_BINARY) + " " + q(d) + " " + q(phones) + " | " +
                    e2e::program_word(BEST_BINARY) + " -n 3");
    EXPECT_EQ(r.out, e.best);
    EXPECT_EQ(r.status, 0) << e.list;
  }
}

TEST(DictWithDigitword, GermanWordList) {
  convert_and_run("/usr/share/dict/ngerman", std::string(EXAMPLES_DIR) + "/phones.txt", 48);
}

TEST(DictWithDigitword, EnglishWordList) {
  convert_and_run("/usr/share/dict/american-english", e2e::fixture("worked_phones.txt"), 36405);
}

}  // namespace

namespace {

// The bash completion of both commands: what it offers after the words typed so far.
std::string complete(const std::string& script, const std::string& function,
                     const std::string& words, const std::string& cwd) {
  const std::string command = "source " + q(std::string(COMPLETIONS_DIR) + "/" + script) +
                              "; COMP_WORDS=(" + words +
                              "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " + function +
                              "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return e2e::run_command({"/bin/bash", "--norc", "-c", command}, cwd).out;
}

TEST(DictCompletion, OptionsAndFiles) {
  e2e::ScratchDir dir;
  dir.write("list.txt", "Fee\n");
  const std::string d = "digitword-dict.bash", f = "_digitword_dict";
  EXPECT_EQ(complete(d, f, "digitword-dict --mi", dir.path()), "--min-length\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --s", dir.path()), "--sample\n--seed\n");
  EXPECT_EQ(complete(d, f, "digitword-dict -o li", dir.path()), "list.txt\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --exclude li", dir.path()), "list.txt\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --capitals ''", dir.path()), "all\nfirst\nnone\n");
  // "--capitals=" as bash splits it at "=" (COMP_WORDBREAKS), and as one word.
  EXPECT_EQ(complete(d, f, "digitword-dict --capitals =", dir.path()), "all\nfirst\nnone\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --capitals = f", dir.path()), "first\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --capitals=n", dir.path()), "--capitals=none\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --exclude = li", dir.path()), "list.txt\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --max-length ''", dir.path()), "\n");
  EXPECT_EQ(complete(d, f, "digitword-dict --c", dir.path()), "--capitals\n--cover\n");
  EXPECT_EQ(complete(d, f, "digitword-dict -n ''", dir.path()), "\n");
  EXPECT_EQ(complete(d, f, "digitword-dict -- -", dir.path()), "\n");
  EXPECT_EQ(complete("digitword.bash", "_digitword", "digitword -", dir.path()), "-Code\n-Phone\n");
  EXPECT_EQ(complete("digitword.bash", "_digitword", "digitword l", dir.path()), "list.txt\n");
}

}  // namespace

namespace {

// With the defaults, every installed Debian word list becomes a dictionary that digitword
// loads: 75,000 words or all that fit, no error report.
TEST(DictWithDigitword, DefaultsOnEveryInstalledList) {
  std::size_t tried = 0;
  for (const char* name : {"ngerman", "swiss", "american-english", "british-english", "french",
                           "spanish", "italian"}) {
    const std::string list = std::string("/usr/share/dict/") + name;
    if (!std::filesystem::exists(list)) continue;
    ++tried;
    e2e::ScratchDir dir;
    const std::string d = dir.path("d.txt");
    e2e::Run c = dict_run({"-q", "-o", d, list});
    EXPECT_EQ(c.status, 0) << name << ": " << c.err;
    e2e::Run r = e2e::digitword({d, e2e::fixture("worked_phones.txt")});
    EXPECT_EQ(r.status, 0) << name << ": " << r.out.substr(0, 400);
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << name;
  }
  if (tried == 0) GTEST_SKIP() << "no Debian word list is installed";
}

}  // namespace
