// PARTIAL and LOAD.DICTIONARY in process: the entries PARTIAL yields, the fault of a call after
// the end, and what the loader files. (PARTIAL against a plain filter of every key of random
// dictionaries: digit_index_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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
using korva::test::text;

// A map of the given keys, each with one word, and its digit index.
class KeyMap {
 public:
  explicit KeyMap(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      korva::String key = korva::String::adopt(make(k));
      korva::pile(korva::put_at(*map_, key)->value, key);
    }
    digit_index_build(*index_, *map_);
  }
  ~KeyMap() {
    digit_index_clear(*index_);
    korva::drain(*map_);
  }
  DigitIndex& index() { return *index_; }

 private:
  korva::InRegion<korva::Map> map_;
  korva::InRegion<DigitIndex> index_;
};

std::vector<std::string> yielded(DigitIndex& index, const std::string& remaining) {
  korva::String r = korva::String::adopt(make(remaining));
  PartialRecord p{};
  partial_start(p, index, r);
  std::vector<std::string> keys;
  for (;;) {
    partial(p);
    if (p.head.state == korva::kSequenceFinished) break;
    EXPECT_EQ(p.head.state, 2);
    keys.push_back(text(p.entry->key));
  }
  EXPECT_EQ(p.head.private_record, 0u);
  return keys;
}

TEST(Partial, YieldsTheKeysThatArePrefixesInKeyOrder) {
  struct Case {
    std::vector<std::string> keys;
    std::string remaining;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"51", "55", "400", "830", "38", "35"}, "5138", {"51"}},
      {{"51", "55", "400", "830", "38", "35"}, "38", {"38"}},
      {{"51", "55", "400", "830", "38", "35"}, "30", {}},
      // Keys between the matches that are neither prefixes nor after the digits.
      {{"5", "50", "5001", "51", "510", "5111", "513", "5138", "51389", "52"},
       "5138",
       {"5", "51", "513", "5138"}},
      // Every key is longer than the digits.
      {{"123", "1234"}, "12", {}},
      {{"1", "12", "123", "2"}, "1", {"1"}},
  };
  for (const Case& c : cases) {
    KeyMap m(c.keys);
    EXPECT_EQ(yielded(m.index(), c.remaining), c.expected) << c.remaining;
  }
}

TEST(Partial, CallAfterTheEndIsAFault) {
  KeyMap m({"51"});
  auto o = korva::test::run_captured([&] {
    korva::String r = korva::String::adopt(make("38"));
    PartialRecord p{};
    partial_start(p, m.index(), r);
    partial(p);
    partial(p);
  });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nFAULT: A sequence was called too many times.\r\n"
            "( Partial @ 28)  Terminating after a program fault exception occured.\r\n");
}

TEST(LoadDictionary, FilesWordsUnderTheirKeysInFileOrder) {
  korva::test::TempDir dir;
  const std::string path = dir.write("words", "Fee\nan\nfee\nBo\"o-te\nFEE\n");
  korva::InRegion<korva::Map> map;
  korva::String p = korva::String::adopt(make(path));
  EXPECT_EQ(load_dictionary(*map, p), 2);  // the shortest key's length
  EXPECT_EQ(map->count, 3u);
  auto words = [&](const std::string& key) {
    korva::String k = korva::String::adopt(make(key));
    korva::FindResult f = korva::find_at(*map, k);
    std::vector<std::string> out;
    if (!f.found) return out;
    korva::HeapIterator it{};
    korva::heap_walk_start(it, f.entry->value);
    for (korva::heap_next(it); it.head.state != korva::kSequenceFinished; korva::heap_next(it))
      out.push_back(text(*it.item.get()));
    return out;
  };
  EXPECT_EQ(words("400"), (std::vector<std::string>{"Fee", "fee", "FEE"}));
  EXPECT_EQ(words("51"), (std::vector<std::string>{"an"}));
  EXPECT_EQ(words("78840"), (std::vector<std::string>{"Bo\"o-te"}));
  korva::drain(*map);
}

// The loader's order: every key once, in byte order (a proper prefix first), each with its words
// in file order, and each found by a search of the map. Keys of many lengths around the 16
// digits the loader packs into one word, words with "-" and '"' anywhere, duplicates, a line of
// 300 letters, keys that part from each other one 16-digit word further each, and their shared
// prefixes, whole words long.
TEST(LoadDictionary, KeysInByteOrderWithTheirWordsInFileOrder) {
  std::mt19937 rng(16);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzAEGJ";
  std::vector<std::string> words = {"g", "je", "j", "jee", "e", std::string(16, 'g'),
                                    std::string(17, 'g'), std::string(16, 'g') + "e",
                                    std::string(15, 'g') + "-\"g", std::string(300, 'h'), "g",
                                    // Runs of eight letters that begin at every fill of a word.
                                    "abcdefghi-jklmnopqrstuvwxyz",
                                    "aBcDeFgHiJkLmN\"oPqRsTuVwXyZaBcDeFgHiJ",
                                    "A-bcdefghijklmnopqrstuvwxyzA",
                                    "abcdefghijklmno-pqrstuvwx-yzabcdefgh"};
  // Keys that part one at a time, 16 digits further each: 1...12 with 16 k ones.
  for (int k = 1; k <= 40; ++k) words.push_back(std::string(16 * k, 'j') + "r");
  // Their shared prefixes, whole words long, each a proper prefix of the keys above, twice.
  for (int k = 2; k <= 40; k += 19) {
    words.push_back(std::string(16 * k, 'j'));
    words.push_back(std::string(16 * k, 'J'));
  }
  for (int i = 0; i < 3000; ++i) {
    std::string w(1, letters[rng() % letters.size()]);
    for (int n = static_cast<int>(rng() % 40); n > 0; --n)
      w += rng() % 9 == 0 ? (rng() % 2 ? '-' : '"') : letters[rng() % letters.size()];
    words.push_back(w);
    if (rng() % 10 == 0) words.push_back(words[rng() % words.size()]);
  }
  std::map<std::string, std::vector<std::string>> want;
  std::string file;
  for (const std::string& w : words) {
    std::string key;
    for (char c : w)
      if (std::isalpha(static_cast<unsigned char>(c))) key += kLetterCodes[std::tolower(c) - 'a'];
    want[key].push_back(w);
    file += w + "\n";
  }
  korva::test::TempDir dir;
  korva::InRegion<korva::Map> map;
  korva::String p = korva::String::adopt(make(dir.write("words", file)));
  EXPECT_EQ(load_dictionary(*map, p), 1);
  ASSERT_EQ(map->count, want.size());
  korva::InRegion<korva::MapIterator> walk;
  korva::map_walk_start(*walk, *map, korva::Str());
  auto next = want.begin();
  for (korva::map_next(*walk); walk->head.state != korva::kSequenceFinished;
       korva::map_next(*walk), ++next) {
    ASSERT_NE(next, want.end());
    korva::MapEntry* e = walk->entry.get();
    ASSERT_EQ(text(e->key), next->first);
    std::vector<std::string> got;
    korva::heap_for_each_block(e->value, [&](const korva::Str* items, std::uint32_t n) {
      for (std::uint32_t i = 0; i < n; ++i) got.push_back(text(items[i]));
    });
    ASSERT_EQ(got, next->second) << next->first;
    korva::FindResult f = korva::find_at(*map, e->key);
    ASSERT_TRUE(f.found) << next->first;
    ASSERT_EQ(f.entry, e) << next->first;
  }
  EXPECT_EQ(next, want.end());
  korva::drain(*map);
}

// The search enters no level that prints nothing: an entry after which nothing complete can
// follow is passed over. With the words a [5], an [51], e [0], the line 5130 prints only
// "an 3 e"; the level that "a" and the digit 1 would lead to (at 30, where no word begins) is
// never entered, so two levels run: the first position and the one after "an 3".
TEST(Search, EntersNoLevelThatPrintsNothing) {
  struct Case {
    std::string words, phones, out;
    std::uint64_t levels;
  };
  const Case cases[] = {
      {"a\nan\ne\n", "5130\n", "5130: an 3 e\r\n", 2},
      {"a\nan\ne\n", "5130\n5100\n", "5130: an 3 e\r\n5100: a 1 e e\r\n5100: an e e\r\n", 7},
      {"a\nan\n", "5130\n", "", 0},
  };
  korva::test::TempDir dir;
  for (const Case& c : cases) {
    const std::string words = dir.write("words", c.words);
    const std::string phones = dir.write("phones", c.phones);
    SearchCounts counts{};
    auto o = korva::test::run_captured([&] {
      korva::String code = korva::String::adopt(make(words));
      korva::String phone = korva::String::adopt(make(phones));
      digitword(code, phone, &counts);
    });
    ASSERT_FALSE(o.ended) << c.phones;
    EXPECT_EQ(o.out, c.out) << c.phones;
    EXPECT_EQ(counts.levels, c.levels) << c.phones;
  }
}

}  // namespace
}  // namespace app
