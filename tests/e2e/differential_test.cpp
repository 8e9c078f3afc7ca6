// digitword against a deliberately simple solver written here: for seeded random small
// dictionaries and phone files, the output of the program equals, byte for byte, the lines that
// brute force over every way to split the digits produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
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
// digit itself; every split and every way of writing its pieces is tried. A digit may stand at position p only when no key is a prefix of the digits from
// p on, and p is the first position or a word comes just before it. Encodings are ordered by
// their elements, each element by (its length, the word's place in the file).
std::string brute_force(const std::vector<Word>& dict, const std::string& line) {
  std::string digits;
  for (char c : line)
    if (c >= '0' && c <= '9') digits += c;
  const std::size_t n = digits.size();
  auto word_at = [&](std::size_t p) {
    for (const Word& w : dict)
      if (digits.compare(p, w.key.size(), w.key) == 0 && p + w.key.size() <= n) return true;
    return false;
  };
  struct Element {
    std::size_t length;
    int index;  // place in the file; -1 for a digit
    std::string text;
  };
  using Order = std::vector<std::pair<std::size_t, int>>;
  std::vector<std::pair<Order, std::string>> found;
  std::vector<Element> elements;
  // Every piece that can start at p, every way it can be written, then the rest.
  auto extend = [&](auto&& self, std::size_t p) -> void {
    if (p == n) {
      Order order;
      std::string out = line + ":";
      for (const Element& e : elements) {
        order.push_back({e.length, e.index});
        out += " " + e.text;
      }
      found.push_back({order, out + "\r\n"});
      return;
    }
    for (std::size_t len = 1; p + len <= n; ++len) {
      for (std::size_t w = 0; w < dict.size(); ++w) {
        if (dict[w].key.size() != len || digits.compare(p, len, dict[w].key) != 0) continue;
        elements.push_back({len, int(w), dict[w].text});
        self(self, p + len);
        elements.pop_back();
      }
    }
    if (!word_at(p) && (elements.empty() || elements.back().index >= 0)) {
      elements.push_back({1, -1, digits.substr(p, 1)});
      self(self, p + 1);
      elements.pop_back();
    }
  };
  extend(extend, 0);
  std::sort(found.begin(), found.end());
  std::string out;
  for (auto& f : found) out += f.second;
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

}  // namespace
