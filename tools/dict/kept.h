// A word that a choice of digitword-dict keeps: the sampler's and the default choice's result.
//
// `position` is the word's place in the stream of words offered to the choice (0 for the first);
// the kept words are handed back sorted by it, so the dictionary keeps the input's order.
#pragma once

#include <cstdint>
#include <string>

namespace dict {

struct Kept {
  std::uint64_t position;
  std::string word;
  bool changed;  // the word differs from its input line (accents, umlauts, sharp s)
};

}  // namespace dict
