// digitword-words end to end: the built command's lines, messages and status compared exactly;
// --whole against the three-command pipeline; the cache (first run, changed list, a cache that
// cannot be written, no list); bad numbers; every option; its shell completion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

std::string q(const std::string& s) { return "'" + s + "'"; }
std::string words_word() { return e2e::program_word(WORDS_BINARY); }

// The command with a cache of its own and, when `input` is not empty, that standard input.
e2e::Run words(const std::string& cache, const std::string& args, const std::string& input = "") {
  const std::string in = input.empty() ? " </dev/null" : " <" + q(input);
  return e2e::shell("XDG_CACHE_HOME=" + q(cache) + " " + words_word() + args + in);
}

// A word list that is no dictionary as it stands (umlauts, an apostrophe, an abbreviation) and
// the dictionary digitword-dict makes of it: an 51, da 35, fort and Torf 4824, Tor 482, ...
const std::string kList =
    "an\nda\nfort\nTorf\nTor\nJe\njemand\nmir\nMix\nOdd\nNATO\nAn's\nf\xC3\xBCr\n";

std::vector<std::string> cache_files(const std::string& cache) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(cache + "/digitword", ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WordsCommand, OneNumberItsBestLines) {
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", kList), cache = dir.path("cache");
  e2e::Run r = words(cache, "-d " + q(list) + " '4824 51'");
  EXPECT_EQ(r.out,
            "4824-51: fort 51\n4824-51: Torf 51\n4824-51: fort an\n4824-51: Torf an\n"
            "4824-51: Tor 4 an\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // -n, numbers from standard input, a blank line dropped, a number with no line named.
  const std::string numbers = dir.write("numbers", "4824 51\n\n99999\n(030) 48 24\n");
  r = words(cache, "-n 1 -d " + q(list), numbers);
  EXPECT_EQ(r.out, "4824-51: fort 51\n030-48-24: 030 fort\n");
  EXPECT_EQ(r.err, "digitword-words: 99999: no words in " + list + "\n");
  EXPECT_EQ(r.status, 0);
  r = words(cache, "--lines=2 --dictionary=" + q(list) + " 4824-51 48/24");
  EXPECT_EQ(r.out, "4824-51: fort 51\n4824-51: Torf 51\n48/24: fort\n48/24: Torf\n");
  r = words(cache, "-n0 -d " + q(list) + " 4824");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

TEST(WordsCommand, WholeIsThePipeline) {
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", kList), cache = dir.path("cache");
  // Twice the same number in a row (one run of lines for digitword-best), a bad line, a number
  // with no line, one with a '+'.
  const std::string numbers =
      dir.write("numbers", "4824 51\n4824 51\n35 4824\nabc\n99\n+51 4824 8335\n7\n\n");
  const std::string dict = dir.path("dict");
  ASSERT_EQ(e2e::shell(e2e::program_word(DICT_BINARY) + "-q " + q(list) + " >" + q(dict)).status,
            0);
  for (const std::string n : {"1", "2", "10"}) {
    const e2e::Run pipeline =
        e2e::shell(e2e::program_word(BEST_BINARY) + "--phones -q " + q(numbers) + " | " +
                   e2e::program_word(DIGITWORD_BINARY) + q(dict) + " /dev/stdin | " +
                   e2e::program_word(BEST_BINARY) + "-n " + n + " | tr -d '\\r'");
    ASSERT_NE(pipeline.out, "");
    const e2e::Run r = words(cache, "--whole -n " + n + " -d " + q(list), numbers);
    EXPECT_EQ(r.out, pipeline.out) << n;
    EXPECT_EQ(r.err,
              "digitword-words: standard input:4: 'a' cannot be part of a phone number\n"
              "digitword-words: 99: no words in " +
                  list + "\n")
        << n;
    EXPECT_EQ(r.status, 1) << n;
  }
}

// The digit of a letter; 0 for any other byte (a word's '-' and '"').
char digit_of(char c) {
  static const char* const codes = "57630499617851881234762239";
  const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower >= 'a' && lower <= 'z' ? codes[lower - 'a'] : '\0';
}

// --whole against the pipeline on seeded numbers made of the keys of a real list's words (many
// ways to write them) and a few of random digits, as people write them.
TEST(WordsCommand, WholeIsThePipelineOnSeededNumbers) {
  for (const std::string name : {"ngerman", "american-english"}) {
    const std::string list = "/usr/share/dict/" + name;
    if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
    e2e::ScratchDir dir;
    const std::string dict = dir.path("dict"), cache = dir.path("cache");
    ASSERT_EQ(e2e::shell(e2e::program_word(DICT_BINARY) + "-q " + q(list) + " >" + q(dict)).status,
              0);
    std::vector<std::string> keys;
    std::istringstream dict_lines(e2e::read_file(dict));
    for (std::string w; std::getline(dict_lines, w);) {
      std::string key;
      for (char c : w)
        if (digit_of(c)) key += digit_of(c);
      keys.push_back(key);
    }
    std::mt19937 rng(2027);
    std::string numbers;
    for (int i = 0; i < 48; ++i) {
      const std::size_t length = 4 + static_cast<std::size_t>(i) % 15;
      std::string digits;
      while (digits.size() < length)
        digits += i % 6 == 5 ? std::string(1, static_cast<char>('0' + rng() % 10))
                             : keys[rng() % keys.size()];
      digits.resize(length);
      // Written with a space or a dash now and then, and once in a row twice.
      if (i % 4 == 1) digits.insert(3, " ");
      if (i % 4 == 2) digits.insert(2, "-");
      numbers += digits + "\n" + (i == 7 ? digits + "\n" : "");
    }
    const std::string file = dir.write("numbers", numbers);
    for (const std::string n : {"1", "3", "10"}) {
      const e2e::Run pipeline =
          e2e::shell(e2e::program_word(BEST_BINARY) + "--phones -q " + q(file) + " | " +
                     e2e::program_word(DIGITWORD_BINARY) + q(dict) + " /dev/stdin | " +
                     e2e::program_word(BEST_BINARY) + "-n " + n + " | tr -d '\\r'");
      ASSERT_NE(pipeline.out, "") << name;
      const e2e::Run r = words(cache, "--whole -n " + n + " -d " + q(list), file);
      EXPECT_EQ(r.out, pipeline.out) << name << " -n " << n;
      EXPECT_EQ(r.status, 0) << name << " -n " << n << ": " << r.err;
    }
  }
}

// Numbers with billions of lines answer at once (a bound of 20 s, far above the milliseconds they
// take): 50 digits with --whole and a word list of e and ee, exactly, and with the German list,
// lines that write the number, best first; 18 digits without it, exactly.
TEST(WordsCommand, LongNumbersAnswerAtOnce) {
  e2e::ScratchDir dir;
  const std::string ready = dir.write("ready", "e\nee\n"), cache = dir.path("cache");
  const std::string zeros(50, '0');
  const auto timed = [&](const std::string& args) {
    return e2e::shell("XDG_CACHE_HOME=" + q(cache) + " timeout 20 " + words_word() + args +
                      " </dev/null");
  };
  std::string ee24, ee25;
  for (int i = 0; i < 25; ++i) (i < 24 ? ee24 : ee25) += " ee";
  ee25 = ee24 + ee25;
  e2e::Run r = timed("--whole -n 3 -d " + q(ready) + " " + zeros);
  EXPECT_EQ(r.out, zeros + ":" + ee25 + "\n" + zeros + ": e e" + ee24 + "\n" + zeros + ": e ee e" +
                       ee24.substr(3) + "\n");
  EXPECT_EQ(r.status, 0);
  // Without --whole, 18 zeros and eight words of the key 0 (8^18 lines for the whole number).
  const std::string eight = dir.write("eight", "e\nE\ne-\nE-\ne\"\nE\"\ne--\nE--\n");
  r = timed("-n 2 -d " + q(eight) + " " + zeros.substr(32));
  const std::string cut = zeros.substr(32) + ": " + zeros.substr(36) + " e e e ";
  EXPECT_EQ(r.out, cut + "e\n" + cut + "E\n");
  EXPECT_EQ(r.status, 0);
  const std::string list = "/usr/share/dict/ngerman";
  if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
  const std::string number = "98240102027404714206018670283345543758487908610547";
  r = timed("--whole -d " + q(list) + " " + number);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  int count = 0;
  std::pair<int, int> last{0, 0};
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.rfind(number + ": ", 0), 0u) << line;
    std::string spelled;
    std::pair<int, int> rank{0, 0};
    std::istringstream pieces(line.substr(number.size() + 2));
    for (std::string piece; pieces >> piece; ++rank.second) {
      if (piece.size() == 1 && piece[0] >= '0' && piece[0] <= '9') {
        ++rank.first;
        spelled += piece;
      }
      for (char c : piece)
        if (digit_of(c)) spelled += digit_of(c);
    }
    EXPECT_EQ(spelled, number) << line;
    EXPECT_LE(last, rank) << line;
    last = rank;
  }
  EXPECT_EQ(count, 5);
}

TEST(WordsCommand, TheCache) {
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", kList), cache = dir.path("cache");
  // The first run converts the list as digitword-dict does and keeps it.
  e2e::Run r = words(cache, "-n 1 -d " + q(list) + " 4824");
  EXPECT_EQ(r.out, "4824: fort\n");
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> files = cache_files(cache);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("list-", 0), 0u) << files[0];
  const e2e::Run dict = e2e::shell(e2e::program_word(DICT_BINARY) + "-q " + q(list));
  EXPECT_EQ(e2e::read_file(cache + "/digitword/" + files[0]), dict.out);
  // A cached dictionary cut short, changed or made noise is made again, whole.
  for (const std::string& bytes : {dict.out.substr(0, dict.out.size() / 2), std::string("Torf\n"),
                                   std::string("\0\x01\n\n", 4)}) {
    {
      std::ofstream f(cache + "/digitword/" + files[0], std::ios::binary | std::ios::trunc);
      f << bytes;
    }
    r = words(cache, "-d " + q(list) + " 4824");
    EXPECT_EQ(r.out, "4824: fort\n4824: Torf\n4824: Tor 4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(cache_files(cache), files);
    EXPECT_EQ(e2e::read_file(cache + "/digitword/" + files[0]), dict.out);
  }
  // A changed list is converted again, in the place of the old one; another list's stays.
  const std::string second = dir.write("second", "Torf\nTor\nx y\n");
  r = words(cache, "-d " + q(second) + " 4824");
  EXPECT_EQ(r.out, "4824: Torf\n4824: Tor 4\n");
  dir.write("list", "Tor\n" + kList + "Fort\n");
  r = words(cache, "-d " + q(list) + " 4824");
  EXPECT_EQ(r.out, "4824: fort\n4824: Torf\n4824: Tor 4\n");
  const std::vector<std::string> now = cache_files(cache);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].rfind("list-", 0), 0u) << now[0];
  EXPECT_NE(now[0], files[0]);
  EXPECT_EQ(now[1].rfind("second-", 0), 0u) << now[1];
  // A cache that cannot be written (its folder's place is a file) is no error.
  const std::string blocked = dir.write("blocked", "");
  r = words(blocked, "-n 1 -d " + q(list) + " 4824");
  EXPECT_EQ(r.out, "4824: fort\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Without XDG_CACHE_HOME the cache is under HOME (on Windows under %LOCALAPPDATA%).
  if (!korva::test::runs_windows_programs()) {
    r = e2e::shell("unset XDG_CACHE_HOME; HOME=" + q(dir.path("home")) + " " + words_word() +
                   "-n 1 -d " + q(list) + " 4824 </dev/null");
    EXPECT_EQ(r.out, "4824: fort\n");
    EXPECT_EQ(cache_files(dir.path("home") + "/.cache").size(), 1u);
  }
  // XDG_CACHE_HOME relative or empty is passed over, as the XDG rule says.
  if (!korva::test::runs_windows_programs()) {
    for (const std::string& xdg : {std::string("relative"), std::string()}) {
      const std::string home = dir.path("home-" + xdg);
      r = e2e::shell("cd " + q(dir.path()) + " && XDG_CACHE_HOME=" + q(xdg) + " HOME=" + q(home) +
                     " " + words_word() + "-n 1 -d " + q(list) + " 4824 </dev/null");
      EXPECT_EQ(r.out, "4824: fort\n");
      EXPECT_EQ(cache_files(home + "/.cache").size(), 1u) << xdg;
      EXPECT_FALSE(std::filesystem::exists(dir.path("relative"))) << xdg;
    }
  }
  // A ready dictionary is used as it stands and not cached.
  const std::string ready = dir.write("ready", "Torf\nTor\n");
  const std::string other = dir.path("other");
  r = words(other, "-d " + q(ready) + " 4824");
  EXPECT_EQ(r.out, "4824: Torf\n4824: Tor 4\n");
  EXPECT_TRUE(cache_files(other).empty());
}

// The cache knows a list by its bytes: a list changed in place to other words of the same size,
// with its old time of last change, is converted again.
TEST(WordsCommand, TheCacheKnowsAListByItsBytes) {
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", "Torf\nAn's\n"), cache = dir.path("cache");
  EXPECT_EQ(words(cache, "-d " + q(list) + " 4824").out, "4824: Torf\n");
  const auto then = std::filesystem::last_write_time(list);
  {
    std::fstream f(list, std::ios::binary | std::ios::in | std::ios::out);
    f << "fort";
  }
  std::filesystem::last_write_time(list, then);
  e2e::Run r = words(cache, "-d " + q(list) + " 4824");
  EXPECT_EQ(r.out, "4824: fort\n");
  EXPECT_EQ(cache_files(cache).size(), 1u);
  // Runs at once that make the same entry each end with it whole.
  const std::string second = dir.write("second", kList);
  r = e2e::shell("for i in 1 2 3 4 5 6; do XDG_CACHE_HOME=" + q(cache) + " " + words_word() +
                 "-n 1 -d " + q(second) + " 4824 </dev/null & done; wait");
  std::string six;
  for (int i = 0; i < 6; ++i) six += "4824: fort\n";
  EXPECT_EQ(r.out, six);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(cache_files(cache).size(), 2u);
}

// A word list that can be read only once (a pipe): read once, converted, not cached.
TEST(WordsCommand, AListFromAPipe) {
  if (korva::test::runs_windows_programs()) GTEST_SKIP() << "POSIX pipes and /dev/stdin";
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", kList), cache = dir.path("cache");
  for (const std::string& words_list : {kList, std::string("Torf\nTor\n")}) {
    dir.write("in", words_list);
    const e2e::Run r = e2e::shell("cat " + q(dir.path("in")) + " | XDG_CACHE_HOME=" + q(cache) +
                                  " " + words_word() + "-d /dev/stdin 4824");
    EXPECT_EQ(r.out, words_list == kList ? "4824: fort\n4824: Torf\n4824: Tor 4\n"
                                         : "4824: Torf\n4824: Tor 4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(cache_files(cache).empty());
  }
}

// A cache folder that another user owns is not used (nothing is read from it or written to
// it); one of the user's own that others may write loses those bits.
TEST(WordsCommand, ACacheFolderOfAnotherUser) {
  if (korva::test::runs_windows_programs()) GTEST_SKIP() << "POSIX owners and modes";
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", kList), cache = dir.path("cache");
  std::filesystem::create_directories(cache + "/digitword");
  ::chmod((cache + "/digitword").c_str(), 0777);
  e2e::Run r = words(cache, "-n 1 -d " + q(list) + " 4824");
  EXPECT_EQ(r.out, "4824: fort\n");
  struct stat st {};
  ASSERT_EQ(::stat((cache + "/digitword").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(cache_files(cache).size(), 1u);
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
  const std::string theirs = dir.path("theirs");
  std::filesystem::create_directories(theirs + "/digitword");
  ASSERT_EQ(::chown((theirs + "/digitword").c_str(), 65534, 65534), 0);
  r = words(theirs, "-n 1 -d " + q(list) + " 4824");
  EXPECT_EQ(r.out, "4824: fort\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(cache_files(theirs).empty());
}

TEST(WordsCommand, NoList) {
  e2e::ScratchDir dir;
  const std::string missing = dir.path("words");
  e2e::Run r =
      e2e::shell("DIGITWORD_WORD_LIST=" + q(missing) + " XDG_CACHE_HOME=" + q(dir.path("c")) + " " +
                 words_word() + "4824 </dev/null");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "digitword-words: no word list: " + missing +
                       " is missing; install one (for example the package wamerican, wbritish, "
                       "wngerman, wfrench, wspanish, witalian, wdutch or wswiss) or name a list "
                       "with -d FILE\n");
  EXPECT_EQ(r.status, 1);
  // A list named with -d that is not there, a folder, a list with no usable word.
  r = words(dir.path("c"), "-d " + q(missing) + " 4824");
  EXPECT_EQ(r.err, "digitword-words: " + missing + ": No such file or directory\n");
  EXPECT_EQ(r.status, 1);
  r = words(dir.path("c"), "-d " + q(dir.path()) + " 4824");
  EXPECT_EQ(r.err, "digitword-words: " + dir.path() + ": Is a directory\n");
  EXPECT_EQ(r.status, 1);
  const std::string useless = dir.write("useless", "NATO\n'\n123\n");
  r = words(dir.path("c"), "-d " + q(useless) + " 4824");
  EXPECT_EQ(r.err, "digitword-words: " + useless + ": no word in it can be written with digits\n");
  EXPECT_EQ(r.status, 1);
}

// Too little address space for digitword's machine: the runtime's message names this program.
TEST(WordsCommand, NoRoomForTheMachine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot apply to a sanitized build";
#endif
  if (korva::test::emulated()) GTEST_SKIP() << "the emulator's own address space counts too";
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", "Torf\n");
  const e2e::Run r =
      e2e::shell("ulimit -v 60000 && exec " + words_word() + "-d " + q(list) + " 4824 </dev/null");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "digitword-words: cannot reserve an address space of 64 MiB\n");
  EXPECT_EQ(r.status, 255);
}

TEST(WordsCommand, BadNumbers) {
  e2e::ScratchDir dir;
  const std::string list = dir.write("list", kList), cache = dir.path("cache");
  e2e::Run r = words(cache, "-n 1 -d " + q(list) + " 4824 '030 12a' '' ++49 '+49 (0)48 24' 51");
  EXPECT_EQ(r.out, "4824: fort\n49-48-24: 49 fort\n51: an\n");
  EXPECT_EQ(r.err,
            "digitword-words: 030 12a: 'a' cannot be part of a phone number\n"
            "digitword-words: : no digit\n"
            "digitword-words: ++49: a second '+' (one '+' stands before the country code)\n");
  EXPECT_EQ(r.status, 1);
  // From standard input: the line is named; a byte order mark starts the first line.
  const std::string numbers = dir.write("numbers",
                                        "\xEF\xBB\xBF"
                                        "4824\n12-x\n51\n");
  r = words(cache, "-n 1 -d " + q(list), numbers);
  EXPECT_EQ(r.out, "4824: fort\n51: an\n");
  EXPECT_EQ(r.err, "digitword-words: standard input:2: 'x' cannot be part of a phone number\n");
  EXPECT_EQ(r.status, 1);
  // A line longer than the read buffer (1 MiB) is no number; it is not held.
  const std::string long_line = dir.write("long", "4824\n" + std::string(3 << 20, '1') + "\n51\n");
  r = words(cache, "-n 1 -d " + q(list), long_line);
  EXPECT_EQ(r.out, "4824: fort\n51: an\n");
  EXPECT_EQ(r.err, "digitword-words: standard input:2: a line too long to be a phone number\n");
  EXPECT_EQ(r.status, 1);
  // The wrong file: ten bad lines are shown, the others counted.
  std::string lines = "4824\n", shown;
  for (int i = 1; i <= 12; ++i) lines += "Wort\n";
  for (int i = 2; i <= 11; ++i)
    shown += "digitword-words: standard input:" + std::to_string(i) +
             ": 'W' cannot be part of a phone number\n";
  r = words(cache, "-n 1 -d " + q(list), dir.write("wrong", lines + "51\n"));
  EXPECT_EQ(r.out, "4824: fort\n51: an\n");
  EXPECT_EQ(r.err, shown +
                       "digitword-words: 2 more numbers were no phone number (only the first 10 "
                       "are shown)\n");
  EXPECT_EQ(r.status, 1);
  // A UTF-16 text is refused with what to do.
  r = words(cache, "-d " + q(list),
            dir.write("utf16", std::string("\xFF\xFE"
                                           "4\0"
                                           "8\0",
                                           6)));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "digitword-words: standard input: the text is UTF-16 (it starts with a UTF-16 byte "
            "order mark); save it as UTF-8 (in PowerShell: Get-Content FILE | Set-Content "
            "-Encoding utf8 NEWFILE)\n");
  EXPECT_EQ(r.status, 1);
  // Standard input that is the file standard output appends to is refused, as cat refuses it.
  if (!korva::test::runs_windows_programs()) {
    const std::string self = dir.write("self", "4824\n");
    r = e2e::shell("XDG_CACHE_HOME=" + q(cache) + " " + words_word() + "-d " + q(list) + " <" +
                   q(self) + " >>" + q(self));
    EXPECT_EQ(r.err, "digitword-words: standard input: input file is output\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::read_file(self), "4824\n");
  }
  // A file of nothing but a byte order mark has no lines.
  r = words(cache, "-d " + q(list), dir.write("bom", "\xEF\xBB\xBF"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(WordsCommand, CommandLine) {
  e2e::ScratchDir dir;
  e2e::Run r = e2e::run(WORDS_BINARY, {"--version"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            std::string("digitword-words (digitword) ") + DIGITWORD_VERSION);
  EXPECT_EQ(r.status, 0);
  r = e2e::run(WORDS_BINARY, {"-h"});
  EXPECT_EQ(r.out.rfind("Usage: digitword-words [OPTION]... [NUMBER]...\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  -n, --lines=N          print the N best lines of each number "
                       "(default 5)\n"),
            std::string::npos);
  EXPECT_EQ(r.status, 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } bad[] = {
      {{"-n", "x"}, "--lines takes a number from 0 to 4294967295, not 'x'"},
      {{"--lines=-1"}, "--lines takes a number from 0 to 4294967295, not '-1'"},
      {{"-d", ""}, "--dictionary takes a file name, not ''"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-n"}, "option requires an argument -- 'n'"},
      {{"--whole=1"}, "option '--whole' doesn't allow an argument"},
      {{"--wh", "--nope"}, "unrecognized option '--nope'"},
  };
  for (const auto& c : bad) {
    r = e2e::run(WORDS_BINARY, c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "digitword-words: " + c.err +
                         "\nTry 'digitword-words --help' for more information.\n");
    EXPECT_EQ(r.status, 2);
  }
}

std::string complete(const std::string& words, const std::string& cwd) {
  const std::string command =
      "source " + q(std::string(COMPLETIONS_DIR) + "/digitword-words.bash") + "; COMP_WORDS=(" +
      words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _digitword_words" +
      "; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return e2e::run_command({"/bin/bash", "--norc", "-c", command}, cwd).out;
}

TEST(WordsCompletion, OptionsAndFiles) {
  e2e::ScratchDir dir;
  dir.write("list.txt", "");
  EXPECT_EQ(complete("digitword-words --di", dir.path()), "--dictionary\n");
  EXPECT_EQ(complete("digitword-words --w", dir.path()), "--whole\n");
  EXPECT_EQ(complete("digitword-words -d l", dir.path()), "list.txt\n");
  EXPECT_EQ(complete("digitword-words --dictionary=l", dir.path()), "list.txt\n");
  EXPECT_EQ(complete("digitword-words -n ''", dir.path()), "\n");
  EXPECT_EQ(complete("digitword-words l", dir.path()), "\n");  // numbers, not files
}

}  // namespace
