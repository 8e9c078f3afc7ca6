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
#include <vector>

namespace dict {

// The most lines digitword accepts in one dictionary.
inline constexpr std::size_t kMaxWords = 75000;
// The longest line digitword can read (the longest string value).
inline constexpr std::size_t kMaxWordBytes = (std::size_t{1} << 24) - 1;

// Why a word is not written. The order is the order of the summary.
enum class Drop : std::uint8_t {
  kNone,        // written
  kEmpty,       // nothing left after the blanks around it are removed
  kNotLetter,   // begins with '-' or '"'
  kDigit,       // holds a digit
  kBlank,       // holds a blank or control character inside
  kSymbol,      // holds punctuation or a symbol (an apostrophe, a point, a slash, ...)
  kNoAscii,     // holds a letter with no ASCII form (a ligature, a non-Latin script, ...)
  kTooLong,     // longer than a line digitword can read
  kDuplicate,   // the same converted word came before (only with duplicate removal)
  kOverLimit,   // past the word limit, or not in the sample
  kCount
};

// The summary's text of a reason.
std::string_view drop_reason(Drop d);

struct Converted {
  std::string word;          // the dictionary line (empty when dropped)
  Drop drop = Drop::kNone;
  bool changed = false;      // the line differs from the input (accents, umlauts, sharp s)
};

// Converts one input line (its line end removed). The line is read as UTF-8 when it is valid
// UTF-8, else as ISO-8859-1. Blanks and tabs around the word are removed. ä ö ü Ä Ö Ü (also as
// a vowel followed by a combining diaeresis) become the vowel followed by '"', ß becomes "ss"
// (capital ẞ "SS"), other accented Latin letters their base letter (other combining accents are
// removed); '-' and '"' stay.
Converted convert(std::string_view line);

// Splits a file into lines as digitword reads them: a line ends at CR, LF, CR LF or LF CR; the
// last line needs no line end; an empty file has no lines. A UTF-8 byte order mark at the start
// is removed.
std::vector<std::string_view> split_lines(std::string_view text);

// Which of `total` words an even sample of `want` keeps, in order: every subset of that size is
// equally likely, chosen by a fixed generator from `seed`, so one seed gives the same sample on
// every machine. want >= total keeps every word.
std::vector<bool> sample(std::size_t total, std::size_t want, std::uint64_t seed);

}  // namespace dict
