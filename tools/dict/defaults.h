// digitword-dict's defaults, as measured in bench/results/dict_usefulness.md and explained in the
// README: every word length, no capital after a word's first letter (dict::FilterRules), and one
// word for each digit key of one or two digits. digitword-words and the page convert a list with
// them too.
#pragma once

#include <cstddef>

namespace dict {

inline constexpr std::size_t kDefaultMinLength = 1;
inline constexpr std::size_t kDefaultOneWordKeys = 2;

}  // namespace dict
