// digitword against a deliberately simple solver written here: for seeded random small
// dictionaries and phone files, the output of the program equals, byte for byte, the lines that
// brute force over every way to split the digits produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

char digit_of(char letter) {
  static const char* codes = "57630499617851881234762239";
  char lower = static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter + 32 : letter);
  return codes[lower - 'a'];
}

struct Word {
  std::string text, key;
};

// Every encoding of one phone line, in the program's order. An encoding is a split of the
// digits into pieces, each piece either a dictionary word with that key or (one digit long) the
// digit itself; every split and every way of writing its pieces is tried. A digit may stand at
// position p only when no key is a prefix of the digits from p on, and p is the first position or a
// word comes just before it. Encodings are ordered by their elements, each element by (its length,
// the word's place in the file).
//
// An encoding is held as its order key alone, two bytes an element: its length, then 0 for a
// digit or the word's place in the file + 1, so that keys compare as their elements do; the lines
// are written from the keys once they are sorted. (The dead-end test's numbers have hundreds of
// thousands of encodings each: a key is what keeps sorting them quick and small.)
std::string brute_force(const std::vector<Word>& dict, const std::string& line) {
  std::string digits;
  for (char c : line)
    if (c >= '0' && c <= '9') digits += c;
  const std::size_t n = digits.size();
  // The words whose keys fit the digits at each position, by (key length, place in the file).
  std::vector<std::vector<std::size_t>> fits(n);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t len = 1; p + len <= n; ++len)
      for (std::size_t w = 0; w < dict.size(); ++w)
        if (dict[w].key.size() == len && digits.compare(p, len, dict[w].key) == 0)
          fits[p].push_back(w);
  std::vector<std::string> found;
  std::string key;
  const auto push = [&](std::size_t length, std::size_t place) {
    key += static_cast<char>(length);
    key += static_cast<char>(place);
  };
  // Every piece that can start at p, every way it can be written, then the rest.
  auto extend = [&](auto&& self, std::size_t p) -> void {
    if (p == n) {
      found.push_back(key);
      return;
    }
    for (std::size_t w : fits[p]) {
      push(dict[w].key.size(), w + 1);
      self(self, p + dict[w].key.size());
      key.resize(key.size() - 2);
    }
    if (fits[p].empty() && (key.empty() || key.back() != 0)) {
      push(1, 0);
      self(self, p + 1);
      key.resize(key.size() - 2);
    }
  };
  extend(extend, 0);
  // (The walk above tries pieces in this order already, so the sort mostly finds them sorted.)
  if (!std::is_sorted(found.begin(), found.end())) std::sort(found.begin(), found.end());
  std::string out;
  for (const std::string& k : found) {
    out += line;
    out += ':';
    for (std::size_t i = 0, p = 0; i < k.size(); i += 2) {
      const auto length = static_cast<std::size_t>(static_cast<unsigned char>(k[i]));
      const auto place = static_cast<std::size_t>(static_cast<unsigned char>(k[i + 1]));
      out += ' ';
      if (place == 0)
        out += digits[p];
      else
        out += dict[place - 1].text;
      p += length;
    }
    out += "\r\n";
  }
  return out;
}

TEST(Differential, RandomDictionariesAndPhoneFiles) {
  // Letters over few digits, so that keys share prefixes and collide.
  const std::string letters = "aAmMeEnNjrRwsStTdDlLop";
  const std::string phone_digits = "0123455789";
  e2e::ScratchDir dir;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::vector<Word> dict;
    std::string dict_file;
    const std::size_t words = 1 + pick(14);
    for (std::size_t w = 0; w < words; ++w) {
      Word word;
      const std::size_t len = 1 + pick(4);
      for (std::size_t i = 0; i < len; ++i) {
        char c = letters[pick(letters.size())];
        word.text += c;
        word.key += digit_of(c);
        if (pick(8) == 0) word.text += pick(2) ? '-' : '"';
      }
      if (pick(6) == 0 && !dict.empty()) word = dict[pick(dict.size())];  // a duplicate
      dict.push_back(word);
      dict_file += word.text + (pick(5) == 0 ? "\r\n" : "\n");
    }
    std::string phones, expected;
    for (int l = 0; l < 12; ++l) {
      std::string line;
      const std::size_t len = 1 + pick(9);
      for (std::size_t i = 0; i < len; ++i) {
        // Digits of the dictionary's keys most of the time.
        const Word& w = dict[pick(dict.size())];
        line += pick(3) ? w.key[pick(w.key.size())] : phone_digits[pick(phone_digits.size())];
        if (pick(8) == 0) line += pick(2) ? '/' : '-';
      }
      phones += line + "\n";
      expected += brute_force(dict, line);
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + dict_file + "--\n" + phones);
    e2e::Run r = e2e::digitword({dir.write("words", dict_file), dir.write("phones", phones)});
    ASSERT_EQ(r.out, expected);
    ASSERT_EQ(r.status, 0);
  }
}

// Lines far longer than the ones above (words of hundreds of hyphens), where positions are
// reached behind several prefixes: the lines printed again behind each of them are whole.
TEST(Differential, LongLinesBehindSeveralPrefixes) {
  const std::vector<Word> dict = {{"e", "0"},
                                  {"e" + std::string(200, '-') + "e", "00"},
                                  {"E" + std::string(250, '-'), "0"},
                                  {"a\"" + std::string(120, '-'), "5"}};
  std::string dict_file;
  for (const Word& w : dict) dict_file += w.text + "\n";
  std::string phones, expected;
  for (const char* line : {"0000", "00/000", "050500", "0000000", "5-0-0"}) {
    phones += std::string(line) + "\n";
    expected += brute_force(dict, line);
  }
  e2e::ScratchDir dir;
  e2e::Run r = e2e::digitword({dir.write("words", dict_file), dir.write("phones", phones)});
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(expected.size(), 100000u);
}

}  // namespace

// The brute force is exponential on these shapes (a number may have hundreds of thousands of
// encodings) and some twenty times slower under the sanitizers; there a fifth of the seeds runs
// (the release build runs them all).
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kDeadEndSeeds = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr unsigned kDeadEndSeeds = 5;
#else
constexpr unsigned kDeadEndSeeds = 25;
#endif
#else
constexpr unsigned kDeadEndSeeds = 25;
#endif

// Dictionaries and numbers where most branches of the search die: one-letter and short words
// over few digits (many ways to split a number), keys sharing prefixes, numbers that end in or
// hold digits no word begins with (so that splits end without an encoding).
TEST(Differential, DeadEndHeavyDictionariesAndNumbers) {
  struct Shape {
    std::string letters;     // the words' letters (their digits are the keys' digits)
    std::size_t max_word;    // longest word
    std::string fixed;       // words every dictionary of the shape holds, one per line
    std::string dead;        // digits appended to or inserted into numbers
    std::size_t max_number;  // longest run of key digits in a number
    std::size_t extra;       // most random words added
  };
  const Shape shapes[] = {
      {"ejnqrw", 1, "", "34", 9, 5},                // one-letter words over 0, 1, 2
      {"ejr", 3, "", "22", 10, 5},                  // short keys sharing prefixes
      {"j", 2, "j\njj\n", "22", 14, 1},             // ones split into j and jj, then 22
      {"e", 4, "e\nee\neee\neeee\n", "22", 12, 1},  // zeros split into e..eeee, then 22
      {"jJr", 6, "jj\nJr\n", "2", 12, 2},           // long shared prefixes with 1 and 2
  };
  e2e::ScratchDir dir;
  for (std::size_t s = 0; s < std::size(shapes); ++s) {
    const Shape& shape = shapes[s];
    for (unsigned seed = 1; seed <= kDeadEndSeeds; ++seed) {
      std::mt19937 rng(1000 * static_cast<unsigned>(s) + seed);
      auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
      std::vector<Word> dict;
      std::string dict_file = shape.fixed;
      for (std::size_t at = 0; at < shape.fixed.size();) {
        const std::size_t end = shape.fixed.find('\n', at);
        Word w{shape.fixed.substr(at, end - at), ""};
        for (char c : w.text) w.key += digit_of(c);
        dict.push_back(w);
        at = end + 1;
      }
      for (std::size_t w = 1 + pick(shape.extra); w > 0; --w) {
        Word word;
        for (std::size_t i = 1 + pick(shape.max_word); i > 0; --i) {
          const char c = shape.letters[pick(shape.letters.size())];
          word.text += c;
          word.key += digit_of(c);
        }
        dict.push_back(word);
        dict_file += word.text + "\n";
      }
      std::string key_digits;
      for (const Word& w : dict) key_digits += w.key;
      std::string phones, expected;
      for (int l = 0; l < 8; ++l) {
        std::string line;
        for (std::size_t i = 1 + pick(shape.max_number); i > 0; --i)
          line += key_digits[pick(key_digits.size())];
        const std::size_t where = pick(3);  // dead digits at the end, inside, or none
        if (where == 0) line += shape.dead;
        if (where == 1)
          line.insert(pick(line.size() + 1), shape.dead.substr(0, 1 + pick(shape.dead.size())));
        phones += line + "\n";
        expected += brute_force(dict, line);
      }
      SCOPED_TRACE("shape " + std::to_string(s) + " seed " + std::to_string(seed) + "\n" +
                   dict_file + "--\n" + phones);
      e2e::Run r = e2e::digitword({dir.write("words", dict_file), dir.write("phones", phones)});
      ASSERT_EQ(r.out, expected);
      ASSERT_EQ(r.status, 0);
    }
  }
}
