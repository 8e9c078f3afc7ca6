// digitword end to end: the built program on small dictionary and phone files; standard output
// and exit status compared exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/report_text.h"

namespace {

using e2e::digitword;
using e2e::fixture;
using korva::test::error_report;

const std::string kWorked =
    "5-138: an so\r\n"
    "4003: Fee 3\r\n"
    "83051: Ode an\r\n"
    "7: 7\r\n"
    "75138: 7 an so\r\n";  // 513830 prints nothing

const std::string kHelp =
    "digitword:  Print word combinations for a list of phone numbers.\r\n"
    "  -Code   <path>       Path of a code word dictionary file.\r\n"
    "  -Phone  <path>       Path of a phone number file.\r\n";

TEST(Digitword, WorkedExampleLineByLine) {
  e2e::Run r = digitword({fixture("worked_dict.txt"), fixture("worked_phones.txt")});
  EXPECT_EQ(r.out, kWorked);
  EXPECT_EQ(r.status, 0);
}

TEST(Digitword, WordsAreKeptAsWrittenInFileOrderDuplicatesIncluded) {
  e2e::Run r = digitword({fixture("kept_dict.txt"), fixture("kept_phones.txt")});
  EXPECT_EQ(r.out,
            "400: Fee\r\n400: fee\r\n400: FEE\r\n"
            "5-1: an\r\n5-1: an\r\n"
            "78840: Bo\"o-te\r\n"
            "51/38: an so\r\n51/38: an so\r\n");
  EXPECT_EQ(r.status, 0);
}

// Every form of the command line that binds the same two paths.
TEST(Digitword, CommandLineFormsBindTheTwoPaths) {
  const std::vector<std::vector<std::string>> forms = {
      {"worked_dict.txt", "worked_phones.txt"},
      {"-Code", "worked_dict.txt", "-Phone", "worked_phones.txt"},
      {"-PHONE", "worked_phones.txt", "-code", "worked_dict.txt"},
      {"-c", "worked_dict.txt", "-p", "worked_phones.txt"},
      {"-CO", "worked_dict.txt", "-Ph", "worked_phones.txt"},
      {"-phone", "worked_phones.txt", "worked_dict.txt"},
      {"-code", "worked_dict.txt", "worked_phones.txt"},
      {"worked_dict.txt,worked_phones.txt"},
      {"-", "worked_dict.txt", "worked_phones.txt"},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(::testing::PrintToString(args));
    e2e::Run r = digitword(args, FIXTURES_DIR);
    EXPECT_EQ(r.out, kWorked);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Digitword, LoneDashTakesTheNextArgumentAsAPath) {
  e2e::ScratchDir dir;
  dir.write("-words", "an\nso\n");
  dir.write("phones", "5138\n");
  e2e::Run r = digitword({"-", "-words", "phones"}, dir.dir().string());
  EXPECT_EQ(r.out, "5138: an so\r\n");
  EXPECT_EQ(r.status, 0);
}

// Output of many buffers' worth through a pipe: words of one key in every form a string takes
// (three letters only, hyphens and quotes making short texts of up to 255 characters and longer
// ones), alone and in pairs, every line in order and whole across the console's buffer ends.
TEST(Digitword, LongOutputKeepsEveryLineAcrossBufferEnds) {
  std::vector<std::string> words;
  std::string dict;
  for (int i = 0; i < 150; ++i) {
    const std::size_t fill =
        i % 7 == 0 ? 240 + static_cast<std::size_t>(i % 30) : static_cast<std::size_t>(i % 10);
    std::string w = std::string(1, "aAmM"[i % 4]) + std::string(fill, i % 2 ? '-' : '"') + "m" +
                    std::string(static_cast<std::size_t>(i % 3), '-') + "a";
    words.push_back(w);
    dict += w + "\n";
  }
  std::string expected;
  for (const std::string& w : words) expected += "5-55: " + w + "\r\n";
  for (const std::string& a : words)
    for (const std::string& b : words) expected += "555/555: " + a + " " + b + "\r\n";
  ASSERT_GT(expected.size(), 16u * 65536u);
  e2e::ScratchDir dir;
  e2e::Run r = digitword({dir.write("words", dict), dir.write("phones", "5-55\n555/555\n")});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected);
}

TEST(Digitword, NoArgumentsPrintsHelp) {
  e2e::Run r = digitword({});
  EXPECT_EQ(r.out, kHelp);
  EXPECT_EQ(r.status, 0);
}

// The machine cannot be set up when the process may not map even the smallest region (64 MiB):
// the program names itself on standard error and ends with 255. (A sanitized build reserves its
// shadow memory first and cannot run under such a limit at all; under an emulator the limit
// would also bind the emulator's own memory, whose size is not the program's.)
TEST(Digitword, NamesItselfWhenTheAddressSpaceCannotBeReserved) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  if (korva::test::emulated()) GTEST_SKIP() << "the limit would bind the emulator's own memory";
  e2e::Run r =
      e2e::shell("ulimit -v 60000 && exec " + e2e::program_word(DIGITWORD_BINARY) + " x y");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "digitword: cannot reserve an address space of 64 MiB\n");
  EXPECT_EQ(r.status, 255);
#endif
}

TEST(Digitword, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {{"-Phone", "worked_phones.txt"},
       "The Code parameter requires an argument.\r\n" + kHelp,
       252},
      {{"a", "b", "c"}, error_report("", "Too many arguments,", "Korva$Set.Positional", 20), 252},
      {{"-Code", "a", "-Code", "b"},
       error_report("", "Argument set twice.", "Korva$Set.Positional", 34),
       252},
      {{"a", "-code", "b"},
       error_report("", "Argument set twice.", "Korva$Set.Positional", 34),
       252},
      {{"-Code"},
       error_report("", "Expected a final argument.", "Korva$Argument.Positional", 129),
       252},
      {{"worked_dict.txt", "-"},
       error_report("", "Expected a final argument.", "Korva$Argument.Positional", 129),
       252},
      // -help names no parameter: it is the dictionary path.
      {{"-help"},
       error_report("-help", "A file was not found to read.", "Korva$Read.Text", 50),
       252},
      // An empty first argument is the omitted-value marker ",".
      {{"", "worked_phones.txt"},
       error_report(",", "A file was not found to read.", "Korva$Read.Text", 50),
       252},
      // No phone path: the dictionary loads, then the empty path is not found.
      {{"worked_dict.txt"},
       error_report("", "A file was not found to read.", "Korva$Read.Text", 50),
       252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    e2e::Run r = digitword(c.args, FIXTURES_DIR);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(Digitword, MissingAndDirectoryPaths) {
  e2e::ScratchDir dir;
  std::string words = dir.write("words", "an\nso\n");
  std::string phones = dir.write("phones", "5138\n");
  std::string missing = dir.dir().string() + "/missing";
  struct Case {
    std::string code, phone, text;
  };
  const Case cases[] = {
      {missing, phones, missing},
      {dir.dir().string(), phones, dir.dir().string()},
      {words, missing, missing},
      {words, dir.dir().string(), dir.dir().string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + c.phone);
    e2e::Run r = digitword({c.code, c.phone});
    EXPECT_EQ(r.out, error_report(c.text, "A file was not found to read.", "Korva$Read.Text", 50));
    EXPECT_EQ(r.status, 252);
  }
}

// Phone lines: what is accepted, and the first failing line reported after the lines before it.
TEST(Digitword, PhoneLines) {
  std::string fifty, twenty_five_an = "an";
  for (int i = 0; i < 25; ++i) fifty += "51";
  for (int i = 1; i < 25; ++i) twenty_five_an += " an";
  struct Case {
    std::string phones, out;
    int status;
  };
  const Case cases[] = {
      {"", "", 0},
      {"5138", "5138: an so\r\n", 0},
      {"5138\r\n4003\r\n", "5138: an so\r\n4003: Fee 3\r\n", 0},
      {fifty + "\n", fifty + ": " + twenty_five_an + "\r\n", 0},
      {fifty + "\n" + fifty + "5\n",
       fifty + ": " + twenty_five_an + "\r\n" +
           error_report("line = 2", "Phone number is too long.", "Digitword", 52),
       252},
      // Too long is reported before a bad character, a bad character before a missing digit.
      {std::string(51, 'x') + "\n",
       error_report("line = 1", "Phone number is too long.", "Digitword", 52), 252},
      {"-a\n", error_report("line = 1", "Invalid phone number.", "Digitword", 52), 252},
      {"51 38\n", error_report("line = 1", "Invalid phone number.", "Digitword", 52), 252},
      {"5138\n51a38\n",
       "5138: an so\r\n" + error_report("line = 2", "Invalid phone number.", "Digitword", 52), 252},
      {"5138\n\n5138\n",
       "5138: an so\r\n" + error_report("", "A phone number has no digits.", "Digitword", 38), 252},
      {"/-\n", error_report("/-", "A phone number has no digits.", "Digitword", 38), 252},
      // A word whose key is as long as the longest number.
      {std::string(50, '0') + "\n", std::string(50, '0') + ": " + std::string(50, 'e') + "\r\n", 0},
  };
  e2e::ScratchDir dir;
  std::string words =
      dir.write("words", "an\nam\nFee\nOde\nso\nda\n" + std::string(50, 'e') + "\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phones);
    e2e::Run r = digitword({words, dir.write("phones", c.phones)});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

// Dictionary lines: the checks, their order and their line numbers.
TEST(Digitword, DictionaryLines) {
  struct Case {
    std::string words, out;
  };
  const Case cases[] = {
      {"an\n\nso\n",
       error_report("line 2", "A code word does not begin with a letter.", "Load.Dictionary", 49)},
      {"an\nso\n\n",
       error_report("line 3", "A code word does not begin with a letter.", "Load.Dictionary", 49)},
      {"-an\n",
       error_report("line 1", "A code word does not begin with a letter.", "Load.Dictionary", 49)},
      {"\"an\n",
       error_report("line 1", "A code word does not begin with a letter.", "Load.Dictionary", 49)},
      {"an\n7up\n",
       error_report("line 2", "A code word does not begin with a letter.", "Load.Dictionary", 49)},
      {" an\n",
       error_report("line 1", "A code word does not begin with a letter.", "Load.Dictionary", 49)},
      {"an\nso \n",
       error_report("line 2", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      {"a1\n",
       error_report("line 1", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      {"a\xe4\n",
       error_report("line 1", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      // Bytes that look like letters once their case bit is set or their top bit dropped, amid
      // enough letters to be read eight at a time.
      {"abcdefghijk\xe1mnop\n",
       error_report("line 1", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      {"abcdefghij@lmnop\n",
       error_report("line 1", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      {"abcdefghij[lmnop\n",
       error_report("line 1", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      {"abcdefgh`ijklmnop\n",
       error_report("line 1", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      {"abcdefgh{ijklmnop\n",
       error_report("line 1", "A Code word has an invalid character.", "Load.Dictionary", 49)},
      {"an\nabcdefg\x01ijklmnop\n",
       error_report("line 2", "A Code word has an invalid character.", "Load.Dictionary", 49)},
  };
  e2e::ScratchDir dir;
  std::string phones = dir.write("phones", "5138\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    e2e::Run r = digitword({dir.write("words", c.words), phones});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 252);
  }
}

TEST(Digitword, EmptyDictionaryFile) {
  e2e::Run r = digitword({"empty.txt", "worked_phones.txt"}, FIXTURES_DIR);
  EXPECT_EQ(r.out, error_report("empty.txt", "The dictionary file is empty.", "Digitword", 52));
  EXPECT_EQ(r.status, 252);
}

// A pipe that its writer closed without writing (as `<(true)` or `printf '' | digitword ...
// /dev/stdin` give) holds no lines, exactly like an empty file, on either side.
TEST(Digitword, AnEmptyPipeHasNoLines) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "a /dev/fd path means nothing to a Windows program: "
                    "WindowsProcess.AnEmptyNamedPipeHasNoLines is this case there";
  e2e::ScratchDir dir;
  const std::string words = dir.write("words", "an\nso\n");
  const std::string phones = dir.write("phones", "5138\n");
  for (bool as_dictionary : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    const std::string empty = "/dev/fd/" + std::to_string(fds[0]);  // inherited by the child
    e2e::Run r = as_dictionary ? digitword({empty, phones}) : digitword({words, empty});
    close(fds[0]);
    if (as_dictionary) {
      EXPECT_EQ(r.out, error_report(empty, "The dictionary file is empty.", "Digitword", 52));
      EXPECT_EQ(r.status, 252);
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(r.err, "");
  }
}

// The loader reads and checks every line before it files any word: a bad line among many valid
// ones, whose keys sort before and after each other, is still reported at its own line, at the
// first, a middle and the last line (with and without a line end), and nothing is printed. With
// the bad line left out the same dictionary encodes as usual.
TEST(Digitword, DictionaryReportsAtEveryPosition) {
  std::vector<std::string> valid;
  for (int i = 0; i < 1500; ++i) {
    std::string w(1, static_cast<char>("zyxEAMamn"[i % 9]));
    for (int k = i; k > 0; k /= 7) w += "abcdefghijklmnopqrstuvwxyz"[(k * 5 + i) % 26];
    valid.push_back(w);
  }
  struct Bad {
    std::string line, message;
  };
  const Bad bads[] = {{"", "A code word does not begin with a letter."},
                      {"-an", "A code word does not begin with a letter."},
                      {"an1", "A Code word has an invalid character."},
                      {"so\"-x y", "A Code word has an invalid character."}};
  e2e::ScratchDir dir;
  const std::string phones = dir.write("phones", "5138\n");
  for (const Bad& bad : bads) {
    for (std::size_t at : {std::size_t(0), valid.size() / 2, valid.size()}) {
      for (bool line_end : {true, false}) {
        if (bad.line.empty() && at == valid.size() && !line_end) continue;  // no line at all
        std::string words;
        for (std::size_t i = 0; i < valid.size(); ++i) {
          if (i == at) words += bad.line + "\n";
          words += valid[i] + "\n";
        }
        if (at == valid.size()) words += bad.line + (line_end ? "\n" : "");
        SCOPED_TRACE(bad.line + " at " + std::to_string(at + 1));
        e2e::Run r = digitword({dir.write("words", words), phones});
        EXPECT_EQ(r.out, error_report("line " + std::to_string(at + 1), bad.message,
                                      "Load.Dictionary", 49));
        EXPECT_EQ(r.status, 252);
      }
    }
  }
  std::string words;
  for (const std::string& w : valid) words += w + "\n";
  e2e::Run good = digitword({dir.write("words", words + "an\nso\n"), phones});
  EXPECT_EQ(good.status, 0);
  EXPECT_NE(good.out.find("5138: an so\r\n"), std::string::npos) << good.out;
}

// A file whose size reads 0 but that holds lines (files of /proc and /sys) is read to its end,
// as the dictionary and as the phone file; an empty file still holds nothing.
TEST(Digitword, AFileWhoseSizeReadsZeroIsReadToItsEnd) {
  e2e::ScratchDir dir;
  const std::string ostype = "/proc/sys/kernel/ostype";  // "Linux" and a line end, size 0
  const std::string phones = dir.write("phones", "86172\n");
  e2e::Run r = digitword({ostype, phones});
  EXPECT_EQ(r.out, "86172: Linux\r\n");
  EXPECT_EQ(r.status, 0);
  const std::string words = dir.write("words", "Linux\n");
  r = digitword({words, "/proc/sys/kernel/ostype"});
  EXPECT_EQ(r.out, error_report("line = 1", "Invalid phone number.", "Digitword", 52));
  EXPECT_EQ(r.status, 252);
  r = digitword({words, dir.write("empty", "")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

// 75,000 lines load; a 75,001st raises before it is looked at (this one would be invalid too).
TEST(Digitword, DictionaryLimit) {
  std::string words;
  for (int i = 0; i < 75000; ++i) words += "a\n";
  e2e::ScratchDir dir;
  std::string phones = dir.write("phones", "1\n");
  e2e::Run full = digitword({dir.write("full", words), phones});
  EXPECT_EQ(full.out, "1: 1\r\n");
  EXPECT_EQ(full.status, 0);
  e2e::Run over = digitword({dir.write("over", words + "1\n"), phones});
  EXPECT_EQ(over.out, error_report("limit = 75000", "Too many code words in the dictionary file.",
                                   "Load.Dictionary", 49));
  EXPECT_EQ(over.status, 252);
}

}  // namespace
