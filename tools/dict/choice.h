// digitword-dict's default choice of words under the word limit: the words that let the most
// phone numbers be written, without a flood of lines.
//
// digitword writes a number with the words whose digit keys are pieces of it, and a lone digit
// only where no word begins. Phone numbers are close to random digits, so what matters is how
// many short digit keys the dictionary covers, not how many words it has: a key of two digits
// fits somewhere in almost every number, a key of nine fits almost none. Words that share a key
// (alternatives) add no number that could not be written before; they only add lines. So the
// choice ranks every word by (its round, its key's length, its position): round 0 is the first
// word of each key, round 1 the second, and so on. The `want` words of lowest rank are kept:
// one word for every key, shortest keys first, then second words, shortest keys first, and so
// on. Keys of at most `one_word_keys` digits keep only their round-0 word, since alternatives
// of the shortest keys are what floods the output (every number holds those keys several times
// over). Words that differ only in letter case are one word: the form with the fewest capitals
// is kept (the first of those), in the place of the first.
//
// The choice streams: what is held is the kept words, their keys and a per-key count for the
// keys that have a kept word, never the input. This is exact because a rank only grows with
// the position within a key: once a key's last kept word has been pushed out, every later word
// of that key ranks below it, and so below everything kept, and is not chosen either. One case
// is not: a one-word key's word replaced by a later one with fewer capitals takes the later
// position, and a word refused before that is not offered again. Only a limit below the number
// of keys of up to `one_word_keys` digits in the input (at most 110 by default) can refuse a
// word that would rank before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tools/dict/kept.h"

namespace dict {

// The digits that the letters of a dictionary word stand for ('-' and '"' give none).
std::string digit_key(std::string_view word);
// The capital letters of a word.
std::size_t capital_count(std::string_view word);
// Which words with capital letters are kept: all of them; those whose only capital is the first
// letter (so abbreviations such as EU or NATO and names such as McDonald go, nouns and names
// such as Haus or Bob stay); or only words without a capital.
enum class Capitals { kAll, kFirst, kNone };
bool capitals_allowed(std::string_view word, Capitals which);
// "all", "first" or "none"; false for anything else.
bool parse_capitals(std::string_view text, Capitals& which);
// The word with its capitals made small: the form that words differing only in case share.
std::string fold_case(std::string_view word);

class Cover {
 public:
  using Kept = dict::Kept;
  // What became of an offered word. kKept may still be pushed out by a later word.
  enum class Offer { kKept, kDuplicate, kKeyTaken, kNotChosen };

  Cover(std::size_t want, std::size_t one_word_keys);
  Offer offer(std::string_view word, bool changed);
  // Words offered that were neither duplicates nor refused for a taken short key.
  std::uint64_t considered() const { return considered_; }
  // The kept words in input order; the choice is empty afterwards.
  std::vector<Kept> take();

 private:
  struct Slot {
    std::uint64_t position = 0;
    std::uint32_t round = 0;
    std::string word, folded, key;
    bool changed = false;
  };
  struct KeyState {
    std::uint32_t next_round = 0;  // the round of the key's next word
    std::uint32_t kept = 0;        // its words that are kept
    std::uint32_t first = 0;       // the slot of its round-0 word while kept
  };
  using Rank = std::tuple<std::uint32_t, std::size_t, std::uint64_t, std::uint32_t>;
  static Rank rank_of(const Slot& s, std::uint32_t slot) {
    return {s.round, s.key.size(), s.position, slot};
  }
  void evict_last();
  std::uint32_t place(std::uint64_t position, std::uint32_t round, std::string_view word,
                      std::string folded, std::string key, bool changed);

  std::size_t want_, one_word_keys_;
  std::uint64_t offered_ = 0, considered_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::set<Rank> order_;  // the kept words by rank, the first to go last
  std::unordered_map<std::string, KeyState> keys_;
  std::unordered_map<std::string, std::uint32_t> folded_;  // folded form -> slot
};

}  // namespace dict
