// Why digitword-dict does not write a word: the reasons its summary counts.
#pragma once

#include <cstdint>

namespace dict {

// Why a word is not written. The order is the order of the summary.
enum class Drop : std::uint8_t {
  kNone,       // written
  kEmpty,      // nothing left after the blanks around it are removed
  kNotLetter,  // begins with '-' or '"'
  kDigit,      // holds a digit
  kBlank,      // holds a blank or control character inside
  kSymbol,     // holds punctuation or a symbol (an apostrophe, a point, a slash, ...)
  kNoAscii,    // holds a letter with no ASCII form (a ligature, a non-Latin script, ...)
  kTooLong,    // longer than a line digitword can read
  kShort,      // fewer letters than the minimum length
  kLong,       // more letters than the maximum length
  kCapitals,   // a capital where none is allowed (abbreviations, names)
  kExcluded,   // in a list of words never to keep
  kDuplicate,  // the same converted word came before (with duplicate removal, or chosen)
  kKeyTaken,   // its digit key is short and has its one word already
  kOverLimit,  // past the word limit, not in the sample, or not chosen
  kCount
};

}  // namespace dict
