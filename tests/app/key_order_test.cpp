// The key packing and the key sort against plain models: the digits of a word by the letter
// table, and std::stable_sort of the digit strings with the common prefix of each neighbour.
#include "app/key_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/digitword.h"

namespace app {
namespace {

// The digits that the packed words of a key spell ('0' + nibble - 1, up to its length).
std::string unpacked(const std::uint64_t* words, std::uint32_t length) {
  std::string digits;
  for (std::uint32_t i = 0; i < length; ++i) {
    const auto nibble = (words[i / kDigitsPerWord] >> (4 * (15 - i % kDigitsPerWord))) & 15u;
    digits += static_cast<char>('0' + nibble - 1);
  }
  return digits;
}

struct Packed {
  std::int32_t words;
  std::uint32_t length;
  std::string digits;
  std::vector<std::uint64_t> packed;
};

Packed pack(const std::string& word) {
  Packed p;
  p.packed.assign(word.size() / kDigitsPerWord + 1, 0xAAAAAAAAAAAAAAAAull);
  p.length = 0xFFFF;
  p.words = pack_key(reinterpret_cast<const std::uint8_t*>(word.data()),
                     static_cast<std::uint32_t>(word.size()), p.packed.data(), &p.length);
  if (p.words >= 0) p.digits = unpacked(p.packed.data(), p.length);
  return p;
}

TEST(PackKey, DigitsOfLettersInEitherCaseAndNoneForDashAndQuote) {
  struct Case {
    std::string word;
    std::int32_t words;  // -1: refused
    std::string digits;
  };
  const Case cases[] = {
      {"a", 1, "5"},
      {"Z", 1, "9"},
      {"abcdefghijklmnopqrstuvwxyz", 2, "57630499617851881234762239"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2, "57630499617851881234762239"},
      {"Bo\"-Bo", 1, "7878"},
      {"a-b-c-d-e-f-g-h-i", 1, "576304996"},
      // Sixteen letters fill a word exactly; a seventeenth begins the next.
      {"aaaaaaaaaaaaaaaa", 1, "5555555555555555"},
      {"aaaaaaaaaaaaaaaab", 2, "55555555555555557"},
      // Runs of eight that start at every fill of the word.
      {"x-abcdefgh", 1, "257630499"},
      {"xyz-abcdefghijklmnop", 2, "2395763049961785188"},
      {"xyzwvut-abcdefghijklmnopq", 2, "239267457630499617851881"},
      {std::string(40, 'e') + "-" + std::string(9, 'j'), 4,
       std::string(40, '0') + std::string(9, '1')},
      {"a--------", 1, "5"},
      {"ab1", -1, ""},
      {"abcdefgh1", -1, ""},
      {"abcdefg\xC3\xA4", -1, ""},
      {"abc def", -1, ""},
      {"abcdefghijklmnopqrstuvwxy_", -1, ""},
  };
  for (const Case& c : cases) {
    const Packed p = pack(c.word);
    EXPECT_EQ(p.words, c.words) << c.word;
    if (c.words < 0) continue;
    EXPECT_EQ(p.length, c.digits.size()) << c.word;
    EXPECT_EQ(p.digits, c.digits) << c.word;
    // Padding is nibble 0: words compare as the keys do.
    const std::uint32_t used = p.length % kDigitsPerWord;
    if (used != 0) {
      const std::uint64_t last = p.packed[static_cast<std::size_t>(c.words) - 1];
      EXPECT_EQ(last & ((1ull << (4 * (16 - used))) - 1), 0u) << c.word;
    }
  }
}

// Random words of letters, "-", '"' and now and then an invalid byte, packed with only their own
// bytes readable and with sixteen more of them (bytes of every kind after the word, as a hunk's
// granule or a buffer holds them): the digits of the letter table either way.
TEST(PackKey, RandomWordsWithAndWithoutBytesToReadBeyond) {
  std::mt19937 rng(7);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-\"";
  for (int t = 0; t < 20000; ++t) {
    std::string word;
    for (std::uint32_t n = 1 + rng() % 40; n > 0; --n) {
      // Letters mostly, so that runs of eight come often.
      word += rng() % 6 ? alphabet[rng() % 52] : alphabet[rng() % alphabet.size()];
    }
    if (rng() % 20 == 0) word[rng() % word.size()] = static_cast<char>(rng() % 2 ? '1' : 0xC4);
    std::string digits;
    bool valid = true;
    for (char c : word) {
      if (std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128)
        digits += kLetterCodes[std::tolower(c) - 'a'];
      else if (c != '-' && c != '"')
        valid = false;
    }
    std::string buffer = word;
    for (int k = 0; k < 16; ++k) buffer += static_cast<char>(rng() % 2 ? rng() % 256 : 'a');
    for (std::uint32_t readable : {0u, 16u}) {
      SCOPED_TRACE(word + " with " + std::to_string(readable) + " bytes beyond");
      const auto n = static_cast<std::uint32_t>(word.size());
      std::vector<std::uint64_t> out(n / kDigitsPerWord + 1, 0xAAAAAAAAAAAAAAAAull);
      std::uint32_t length = 0xFFFF;
      const std::int32_t words = pack_key(reinterpret_cast<const std::uint8_t*>(buffer.data()), n,
                                          out.data(), &length, n + readable);
      if (!valid) {
        EXPECT_EQ(words, -1);
        continue;
      }
      ASSERT_EQ(words, static_cast<std::int32_t>((digits.size() + 15) / 16));
      ASSERT_EQ(length, digits.size());
      EXPECT_EQ(unpacked(out.data(), length), digits);
      if (length % 16 != 0) {
        EXPECT_EQ(out[words - 1] & ((1ull << (4 * (16 - length % 16))) - 1), 0u);
      }
    }
  }
}

// A word (lower-case letters) whose key is the given digits.
std::string word_of(const std::string& digits) {
  std::string word;
  for (char d : digits) {
    const char* at = std::char_traits<char>::find(kLetterCodes, 26, d);
    word += static_cast<char>('a' + (at - kLetterCodes));
  }
  return word;
}

// Random keys of several mixes, sorted by order_keys and by std::stable_sort of the digit
// strings: the same order, equal keys in the order given, and each place's common prefix with
// the one before.
TEST(OrderKeys, AgreesWithAStableSortOfTheDigitStrings) {
  struct Mix {
    std::uint32_t count;
    std::uint32_t alphabet;    // digits drawn from '0'..
    std::uint32_t min_length;  // lengths uniform in min..max after the shared prefix
    std::uint32_t max_length;
    std::uint32_t prefix;  // every key begins with this many '7's (a long shared prefix)
  };
  const Mix mixes[] = {
      {1, 10, 1, 5, 0},     {2, 2, 1, 3, 0},       {30, 2, 1, 6, 0},     {300, 3, 1, 20, 0},
      {700, 10, 1, 40, 0},  {5000, 10, 1, 12, 0},  {5000, 2, 14, 18, 0}, {2000, 4, 1, 8, 280},
      {3000, 10, 0, 3, 45}, {6000, 10, 1, 70, 15}, {1000, 1, 1, 40, 0},  {4500, 3, 30, 34, 0},
      {20000, 10, 1, 3, 0}, {3000, 3, 16, 16, 0},  {2000, 2, 15, 17, 0},
  };
  std::mt19937 rng(30);
  for (const Mix& m : mixes) {
    SCOPED_TRACE("mix of " + std::to_string(m.count) + " keys, prefix " + std::to_string(m.prefix));
    std::vector<std::string> keys;
    std::vector<std::uint64_t> packed;
    std::vector<PackedKey> refs;
    for (std::uint32_t i = 0; i < m.count; ++i) {
      std::string k(m.prefix, '7');
      const std::uint32_t extra = m.min_length + rng() % (m.max_length - m.min_length + 1);
      for (std::uint32_t n = 0; n < extra; ++n) k += static_cast<char>('0' + rng() % m.alphabet);
      if (k.empty()) k = "3";
      keys.push_back(k);
      const Packed p = pack(word_of(k));
      ASSERT_EQ(p.digits, k);
      refs.push_back(PackedKey{static_cast<std::uint32_t>(packed.size()), p.length});
      packed.insert(packed.end(), p.packed.begin(), p.packed.begin() + p.words);
    }
    std::vector<std::uint32_t> expected(m.count);
    for (std::uint32_t i = 0; i < m.count; ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    const KeyOrder got = order_keys(packed.data(), refs.data(), m.count);
    ASSERT_EQ(std::vector<std::uint32_t>(got.order.begin(), got.order.end()), expected);
    std::uint32_t distinct = 0;
    for (std::uint32_t k = 0; k < m.count; ++k) {
      std::uint32_t shared = 0;
      if (k > 0) {
        const std::string& a = keys[expected[k - 1]];
        const std::string& b = keys[expected[k]];
        while (shared < a.size() && shared < b.size() && a[shared] == b[shared]) ++shared;
      }
      if (k == 0 || keys[expected[k - 1]] != keys[expected[k]]) ++distinct;
      ASSERT_EQ(got.shared[k], shared) << "place " << k << " key " << keys[expected[k]];
    }
    EXPECT_EQ(got.distinct, distinct);
  }
}

TEST(OrderKeys, NoKeysGiveAnEmptyOrder) {
  const KeyOrder got = order_keys(nullptr, nullptr, 0);
  EXPECT_TRUE(got.order.empty());
  EXPECT_TRUE(got.shared.empty());
  EXPECT_EQ(got.distinct, 0u);
}

}  // namespace
}  // namespace app
