// The digit index (and PARTIAL's list form over it) against the map it is built from, and the work of the search on lines that
// print nothing (counted, not timed).
#include <gtest/gtest.h>

#include <random>
#include <map>
#include <string>
#include <vector>

#include "app/digit_index.h"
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

TEST(DigitIndex, YieldsTheEntriesOfAWalkOverEveryKeyAtEveryPosition) {
  std::mt19937 rng(12);
  for (int round = 0; round < 60; ++round) {
    korva::InRegion<korva::Map> map;
    const int count = round < 50 ? 1 + static_cast<int>(rng() % 80) : 4000;
    const int digits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
      std::string k;
      // Mostly short keys; now and then one longer than any phone number's digits.
      const int len =
          rng() % 40 == 0 ? 51 + static_cast<int>(rng() % 5) : 1 + static_cast<int>(rng() % 7);
      for (int n = 0; n < len; ++n) k += static_cast<char>('0' + rng() % digits);
      korva::String key = korva::String::adopt(make(k));
      korva::pile(korva::put_at(*map, key)->value, key);
    }
    korva::InRegion<DigitIndex> index;
    digit_index_build(*index, *map);
    const auto all = every_entry(*map);
    // One node per distinct prefix of the keys of at most 50 digits (the root for the empty
    // one), but for the chains that lead to a single key: of those only the top one is kept, the
    // tail (its parent is the root or has two or more keys below it).
    std::map<std::string, int> below{{"", 0}};
    for (const auto& [key, entry] : all)
      if (key.size() <= kPhoneLimit)
        for (std::size_t n = 0; n <= key.size(); ++n) ++below[key.substr(0, n)];
    std::size_t nodes = 0;
    for (const auto& [prefix, keys] : below)
      if (prefix.empty() || keys >= 2 || prefix.size() == 1 ||
          below.at(prefix.substr(0, prefix.size() - 1)) >= 2)
        ++nodes;
    ASSERT_EQ(index->count, nodes) << "round " << round;
    for (int q = 0; q < 20; ++q) {
      std::string line;
      for (int len = 1 + static_cast<int>(rng() % kPhoneLimit); len > 0; --len)
        line += static_cast<char>('0' + rng() % (digits + 1));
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
        // PARTIAL's form that returns the list: the same entries.
        DigitMatch out[kPhoneLimit];
        std::uint32_t steps = 0;
        const std::uint32_t k = partial_entries(*index, d, n, out, &steps);
        for (std::uint32_t i = 0; i < k; ++i) listed.push_back({out[i].entry.get(), out[i].length});
        ASSERT_EQ(listed, expected) << rest;
        ASSERT_LE(steps, n) << rest;
      }
    }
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

}  // namespace
}  // namespace app
