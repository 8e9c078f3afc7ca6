// The default choice of words under the word limit; see choice.h.
#include "tools/dict/choice.h"

#include <algorithm>
#include <utility>

#include "formats/dictionary_format.h"

namespace dict {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string digit_key(std::string_view word) {
  std::string key;
  key.reserve(word.size());
  for (char c : word) {
    if (dictionary_format::is_letter(c))
      key.push_back(dictionary_format::kLetterCodes[static_cast<std::size_t>(lower(c) - 'a')]);
  }
  return key;
}

std::size_t capital_count(std::string_view word) {
  return static_cast<std::size_t>(std::count_if(word.begin(), word.end(),
                                                [](char c) { return c >= 'A' && c <= 'Z'; }));
}

bool capitals_allowed(std::string_view word, Capitals which) {
  switch (which) {
    case Capitals::kAll: return true;
    case Capitals::kFirst: return word.empty() || capital_count(word.substr(1)) == 0;
    case Capitals::kNone: return capital_count(word) == 0;
  }
  return true;
}

bool parse_capitals(std::string_view text, Capitals& which) {
  if (text == "all") {
    which = Capitals::kAll;
  } else if (text == "first") {
    which = Capitals::kFirst;
  } else if (text == "none") {
    which = Capitals::kNone;
  } else {
    return false;
  }
  return true;
}

std::string fold_case(std::string_view word) {
  std::string folded(word);
  for (char& c : folded) c = lower(c);
  return folded;
}

Cover::Cover(std::size_t want, std::size_t one_word_keys)
    : want_(want), one_word_keys_(one_word_keys) {}

std::uint32_t Cover::place(std::uint64_t position, std::uint32_t round, std::string_view word,
                           std::string folded, std::string key, bool changed) {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.position = position;
  s.round = round;
  s.word.assign(word);
  s.folded = std::move(folded);
  s.key = std::move(key);
  s.changed = changed;
  order_.insert(rank_of(s, slot));
  folded_.emplace(s.folded, slot);
  return slot;
}

void Cover::evict_last() {
  const auto last = std::prev(order_.end());
  const std::uint32_t slot = std::get<3>(*last);
  order_.erase(last);
  Slot& s = slots_[slot];
  folded_.erase(s.folded);
  const auto k = keys_.find(s.key);
  if (--k->second.kept == 0) keys_.erase(k);
  std::string().swap(s.word);
  std::string().swap(s.folded);
  std::string().swap(s.key);
  free_.push_back(slot);
}

Cover::Offer Cover::offer(std::string_view word, bool changed) {
  const std::uint64_t position = offered_++;
  std::string key = digit_key(word);
  auto k = keys_.find(key);
  // A word of a key with no kept word is no repeat of a kept word (a repeat has its key), so
  // when even the best rank of its key comes after the last kept word it is refused at once:
  // the common case of a long input, which needs no folded form then.
  if (k == keys_.end() && want_ != 0 && order_.size() == want_ &&
      Rank{0, key.size(), position, 0} > *std::prev(order_.end())) {
    ++considered_;
    return Offer::kNotChosen;
  }
  std::string folded = fold_case(word);
  if (const auto same = folded_.find(folded); same != folded_.end()) {
    Slot& s = slots_[same->second];
    if (capital_count(word) < capital_count(s.word)) {
      s.word.assign(word);
      s.changed = changed;
    }
    return Offer::kDuplicate;
  }
  const bool one_word = key.size() <= one_word_keys_;
  if (one_word && k != keys_.end()) {
    // The key keeps one word: the one with the fewest capitals, the first of those.
    const std::uint32_t slot = k->second.first;
    if (capital_count(word) < capital_count(slots_[slot].word)) {
      Slot& s = slots_[slot];
      order_.erase(rank_of(s, slot));
      folded_.erase(s.folded);
      s.position = position;
      s.word.assign(word);
      s.folded = std::move(folded);
      s.changed = changed;
      order_.insert(rank_of(s, slot));
      folded_.emplace(s.folded, slot);
    }
    return Offer::kKeyTaken;
  }
  ++considered_;
  const std::uint32_t round = k == keys_.end() ? 0 : k->second.next_round;
  if (want_ == 0) return Offer::kNotChosen;
  if (order_.size() == want_) {
    // Positions differ, so the slot never decides.
    if (Rank{round, key.size(), position, 0} > *std::prev(order_.end())) {
      if (k != keys_.end()) ++k->second.next_round;
      return Offer::kNotChosen;
    }
    // The last word is never of this key's: its words rank below this one, or it would not
    // be the last. So `k` stays valid.
    evict_last();
  }
  if (k == keys_.end()) k = keys_.emplace(key, KeyState{}).first;
  const std::uint32_t slot = place(position, round, word, std::move(folded), key, changed);
  KeyState& ks = k->second;
  if (round == 0) ks.first = slot;
  ks.next_round = round + 1;
  ++ks.kept;
  return Offer::kKept;
}

std::vector<Cover::Kept> Cover::take() {
  std::vector<Kept> kept;
  kept.reserve(order_.size());
  for (const Rank& r : order_) {
    Slot& s = slots_[std::get<3>(r)];
    kept.push_back({s.position, std::move(s.word), s.changed});
  }
  std::sort(kept.begin(), kept.end(),
            [](const Kept& a, const Kept& b) { return a.position < b.position; });
  order_.clear();
  slots_.clear();
  free_.clear();
  keys_.clear();
  folded_.clear();
  return kept;
}

}  // namespace dict
