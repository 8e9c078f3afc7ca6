// Words for the micro-benchmarks: 75,000 deterministic pseudo-words of 2..12 letters, sorted, so
// that their digit keys arrive in the scattered order a real dictionary gives them; and the
// digit key of a word through the letter code table.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> generated_words() {
  std::mt19937 rng(75000);
  std::vector<std::string> w;
  for (int i = 0; i < 75000; ++i) {
    std::string s;
    int n = 2 + static_cast<int>(rng() % 11);
    for (int j = 0; j < n; ++j) s.push_back(static_cast<char>('a' + rng() % 26));
    w.push_back(s);
  }
  std::sort(w.begin(), w.end());
  return w;
}

// Digits of the letters of a word (any case); other characters give none.
inline std::string digit_key(const std::string& word) {
  static const char kCodes[] = "57630499617851881234762239";  // digit of each letter a..z
  std::string k;
  for (char c : word) {
    char l = static_cast<char>(c | 0x20);
    if (l >= 'a' && l <= 'z') k.push_back(kCodes[l - 'a']);
  }
  return k;
}

}  // namespace bench
