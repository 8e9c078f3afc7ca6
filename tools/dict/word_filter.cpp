// digitword-dict's filter of a word list's lines (see word_filter.h).
#include "tools/dict/word_filter.h"

namespace dict {

void WordFilter::exclude(std::string_view line) {
  const Converted c = convert(line);
  if (c.drop == Drop::kNone) excluded_.insert(compared(c.word));
}

Drop WordFilter::check(std::string_view line, bool too_long, Converted& c) {
  if (too_long) return Drop::kTooLong;
  convert(line, c);
  if (c.drop != Drop::kNone) return c.drop;
  const std::size_t letters = c.letters;
  if (letters < rules_.min_length) return Drop::kShort;
  if (rules_.max_length != 0 && letters > rules_.max_length) return Drop::kLong;
  // capitals_allowed() on the counts the conversion made.
  const bool capitals = rules_.capitals == Capitals::kAll ||
                        c.capitals == (rules_.capitals == Capitals::kFirst && c.first_capital);
  if (!capitals) return Drop::kCapitals;
  // Looked up as it stands unless it needs folding: no copy of every word.
  if (!excluded_.empty() &&
      (rules_.ignore_case ? excluded_.count(fold_case(c.word)) : excluded_.count(c.word)) != 0)
    return Drop::kExcluded;
  if (rules_.unique && !seen_.insert(compared(c.word)).second) return Drop::kDuplicate;
  return Drop::kNone;
}

void WordFilter::release() {
  std::unordered_set<std::string>().swap(seen_);
  std::unordered_set<std::string>().swap(excluded_);
}

}  // namespace dict
