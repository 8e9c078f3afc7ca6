// The digit index (and PARTIAL's two forms over it) against the map it is built from, and the
// work of the search on lines that print nothing (counted, not timed).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/digit_index.h"
#include "app/digit_window.h"
#include "app/digitword.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/map.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

using korva::test::make;

// Every entry of the map, in its key order, with its key's text.
std::vector<std::pair<std::string, korva::MapEntry*>> every_entry(korva::Map& map) {
  std::vector<std::pair<std::string, korva::MapEntry*>> all;
  korva::InRegion<korva::MapIterator> walk;
  korva::map_walk_start(*walk, map, korva::Str());
  for (korva::map_next(*walk); walk->head.state != korva::kSequenceFinished; korva::map_next(*walk))
    all.push_back({korva::test::text(walk->entry->key), walk->entry.get()});
  return all;
}

// A word (lower-case letters) whose key is the given digits.
std::string word_of(const std::string& digits) {
  std::string word;
  for (char d : digits)
    word +=
        static_cast<char>('a' + (std::char_traits<char>::find(kLetterCodes, 26, d) - kLetterCodes));
  return word;
}

// The entries PARTIAL yields, called one at a time, with their key lengths.
std::vector<std::pair<korva::MapEntry*, std::uint32_t>> yielded(DigitIndex& index,
                                                                const std::string& digits) {
  korva::String r = korva::String::adopt(make(digits));
  PartialRecord p{};
  partial_start(p, index, r);
  std::vector<std::pair<korva::MapEntry*, std::uint32_t>> entries;
  for (partial(p); p.head.state != korva::kSequenceFinished; partial(p))
    entries.push_back({p.entry.get(), p.entry->key.length()});
  EXPECT_EQ(p.head.private_record, 0u);
  return entries;
}

// Random dictionaries, loaded with their index, against a plain filter of every key: the walk,
// PARTIAL's form that returns the list and PARTIAL called one entry at a time yield the same
// entries, at every position of every line. The index the loader builds along its sorted keys
// is the one built from the map's entries. The first key of every dictionary is exactly as long
// as the longest phone number, and every key of at most that length is looked up with a line
// that begins with it.
TEST(DigitIndex, YieldsTheEntriesOfAWalkOverEveryKeyAtEveryPosition) {
  std::mt19937 rng(12);
  korva::test::TempDir files;
  for (int round = 0; round < 60; ++round) {
    const int count = round < 50 ? 1 + static_cast<int>(rng() % 80) : 4000;
    const int digits = 1 + static_cast<int>(rng() % 4);
    std::vector<std::string> keys;
    std::string words;
    for (int i = 0; i < count; ++i) {
      std::string k;
      // Mostly short keys; now and then one about as long as a phone number's digits, or longer.
      const int len = i == 0            ? static_cast<int>(kPhoneLimit)
                      : rng() % 40 == 0 ? 48 + static_cast<int>(rng() % 8)
                                        : 1 + static_cast<int>(rng() % 7);
      for (int n = 0; n < len; ++n) k += static_cast<char>('0' + rng() % digits);
      keys.push_back(k);
      words += word_of(k) + "\n";
    }
    korva::InRegion<korva::Map> map;
    korva::InRegion<DigitIndex> index;
    korva::String path = korva::String::adopt(make(files.write("words", words)));
    load_dictionary(*map, path, nullptr, index.get());
    const auto all = every_entry(*map);
    // One node per distinct prefix of the keys of at most 50 digits (the root for the empty
    // one), but for the chains that lead to a single key: of those only the top one is kept, the
    // tail (its parent is the root or has two or more keys below it).
    std::map<std::string, int> below{{"", 0}};
    for (const auto& [key, entry] : all)
      if (key.size() <= kPhoneLimit)
        for (std::size_t n = 0; n <= key.size(); ++n) ++below[key.substr(0, n)];
    std::size_t nodes = 0;
    for (const auto& [prefix, keys_below] : below)
      if (prefix.empty() || keys_below >= 2 || prefix.size() == 1 ||
          below.at(prefix.substr(0, prefix.size() - 1)) >= 2)
        ++nodes;
    ASSERT_EQ(index->count, nodes) << "round " << round;
    {
      DigitIndex from_map;
      digit_index_build(from_map, *map);
      ASSERT_EQ(from_map.count, index->count) << "round " << round;
      EXPECT_EQ(std::memcmp(korva::host(from_map.nodes), korva::host(index->nodes),
                            index->count * sizeof(DigitNode)),
                0)
          << "round " << round;
      digit_index_clear(from_map);
    }
    DigitWindow window;
    if (index->count) {
      ASSERT_TRUE(digit_window_build(window, *index));
    }
    std::vector<std::string> lines;
    for (int q = 0; q < 20; ++q) {
      std::string line;
      for (int len = 1 + static_cast<int>(rng() % kPhoneLimit); len > 0; --len)
        line += static_cast<char>('0' + rng() % (digits + 1));
      lines.push_back(line);
    }
    for (std::size_t i = 0; i < keys.size() && i < 40; ++i) {
      if (keys[i].size() > kPhoneLimit) continue;
      std::string line = keys[i];
      while (line.size() < kPhoneLimit) line += static_cast<char>('0' + rng() % (digits + 1));
      lines.push_back(line);
    }
    for (const std::string& line : lines) {
      for (std::size_t p = 0; p < line.size(); ++p) {
        const std::string rest = line.substr(p);
        // Each match with its key's length.
        std::vector<std::pair<korva::MapEntry*, std::uint32_t>> expected, got, listed;
        for (const auto& [key, entry] : all)
          if (rest.compare(0, key.size(), key) == 0)
            expected.push_back({entry, static_cast<std::uint32_t>(key.size())});
        DigitCursor c{0, 0};
        const auto* d = reinterpret_cast<const std::uint8_t*>(rest.data());
        const auto n = static_cast<std::uint32_t>(rest.size());
        for (DigitMatch m = digit_index_next(*index, c, d, n); m.entry;
             m = digit_index_next(*index, c, d, n))
          got.push_back({m.entry.get(), m.length});
        ASSERT_EQ(got, expected) << "round " << round << " digits " << rest;
        DigitMatch out[kPhoneLimit];
        std::uint32_t steps = 0;
        const std::uint32_t k = partial_entries(*index, d, n, out, &steps);
        for (std::uint32_t i = 0; i < k; ++i) listed.push_back({out[i].entry.get(), out[i].length});
        ASSERT_EQ(listed, expected) << rest;
        ASSERT_LE(steps, n) << rest;
        ASSERT_EQ(yielded(*index, rest), expected) << rest;
        if (window.block) {
          // Through the window: the same lengths and steps, then the same entries.
          std::uint8_t padded[kPhoneLimit + kProbeDigits];
          std::memcpy(padded, d, n);
          std::memset(padded + n, kWindowEnd, kProbeDigits - 1);
          std::uint64_t lengths = 0;
          for (const auto& match : expected) lengths |= std::uint64_t(1) << match.second;
          ProbeCell cell;
          std::uint32_t number;
          const WindowProbe probe =
              digit_window_probe(*index, window.probes, padded, n, &number, &cell);
          ASSERT_EQ(probe.lengths, lengths) << "round " << round << " digits " << rest;
          ASSERT_EQ(probe.steps, c.depth) << "round " << round << " digits " << rest;
          std::vector<std::pair<korva::MapEntry*, std::uint32_t>> windowed;
          const std::uint32_t w = digit_window_entries(*index, window.entries, padded, n, number,
                                                       probe.lengths, cell, out)
                                      .count;
          for (std::uint32_t i = 0; i < w; ++i)
            windowed.push_back({out[i].entry.get(), out[i].length});
          ASSERT_EQ(windowed, expected) << "round " << round << " digits " << rest;
        }
      }
    }
    digit_window_clear(window);
    digit_index_clear(*index);
    ASSERT_EQ(index->count, 0u);
    ASSERT_EQ(index->nodes, 0u);
    korva::drain(*map);
  }
}

TEST(DigitIndex, EmptyMapHasNoNodesAndNoMatches) {
  korva::InRegion<korva::Map> map;
  DigitIndex index;
  digit_index_build(index, *map);
  EXPECT_EQ(index.count, 0u);
  DigitCursor c{0, 0};
  EXPECT_FALSE(digit_index_next(index, c, reinterpret_cast<const std::uint8_t*>("12"), 2).entry);
}

// Lines with no complete encoding but exponentially many partial ones (every run of the repeated
// digit splits into words in Fibonacci-many ways, and each dies at the final "22"): the search
// enters no level and the index is probed a few times per digit, at every length up to 50.
TEST(Search, DeadEndLinesTakeWorkLinearInTheirLength) {
  struct Case {
    std::string words;
    char repeated;
    std::uint64_t steps_per_digit;  // a walk's digits: at most the longest key
  };
  const Case cases[] = {{"j\njj\n", '1', 2}, {"e\nee\neee\neeee\n", '0', 4}};
  korva::test::TempDir files;
  for (const Case& c : cases) {
    const std::string words = files.write("words", c.words);
    for (std::uint32_t length = 6; length <= kPhoneLimit; length += 4) {
      const std::string line = std::string(length - 2, c.repeated) + "22";
      const std::string phones = files.write("phones", line + "\n");
      SearchCounts counts{};
      auto o = korva::test::run_captured([&] {
        korva::String code = korva::String::adopt(make(words));
        korva::String phone = korva::String::adopt(make(phones));
        digitword(code, phone, &counts);
      });
      ASSERT_FALSE(o.ended);
      ASSERT_EQ(o.out, "") << line;
      ASSERT_EQ(counts.lines, 1u) << line;
      ASSERT_EQ(counts.levels, 0u) << line;
      ASSERT_LE(counts.asks, length) << line;
      ASSERT_LE(counts.steps, c.steps_per_digit * length) << line;
    }
  }
}

// The run of one dictionary over some lines: its output and counts.
struct SearchRun {
  std::string out;
  SearchCounts counts;
};
SearchRun search_run(korva::test::TempDir& files, const std::string& words,
                     const std::string& phones) {
  const std::string code_path = files.write("words", words);
  const std::string phone_path = files.write("phones", phones);
  SearchRun r{};
  auto o = korva::test::run_captured([&] {
    korva::String code = korva::String::adopt(make(code_path));
    korva::String phone = korva::String::adopt(make(phone_path));
    digitword(code, phone, &r.counts);
  });
  EXPECT_FALSE(o.ended);
  r.out = o.out;
  return r;
}

std::string repeated_lines(const std::string& line, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += line + "\n";
  return all;
}

// The keys e, ee, ... (50 e): every run of zeros matches a key at each of its lengths, so a
// forward pass over a line of 48 zeros and "11" collects over a thousand matches before it
// learns that nothing completes. After the first such lines the dictionary's lines are planned
// backwards, and each further line costs a few steps per digit.
TEST(Search, ChainDeadEndsTakeWorkLinearInTheirLength) {
  std::string chain;
  for (int k = 1; k <= 50; ++k) chain += std::string(k, 'e') + "\n";
  const std::string line = std::string(48, '0') + "11";
  korva::test::TempDir files;
  const SearchRun one = search_run(files, chain, repeated_lines(line, 1));
  const SearchRun many = search_run(files, chain, repeated_lines(line, 21));
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(many.out, "");
  EXPECT_EQ(many.counts.lines, 21u);
  EXPECT_EQ(many.counts.levels, 0u);
  EXPECT_GT(one.counts.steps, 1000u);  // the forward pass of the first line
  EXPECT_LE(many.counts.steps - one.counts.steps, 20u * 2 * line.size());
}

// Planned backwards, a line prints what the forward plan prints, in the same order: lines of
// zeros and ones under keys 0..000000, 1 and 11, with and without dead ends before them that
// make the dictionary plan backwards.
TEST(Search, BackwardPlanPrintsWhatTheForwardPlanPrints) {
  const std::string words = "e\nee\neee\neeee\neeeee\neeeeee\nj\nJJ\n";
  const std::string printing =
      "0\n1\n2\n02\n20\n0000000\n0101-1\n10/0\n1100110\n0000000001\n1111111\n00000200\n"
      "22\n0000000011\n";
  const std::string dead_ends = repeated_lines(std::string(30, '0') + "22", 3);
  korva::test::TempDir files;
  const SearchRun forward = search_run(files, words, printing);
  const SearchRun after = search_run(files, words, dead_ends + printing);
  EXPECT_EQ(forward.counts.backwards, 0u);
  EXPECT_GT(after.counts.backwards, 0u);
  EXPECT_GT(forward.out.size(), 1000u);
  EXPECT_EQ(after.out, forward.out);
}

// A word so long that a text of fifty of them could pass the longest string makes the search
// the full one (it prunes nothing); a level behind a digit is entered there whether a word
// begins at it or not, and where none does it prints nothing, whatever an earlier line found at
// the same position: "5555" has "a" at its third digit, "522" none ("a", the digit 2, then no
// word).
TEST(Search, FullSearchEntersLevelsWithoutWordsAsEmpty) {
  const std::string words = "a\nFee\n" + std::string(1, 'a') + std::string(340000, '-') + "n\n";
  korva::test::TempDir files;
  const SearchRun run = search_run(files, words, "5555\n522\n");
  EXPECT_EQ(run.out, "5555: a a a a\r\n");
}

// Once a dictionary with a large index has planned enough lines, the plans go through the
// window of the index's first digits: the same lines print the same bytes as before it was
// built (and the window is built: its keys of up to four digits are one look-up, so the second
// pass over the same lines walks fewer steps).
TEST(Search, WindowedPlanPrintsWhatThePlainPlanPrints) {
  std::mt19937 rng(37);
  std::string words;
  for (int i = 0; i < 20000; ++i) {
    std::string key;
    for (int n = 3 + static_cast<int>(rng() % 7); n > 0; --n)
      key += static_cast<char>('0' + rng() % 10);
    words += word_of(key) + "\n";
  }
  std::string lines;
  for (int i = 0; i < 64; ++i) {
    for (int n = 5 + static_cast<int>(rng() % 12); n > 0; --n) {
      lines += static_cast<char>('0' + rng() % 10);
      if (rng() % 8 == 0) lines += rng() % 2 ? '/' : '-';
    }
    lines += "\n";
  }
  korva::test::TempDir files;
  const SearchRun once = search_run(files, words, lines);
  const SearchRun twice = search_run(files, words, lines + lines);
  EXPECT_GT(once.out.size(), 10000u) << once.out.size();
  EXPECT_EQ(twice.out, once.out + once.out);
  EXPECT_LT(twice.counts.steps - once.counts.steps, once.counts.steps);
}

}  // namespace
}  // namespace app
