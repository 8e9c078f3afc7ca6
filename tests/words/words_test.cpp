// digitword-words' search in process: the order over a table of candidates, the cuts of a
// number against digitword's own lines for the same digits, the dictionary check and conversion,
// and the cache's names.
#include "tools/words/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/digitword.h"
#include "app/engine.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"
#include "tools/best/best_lines.h"
#include "tools/words/dictionary.h"
#include "tools/words/whole.h"

namespace {

using words::Rank;

TEST(WordsOrder, RankOfACandidate) {
  const struct {
    const char *lead, *elements, *trail;
    bool usable;
    std::uint32_t covered, short_pieces, pieces, kept;
  } cases[] = {
      {"", "Narnia tier", "", true, 10, 0, 2, 0},
      {"0", "Narnia tier", "", true, 10, 0, 3, 1},
      {"05", "Narnia", "42", true, 6, 0, 3, 4},
      {"", "Efeu nun 4", "", true, 7, 1, 3, 0},
      {"", "Efeu 4 ja", "", false, 4, 2, 3, 0},  // two short pieces
      {"", "Fan Hut", "", false, 6, 0, 2, 0},    // no word of 4 letters
      {"", "e j b i b j Hd Fan 4", "", false, 3, 8, 9, 0},
      {"", "Fu\"r E-Mail", "", true, 8, 0, 2, 0},  // '"' and '-' are no letters
      {"12", "ab", "", false, 0, 1, 2, 2},
  };
  for (const auto& c : cases) {
    const Rank r = words::rank_of(c.lead, c.elements, c.trail, 7);
    EXPECT_EQ(r.usable, c.usable) << c.elements;
    EXPECT_EQ(r.covered, c.covered) << c.elements;
    EXPECT_EQ(r.short_pieces, c.short_pieces) << c.elements;
    EXPECT_EQ(r.pieces, c.pieces) << c.elements;
    EXPECT_EQ(r.kept, c.kept) << c.elements;
    EXPECT_EQ(r.seq, 7u);
  }
}

TEST(WordsOrder, ATableOfCandidatesInTheirRanks) {
  struct Candidate {
    const char *lead, *elements, *trail;
    int rank;  // the expected place, 1 the best
  };
  // In the search's order (their seq), which is the last rule.
  const Candidate table[] = {
      {"", "e j b i b j Hd Fan 4", "", 12},  // not usable, 3 digits in long words
      {"", "Fan Hut", "", 11},               // not usable, 6 digits in long words
      {"", "Efeu nun 4", "", 9},             // usable, 7 digits, one short piece
      {"", "Narnia tier", "", 1},            // usable, 10 digits, 2 pieces
      {"", "Rock Rebe", "5", 4},             // 8 digits, 3 pieces, 1 kept
      {"", "Rock Rebe e", "", 8},            // usable, 8 digits, but a short piece
      {"0", "Narnia tier", "", 2},           // as the best, a piece more
      {"0", "Rock Rebe", "", 5},             // the same rank as the one above: later
      {"1", "Rock Rebe", "", 6},             // and again
      {"", "Rock Rebe", "", 3},              // 8 digits, 2 pieces
      {"12", "Rock Rebe", "", 7},            // 2 kept
      {"05", "Narnia", "42", 10},            // usable, only 6 digits
  };
  std::vector<Rank> ranks;
  std::uint64_t seq = 0;
  for (const Candidate& c : table)
    ranks.push_back(words::rank_of(c.lead, c.elements, c.trail, seq++));
  std::vector<std::size_t> order(ranks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return words::better(ranks[a], ranks[b]); });
  for (std::size_t place = 0; place < order.size(); ++place)
    EXPECT_EQ(table[order[place]].rank, static_cast<int>(place) + 1)
        << table[order[place]].elements;
}

// A dictionary of a few words: an 51, da 35, Je 10, jemand 105513, mir and Mix 562, Odd 833,
// Tor 482, fort and Torf 4824.
const char kWords[] = "an\nda\nfort\nJe\njemand\nmir\nMix\nOdd\nTor\nTorf\n";

struct Loaded {
  korva::test::TempDir dir;
  std::string path = dir.write("words", kWords);
  app::Engine engine;
  Loaded() {
    std::string why;
    EXPECT_TRUE(engine.load(path, why)) << why;
  }
};

std::vector<std::string> find(Loaded& d, const std::string& number, std::uint64_t lines,
                              std::uint32_t trailing = words::kMaxTrailing,
                              words::Finder::Result expected = words::Finder::Result::kLines) {
  words::Finder finder(d.engine, {lines, false, trailing});
  std::vector<std::string> out;
  std::string why;
  EXPECT_EQ(finder.find(number, out, why), expected) << number << ": " << why;
  return out;
}

TEST(WordsFinder, TheBestCutsOfANumber) {
  Loaded d;
  // 482451: whole "fort an", "Torf an", "Tor 4 an"; "4824" and a trailing block "51".
  EXPECT_EQ(find(d, "4824 51", 10), (std::vector<std::string>{
                                        "4824-51: fort 51",
                                        "4824-51: Torf 51",
                                        "4824-51: fort an",
                                        "4824-51: Torf an",
                                        "4824-51: Tor 4 an",
                                    }));
  EXPECT_EQ(find(d, "4824 51", 2),
            (std::vector<std::string>{"4824-51: fort 51", "4824-51: Torf 51"}));
  // Without trailing blocks only the whole number and leading blocks are cut.
  EXPECT_EQ(find(d, "4824 51", 10, 0), (std::vector<std::string>{
                                           "4824-51: fort an",
                                           "4824-51: Torf an",
                                           "4824-51: Tor 4 an",
                                       }));
  // 0304824: nothing for the whole number; "030" kept; "03 0 Torf" is "030 Torf".
  EXPECT_EQ(find(d, "(030) 48 24", 10), (std::vector<std::string>{
                                            "030-48-24: 030 fort",
                                            "030-48-24: 030 Torf",
                                            "030-48-24: 030 Tor 4",
                                        }));
  // At most 18 digits are worded: a longer number keeps its first digits as a block.
  // (The whole number's "fort fort fort fort fort" is no candidate.)
  EXPECT_EQ(find(d, "4824 4824 4824 4824 4824", 3),
            (std::vector<std::string>{
                "4824-4824-4824-4824-4824: 4824 fort fort fort fort",
                "4824-4824-4824-4824-4824: 4824 fort fort fort Torf",
                "4824-4824-4824-4824-4824: 4824 fort fort Torf fort",
            }));
  // A number of fewer digits than a cut words is only worded whole.
  EXPECT_EQ(find(d, "51", 10), (std::vector<std::string>{"51: an"}));
  EXPECT_EQ(find(d, "5", 10), (std::vector<std::string>{"5: 5"}));
  find(d, "99999", 10, words::kMaxTrailing, words::Finder::Result::kNoWords);
  find(d, "  ", 10, words::kMaxTrailing, words::Finder::Result::kBlank);
  EXPECT_EQ(find(d, "4824 51", 0), std::vector<std::string>{});
}

TEST(WordsFinder, ABadNumberSaysWhy) {
  Loaded d;
  words::Finder finder(d.engine, {3, false, words::kMaxTrailing});
  std::vector<std::string> out;
  std::string why;
  EXPECT_EQ(finder.find("030 12a", out, why), words::Finder::Result::kBad);
  EXPECT_EQ(why, "'a' cannot be part of a phone number");
  EXPECT_EQ(finder.find("++49 30", out, why), words::Finder::Result::kBad);
  EXPECT_EQ(why, "a second '+' (one '+' stands before the country code)");
  EXPECT_EQ(finder.find("1234567890123456789012345678901234567890123456789012", out, why),
            words::Finder::Result::kBad);
  EXPECT_EQ(why, "more than 50 digits");
  // The finder goes on after a bad number.
  EXPECT_EQ(finder.find("4824", out, why), words::Finder::Result::kLines);
  EXPECT_EQ(out.front(), "4824: fort");
}

// digitword's own lines for each digit string, from a run of DIGITWORD over a phone file.
std::map<std::string, std::vector<std::string>> digitword_lines(
    const std::string& dictionary, const std::vector<std::string>& digit_strings) {
  korva::test::TempDir dir;
  std::string phones;
  for (const std::string& s : digit_strings) phones += s + "\n";
  const std::string phone_path = dir.write("phones", phones);
  const korva::test::Outcome o = korva::test::run_captured([&] {
    korva::String code = korva::String::adopt(korva::test::make(dictionary));
    korva::String phone = korva::String::adopt(korva::test::make(phone_path));
    app::digitword(code, phone);
  });
  EXPECT_FALSE(o.ended);
  std::map<std::string, std::vector<std::string>> lines;
  std::string_view rest = o.out;
  for (std::size_t end = rest.find("\r\n"); end != std::string_view::npos;
       end = rest.find("\r\n")) {
    const std::string_view line = rest.substr(0, end);
    const std::size_t colon = line.find(": ");
    lines[std::string(line.substr(0, colon))].emplace_back(line.substr(colon + 2));
    rest.remove_prefix(end + 2);
  }
  return lines;
}

// Every line the finder gives is a cut of the number whose worded part is one of digitword's
// lines for those digits, and every such cut is given once (a lone digit that a block would
// take aside), whatever the order.
TEST(WordsFinder, TheCutsAreDigitwordsOwnLines) {
  Loaded d;
  for (const std::string digits : {"482451", "0304824", "10551351", "3548248335"}) {
    std::vector<std::string> cuts;
    for (std::size_t lead = 0; lead < digits.size(); ++lead)
      for (std::size_t trail = 0; lead + trail < digits.size(); ++trail)
        cuts.push_back(digits.substr(lead, digits.size() - lead - trail));
    std::map<std::string, std::vector<std::string>> own = digitword_lines(d.path, cuts);
    std::vector<std::string> expected;
    const std::size_t n = digits.size();
    for (std::size_t lead = 0; lead == 0 || lead + words::kMinWorded <= n; ++lead) {
      for (std::size_t trail = 0; trail <= words::kMaxTrailing; ++trail) {
        if (trail > 0 && lead + trail + words::kMinWorded > n) break;
        const std::string worded = digits.substr(lead, n - lead - trail);
        const bool longer = worded.size() > words::kMinWorded;
        for (const std::string& e : own[worded]) {
          const bool digit_first = e.size() == 1 || e[1] == ' ';
          const bool digit_last = e.size() == 1 || e[e.size() - 2] == ' ';
          if (std::isdigit(static_cast<unsigned char>(e[0])) && digit_first && (lead > 0 || longer))
            continue;
          if (std::isdigit(static_cast<unsigned char>(e.back())) && digit_last &&
              (trail > 0 || longer))
            continue;
          std::string line = digits + ": ";
          if (lead > 0) line += digits.substr(0, lead) + " ";
          line += e;
          if (trail > 0) line += " " + digits.substr(n - trail);
          expected.push_back(line);
        }
      }
      if (n < words::kMinWorded) break;
    }
    std::vector<std::string> got = find(d, digits, 100000);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << digits;
    EXPECT_FALSE(got.empty()) << digits;
  }
}

// Every candidate of a number in the search's order (leading block, trailing block, digitword's
// own order of the worded digits' lines), ranked by the order: the `n` best, best first.
std::vector<std::string> every_candidate_best(const std::string& dictionary,
                                              const std::string& digits, std::uint64_t n) {
  const std::size_t size = digits.size();
  struct Cut {
    std::size_t lead, trail;
  };
  std::vector<Cut> cuts;
  std::vector<std::string> worded;
  for (std::size_t lead = 0; lead == 0 || lead + words::kMinWorded <= size; ++lead) {
    for (std::size_t trail = 0; trail <= words::kMaxTrailing; ++trail) {
      if (trail > 0 && lead + trail + words::kMinWorded > size) break;
      if (size - lead - trail > words::kMaxWorded) continue;
      cuts.push_back({lead, trail});
      const std::string w = digits.substr(lead, size - lead - trail);
      if (std::find(worded.begin(), worded.end(), w) == worded.end()) worded.push_back(w);
    }
    if (size < words::kMinWorded) break;
  }
  std::map<std::string, std::vector<std::string>> own = digitword_lines(dictionary, worded);
  struct Candidate {
    Rank rank;
    std::string line;
  };
  std::vector<Candidate> all;
  for (const Cut& c : cuts) {
    const std::string w = digits.substr(c.lead, size - c.lead - c.trail);
    const std::string lead = digits.substr(0, c.lead), trail = digits.substr(size - c.trail);
    const bool longer = w.size() > words::kMinWorded;
    for (const std::string& e : own[w]) {
      const bool digit_first =
          std::isdigit(static_cast<unsigned char>(e[0])) && (e.size() == 1 || e[1] == ' ');
      const bool digit_last = std::isdigit(static_cast<unsigned char>(e.back())) &&
                              (e.size() == 1 || e[e.size() - 2] == ' ');
      if ((digit_first && (c.lead > 0 || longer)) || (digit_last && (c.trail > 0 || longer)))
        continue;
      std::string line =
          digits + ": " + (lead.empty() ? "" : lead + " ") + e + (trail.empty() ? "" : " " + trail);
      all.push_back({words::rank_of(lead, e, trail, all.size()), line});
    }
  }
  std::sort(all.begin(), all.end(),
            [](const Candidate& a, const Candidate& b) { return words::better(a.rank, b.rank); });
  std::vector<std::string> best;
  for (std::size_t i = 0; i < all.size() && i < n; ++i) best.push_back(all[i].line);
  return best;
}

// Short and long words over few digits (many candidates, ties, lone digits, lines that die),
// numbers of 1 to 24 digits: the finder's N best are those of every candidate.
TEST(WordsFinder, TheBestOfEveryCandidate) {
  korva::test::TempDir dir;
  const std::string path = dir.write(
      "words",
      "e\nE\nee\nj\nn\nje\nan\nam\nma\na\nnee\nMae\nan\nJena\nmaj\nNeon\nda\nd\nfort\nTorf\nTor\n"
      "jemand\nmir\nMix\nOdd\nStand\nAmme\nMann\n");
  app::Engine engine;
  std::string why;
  ASSERT_TRUE(engine.load(path, why)) << why;
  const char* const numbers[] = {
      "5",
      "51",
      "2",
      "4824",
      "48245",
      "0304824",
      "2105510",
      "5102",
      "105125510",
      "51051051051",
      "1005500515",
      "0000000",
      "2222",
      "35155100351",
      "48245100355",
      "3100510025",
      "110055110055",
      "482448244824",
      "105513482455",
      "833562105513",
      "482451051058335621",
      "4824510510583356210",
      "482451051058335621055134",
  };
  for (const char* number : numbers) {
    for (const std::uint64_t n : {1, 2, 5, 100000}) {
      words::Finder finder(engine, {n, false, words::kMaxTrailing});
      std::vector<std::string> got;
      const std::vector<std::string> expected = every_candidate_best(path, number, n);
      const words::Finder::Result r = finder.find(number, got, why);
      EXPECT_EQ(r,
                expected.empty() ? words::Finder::Result::kNoWords : words::Finder::Result::kLines)
          << number << ": " << why;
      EXPECT_EQ(got, expected) << number << " -n " << n;
    }
  }
}

// The same with Debian's German and American lists as the command makes them dictionaries, for
// seeded numbers made of the digits of their own words (the numbers with the most candidates).
TEST(WordsFinder, TheBestOfEveryCandidateWithRealLists) {
  for (const std::string name : {"ngerman", "american-english"}) {
    std::ifstream list("/usr/share/dict/" + name, std::ios::binary);
    if (!list) GTEST_SKIP() << "/usr/share/dict/" << name << " is not installed";
    std::ostringstream bytes;
    bytes << list.rdbuf();
    words::Conversion conversion;
    conversion.feed(bytes.str());
    const std::string text = conversion.finish();
    korva::test::TempDir dir;
    const std::string path = dir.write("dict", text);
    app::Engine engine;
    std::string why;
    ASSERT_TRUE(engine.load(path, why)) << why;
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string w; std::getline(lines, w);) {
      std::string key;
      for (char c : w) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower >= 'a' && lower <= 'z') key += "57630499617851881234762239"[lower - 'a'];
      }
      keys.push_back(key);
    }
    std::mt19937 rng(37);
    for (int i = 0; i < 10; ++i) {
      std::string number;
      while (number.size() < 6 + static_cast<std::size_t>(i) % 10)
        number += keys[rng() % keys.size()];
      number.resize(6 + static_cast<std::size_t>(i) % 10);
      for (const std::uint64_t n : {1, 5}) {
        words::Finder finder(engine, {n, false, words::kMaxTrailing});
        std::vector<std::string> got;
        finder.find(number, got, why);
        EXPECT_EQ(got, every_candidate_best(path, number, n))
            << name << " " << number << " -n " << n;
      }
    }
  }
}

// Eight words of the key 0 give 18 zeros 8^18 lines of their own: the best candidates come at
// once. Every piece is short, so fewest short pieces (four, the fewest words) and then fewest
// pieces win: the longest leading block, then digitword's order.
TEST(WordsFinder, EighteenDigitsOfManyWays) {
  korva::test::TempDir dir;
  app::Engine engine;
  std::string why;
  ASSERT_TRUE(engine.load(dir.write("words", "e\nE\ne-\nE-\ne\"\nE\"\ne--\nE--\n"), why)) << why;
  words::Finder finder(engine, {3, false, words::kMaxTrailing});
  const std::string zeros(18, '0'), head = zeros + ": " + std::string(14, '0') + " e e e ";
  std::vector<std::string> got;
  ASSERT_EQ(finder.find(zeros, got, why), words::Finder::Result::kLines) << why;
  EXPECT_EQ(got, (std::vector<std::string>{head + "e", head + "E", head + "e-"}));
}

// The whole-number lines, as a plain reference: every line the engine prints for the number,
// the `n` best by (lone digits, elements, their order) kept, in the engine's order.
std::vector<std::string> every_line_best(app::Engine& engine, const std::string& phone,
                                         std::uint64_t n, bool& any) {
  std::vector<std::string> all;
  std::string why;
  EXPECT_TRUE(engine.word(
      phone,
      [](void* c, std::string_view line) {
        static_cast<std::vector<std::string>*>(c)->emplace_back(line);
      },
      &all, why))
      << phone << ": " << why;
  any = !all.empty();
  struct Ranked {
    std::uint32_t digits, elements;
    std::size_t place;
  };
  std::vector<Ranked> ranked;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Ranked r{0, 0, i};
    std::string_view number;
    EXPECT_TRUE(best::BestFilter::rank(all[i], number, r.digits, r.elements)) << all[i];
    ranked.push_back(r);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return a.digits != b.digits ? a.digits < b.digits : a.elements < b.elements;
  });
  if (ranked.size() > n) ranked.resize(n);
  std::sort(ranked.begin(), ranked.end(),
            [](const Ranked& a, const Ranked& b) { return a.place < b.place; });
  std::vector<std::string> kept;
  for (const Ranked& r : ranked) kept.push_back(all[r.place]);
  return kept;
}

// Short words over few digits (many ways to write a number, ties in rank, a word given twice),
// digits no word begins with (lone digits, lines that die): the best lines are those of every
// line, in the engine's order, for every N.
TEST(WordsWhole, TheBestOfEveryLine) {
  korva::test::TempDir dir;
  const std::string path =
      dir.write("words",
                "e\nE\nee\nj\nn\nje\nan\nam\nma\na\nnee\nMae\nan\nJena\nmaj\nNeon\nda\nd\n");
  app::Engine engine;
  std::string why;
  ASSERT_TRUE(engine.load(path, why)) << why;
  words::WholeLines whole(engine);
  const char* const numbers[] = {
      "5",          "2",         "22",          "51",          "0",
      "3535",       "1051",      "5-1-0",       "10/55",       "2105510",
      "5102",       "25120",     "2210",        "105125510",   "51051051051",
      "1005500515", "0000000",   "27",          "5055105",     "110055110055",
      "2555",       "501-2-501", "35155100351", "51005510051", "3100510025",
  };
  for (const char* number : numbers) {
    for (const std::uint64_t n : {0, 1, 2, 3, 7, 1000000}) {
      bool any_expected = false, any = true;
      const std::vector<std::string> expected = every_line_best(engine, number, n, any_expected);
      std::vector<std::string> got;
      ASSERT_TRUE(whole.find(number, n, got, any, why)) << number << ": " << why;
      EXPECT_EQ(got, expected) << number << " -n " << n;
      EXPECT_EQ(any, any_expected) << number << " -n " << n;
    }
  }
  // A line the engine refuses: the engine's report.
  std::string engine_why;
  EXPECT_FALSE(engine.word(
      "12a", [](void*, std::string_view) {}, nullptr, engine_why));
  std::vector<std::string> got;
  bool any = true;
  EXPECT_FALSE(whole.find("12a", 3, got, any, why));
  EXPECT_EQ(why, engine_why);
  EXPECT_NE(why.find("Invalid phone number."), std::string::npos) << why;
  EXPECT_EQ(got, std::vector<std::string>{});
}

std::string repeat(const std::string& piece, std::size_t times, const std::string& between) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += (i ? between : "") + piece;
  return s;
}

// Fifty zeros and the words e and ee have some 2 * 10^10 lines: the best come at once. The
// best has 25 elements; of the lines with 26 (two e, 24 ee), digitword prints first those whose
// e come first.
TEST(WordsWhole, FiftyDigitsOfBillionsOfLines) {
  korva::test::TempDir dir;
  app::Engine engine;
  std::string why;
  ASSERT_TRUE(engine.load(dir.write("words", "e\nee\n"), why)) << why;
  words::WholeLines whole(engine);
  const std::string zeros(50, '0'), head = zeros + ": ";
  std::vector<std::string> got;
  bool any = false;
  ASSERT_TRUE(whole.find(zeros, 3, got, any, why)) << why;
  EXPECT_TRUE(any);
  EXPECT_EQ(got, (std::vector<std::string>{
                     head + "e e " + repeat("ee", 24, " "),
                     head + "e ee e " + repeat("ee", 23, " "),
                     head + repeat("ee", 25, " "),
                 }));
  // A digit no word begins with first: it stands, then 49 zeros of 24 ee and one e.
  const std::string two = "2" + std::string(49, '0');
  ASSERT_TRUE(whole.find(two, 2, got, any, why)) << why;
  EXPECT_EQ(got, (std::vector<std::string>{two + ": 2 e " + repeat("ee", 24, " "),
                                           two + ": 2 ee e " + repeat("ee", 23, " ")}));
  // ... and last: the line dies after a digit that follows a digit.
  ASSERT_TRUE(whole.find(zeros.substr(2) + "22", 5, got, any, why)) << why;
  EXPECT_FALSE(any);
  EXPECT_EQ(got, std::vector<std::string>{});
}

TEST(WordsDictionary, WhatDigitwordLoadsAsItStands) {
  const struct {
    const char* bytes;
    bool ready;
  } cases[] = {
      {"an\nda\n", true},
      {"an\r\nda", true},
      {"an\rda\n\r", true},       // CR and LF CR end lines as digitword ends them
      {"Fu\"r\nE-Mail\n", true},  // '"' and '-' after the first letter
      {"", false},                // no word
      {"\n", false},              // an empty line
      {"an\n\nda\n", false},
      {"A's\n", false},  // an apostrophe
      {"-an\n", false},  // no letter first
      {"\xEF\xBB\xBF"
       "an\n",
       false},                   // a byte order mark
      {"an \n", false},          // a blank
      {"gr\xC3\xBCn\n", false},  // an umlaut as it stands
  };
  for (const auto& c : cases) {
    words::ReadyCheck check;
    const std::string_view bytes = c.bytes;
    // In pieces of one byte, so that every line end is cut.
    for (char b : bytes) check.feed(std::string_view(&b, 1));
    EXPECT_EQ(check.ready(), c.ready) << c.bytes;
  }
  std::string many;
  for (std::size_t i = 0; i < dictionary_format::kMaxWords; ++i) many += "a\n";
  words::ReadyCheck limit;
  limit.feed(many);
  EXPECT_TRUE(limit.ready());
  limit.feed("a\n");
  EXPECT_FALSE(limit.ready());
}

TEST(WordsDictionary, TheConverterDefaultChoice) {
  words::Conversion c;
  // Umlauts and accents converted, the abbreviation and the apostrophe dropped, the second
  // word of a two-digit key dropped, input order kept.
  c.feed("gr\xC3\xBCn\nNATO\nA's\nan\ncaf");
  c.feed("\xC3\xA9\naq\nHaus\n");
  EXPECT_EQ(c.finish(), "gru\"n\nan\ncafe\nHaus\n");
  words::Conversion none;
  none.feed("NATO\n'\n");
  EXPECT_EQ(none.finish(), "");
}

TEST(WordsDictionary, TheCacheNameChangesWithTheList) {
  const std::string prefix = words::cache_prefix("/usr/share/dict/ngerman");
  EXPECT_EQ(prefix.rfind("ngerman-", 0), 0u) << prefix;
  EXPECT_EQ(prefix.size(), std::string("ngerman-").size() + 16 + 1) << prefix;
  EXPECT_EQ(prefix.back(), '-');
  const std::string key = words::cache_key("/usr/share/dict/ngerman", "0123456789abcdef");
  EXPECT_EQ(key.rfind(prefix, 0), 0u) << key;
  EXPECT_EQ(key.size(), prefix.size() + 16 + 1) << key;
  EXPECT_EQ(key.back(), '-');
  EXPECT_EQ(words::cache_key("/usr/share/dict/ngerman", "0123456789abcdef"), key);
  // Another version of the list: another key with the same prefix.
  const std::string other = words::cache_key("/usr/share/dict/ngerman", "0123456789abcdee");
  EXPECT_NE(other, key);
  EXPECT_EQ(other.rfind(prefix, 0), 0u) << other;
  // The entry: the key, the dictionary's own digest, ".dict".
  const std::string entry = words::cache_entry(key, "an\nTorf\n");
  EXPECT_EQ(entry.rfind(key, 0), 0u) << entry;
  EXPECT_EQ(entry.size(), key.size() + 16 + 5) << entry;
  EXPECT_EQ(entry.substr(entry.size() - 5), ".dict");
  EXPECT_NE(words::cache_entry(key, "an\nTorf"), entry);  // cut short
  // Another list of the same name: another prefix.
  EXPECT_NE(words::cache_prefix("/tmp/ngerman"), prefix);
  EXPECT_EQ(words::cache_prefix("/tmp/ngerman").rfind("ngerman-", 0), 0u);
  EXPECT_EQ(words::cache_prefix("/x/my list\xC3\xA4").rfind("my_list__-", 0), 0u);
  EXPECT_EQ(words::cache_prefix("/x/").rfind("list-", 0), 0u);
}

// The digest is that of the bytes whatever their pieces, and tells apart lists that differ in
// one byte, or in two bytes swapped (the same size, the same letters).
TEST(WordsDictionary, TheDigestOfAList) {
  const auto digest = [](const std::string& bytes, std::size_t piece) {
    words::Digest d;
    for (std::size_t at = 0; at < bytes.size(); at += piece) d.feed(bytes.substr(at, piece));
    return d.text();
  };
  const std::string list = "Torf\nfort\nan\nda\nJemand\nMix\n";
  const std::string whole = digest(list, list.size());
  EXPECT_EQ(whole.size(), 16u);
  for (std::size_t piece : {1, 3, 7, 8, 9}) EXPECT_EQ(digest(list, piece), whole) << piece;
  std::string one = list, swapped = list;
  one[3] = 'g';
  std::swap(swapped[0], swapped[5]);
  const std::string longer = list + std::string(1, '\0');
  std::set<std::string> all = {whole, digest(one, 5), digest(swapped, 5), digest(longer, 5),
                               digest("", 1)};
  EXPECT_EQ(all.size(), 5u);
}

}  // namespace
