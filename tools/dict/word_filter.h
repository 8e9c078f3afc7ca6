// digitword-dict's filter of a word list's lines: the rules that drop a line's word before the
// choice sees it, one after the other, the first that applies naming the reason: a line too long
// to look at, what the conversion refuses (convert.h), fewer or more letters than the limits, a
// capital the capitals rule refuses, a word of an exclude list, and (with duplicate removal) a
// word seen before. Letter case aside, with `ignore_case`, for the last two.
//
// The converter, digitword-words and the page all filter through it, so that their dictionaries
// of one list agree. What it holds is the exclude lists' words and, with `unique`, the distinct
// words seen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "tools/dict/choice.h"
#include "tools/dict/convert.h"
#include "tools/dict/defaults.h"
#include "tools/dict/drop.h"

namespace dict {

struct FilterRules {
  std::size_t min_length = kDefaultMinLength;
  std::size_t max_length = 0;  // 0: no limit
  Capitals capitals = Capitals::kFirst;
  bool unique = false;
  bool ignore_case = false;
};

class WordFilter {
 public:
  explicit WordFilter(const FilterRules& rules) : rules_(rules) {}
  // A line of an exclude list: its word, converted as the words are, is never kept (a line that
  // gives no word is passed over).
  void exclude(std::string_view line);
  // One line of a word list (`too_long`: longer than the line reader looks at): kNone with its
  // word in `c`, or the reason it is dropped.
  Drop check(std::string_view line, bool too_long, Converted& c);
  // Gives back the memory of the sets once every line has been checked.
  void release();

 private:
  std::string compared(const std::string& word) const {
    return rules_.ignore_case ? fold_case(word) : word;
  }
  FilterRules rules_;
  std::unordered_set<std::string> seen_, excluded_;
};

}  // namespace dict
