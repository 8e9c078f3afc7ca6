// digitword-dict's conversion of word lists into dictionary lines that digitword accepts.
//
// A dictionary line begins with an ASCII letter, then holds only ASCII letters, '-' and '"';
// a file has at most 75,000 lines and at least one. Word lists in the wild are UTF-8 or
// ISO-8859-1, carry umlauts, accents, apostrophes, digits and blanks; this turns what can be
// written in those letters into such a line and names the reason for every word it cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/dictionary_format.h"
#include "tools/dict/drop.h"

namespace dict {

// The most lines digitword accepts in one dictionary.
inline constexpr std::size_t kMaxWords = dictionary_format::kMaxWords;
// The longest line digitword can read (the longest string value).
inline constexpr std::size_t kMaxWordBytes = dictionary_format::kMaxWordBytes;

// The letters of a dictionary word: its length without '-' and '"'.
std::size_t letter_count(std::string_view word);

struct Converted {
  std::string word;  // the dictionary line (empty when dropped)
  Drop drop = Drop::kNone;
  bool changed = false;  // the line differs from the input (accents, umlauts, sharp s)
  // Of a word (drop kNone): its letters (letter_count), its capitals and whether the first
  // letter is one, counted as it is made so that the rules after it need no pass of their own.
  std::uint32_t letters = 0, capitals = 0;
  bool first_capital = false;
};

// Converts one input line (its line end removed). The line is read as UTF-8 when it is valid
// UTF-8, else as ISO-8859-1. Blanks and tabs around the word are removed. ä ö ü Ä Ö Ü (also as
// a vowel followed by a combining diaeresis) become the vowel followed by '"', ß becomes "ss"
// (capital ẞ "SS"), other accented Latin letters their base letter (other combining accents are
// removed); '-' and '"' stay.
Converted convert(std::string_view line);
// The same into `out`, whose word keeps its room from line to line.
void convert(std::string_view line, Converted& out);

}  // namespace dict
