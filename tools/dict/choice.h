// digitword-dict's default choice of words under the word limit: the words that let the most
// phone numbers be written, without a flood of lines.
//
// digitword writes a number with the words whose digit keys are pieces of it, and a lone digit
// only where no word begins. Phone numbers are close to random digits, so what matters is how
// many short digit keys the dictionary covers, not how many words it has: a key of two digits
// fits somewhere in almost every number, a key of nine fits almost none. Words that share a key
// (alternatives) add no number that could not be written before; they only add lines.
//
// The rule, on the words in the order they are offered (each offered line is a form):
// - Words that differ only in letter case are one word. It stands at the place of its first
//   form and is written in its form with the fewest capitals (the first of those).
// - A key of at most `one_word_keys` digits keeps one word: the word of the first of the key's
//   lines with the fewest capitals, so a later line takes the key only with fewer capitals.
//   Alternatives of the shortest keys are what floods the output (every number holds those keys
//   several times over).
// - Every other word has a round: 0 for the first word of its key, 1 for the second, and so on.
// - Words rank by (round, key length, place), a one-word key's word in round 0. The `want`
//   words of lowest rank are kept, in input order: one word for every key, shortest keys first,
//   then second words, shortest keys first, and so on.
//
// The choice streams and is exact. A one-word key's word ranks before every other word (round
// 0, a shorter key), so those keys are held apart, each with its words until one without
// capitals has it (at most 110 such keys by default, of words of one or two letters). The other
// keys fill what the one-word keys leave of `want`, with the next round of each key that has
// a kept word; the input is never held. This is exact because a rank only grows with the place
// within a key and the worst kept rank only falls: once a key's last kept word has been pushed
// out, every later word of that key ranks below it, and so below everything kept, and is
// refused too. Most words of a long input are refused on their key's length alone.
//
// What is held is flat: the words in one block of bytes (the space of words let go is taken
// back when it is more than half), fixed-size slots, open-addressed hash indexes into them (the
// folded forms only for keys that had a second word), and the kept words as stacks per (round,
// key length): within one of those a later word always ranks below an earlier one, so a word
// joins its stack on top and the last kept word is the top of the highest stack, which also
// names what the next push-out will touch, so that it is fetched ahead. No word costs an
// allocation of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

  // A word made ready to be offered: its letters and capitals, and (when it may be looked up)
  // its digit key and the key's hash, what offer() makes first. prepare() also asks for the
  // index entry that the offer will read, so a caller that prepares a few words ahead of
  // offering them finds it fetched. A word may be prepared at any time before its offer; the
  // offer gives what it gives unprepared.
  struct Prepared {
    std::uint64_t packed = 0;
    std::uint32_t letters = 0, capitals = 0, key_hash = 0;
    bool keyed = false;  // packed and key_hash are made
  };

  Cover(std::size_t want, std::size_t one_word_keys);
  // A dictionary word (ASCII letters, '-' and '"'), the next of the stream.
  Offer offer(std::string_view word, bool changed);
  // The same for a word with its counts (of letters and capitals) known: describe() then
  // fetch().
  void prepare(std::string_view word, std::uint32_t letters, std::uint32_t capitals, Prepared& p) {
    describe(word, letters, capitals, p);
    fetch(p);
  }
  // The part of prepare() that reads nothing the choice holds, only its settings.
  void describe(std::string_view word, std::uint32_t letters, std::uint32_t capitals,
                Prepared& p) const {
    describe(word, letters, capitals, want_ == 0 ? kNoKeys : one_word_keys_, p);
  }
  // The same from the settings alone (one_word_keys() of this choice), so that another thread
  // may make it while the choice takes other words, without touching the choice at all.
  static void describe(std::string_view word, std::uint32_t letters, std::uint32_t capitals,
                       std::size_t one_word_keys, Prepared& p);
  // What describe() is given for this choice's one-word keys.
  std::size_t one_word_keys() const { return want_ == 0 ? kNoKeys : one_word_keys_; }
  // The letters above which a word (of more than one_word_keys()) is refused on its letter count
  // alone, whatever it is; the most a std::size_t holds while there is no such bound. It only
  // falls, so a word may be refused by a bound read earlier than its offer: it would be refused
  // at its offer too (as a refused word it moves nothing but the count of words considered).
  std::size_t refused_above() const;
  // Asks for the index entry that offering the word will read (nothing for a word that will be
  // refused on its length).
  void fetch(const Prepared& p) const;
  // Once that entry is in: asks for the keys it may name (what the offer compares the word's
  // key with), a second step a few words after fetch().
  void fetch_keys(const Prepared& p) const;
  Offer offer(std::string_view word, bool changed, const Prepared& p);
  // Words offered that were neither duplicates nor refused for a taken one-word key.
  std::uint64_t considered() const { return considered_; }
  // The number of words take() gives.
  std::size_t chosen() const { return std::min(one_word_keys_seen_, want_) + kept_; }
  // The kept words in input order; the choice is empty afterwards.
  std::vector<Kept> take();
  // The same, each word handed to `put` (a view that lasts for the call) until it returns
  // false: no word is copied.
  void take(const std::function<bool(std::string_view word, bool changed)>& put);

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // For describe(): a choice of no words looks up no key.
  static constexpr std::size_t kNoKeys = ~std::size_t{0};
  // A key of up to this many digits is compared as one number.
  static constexpr std::size_t kPackedDigits = 16;

  // Open addressing with linear probing over 32-bit values and their hashes; what a value
  // stands for (and so whether it matches) is the caller's. At most 60 % full, so a probe ends
  // soon; erasing shifts the entries after it back, so there are no tombstones. The table comes
  // zeroed from calloc, so room reserved ahead costs no page until it is used.
  class Index {
   public:
    Index() = default;
    Index(Index&& other) noexcept { swap(other); }
    Index& operator=(Index&& other) noexcept {
      swap(other);
      return *this;
    }
    ~Index() { clear(); }
    void reserve(std::size_t values);
    template <class Match>
    std::uint32_t find(std::uint32_t hash, Match match) const;
    void insert(std::uint32_t hash, std::uint32_t value);
    void erase(std::uint32_t hash, std::uint32_t value);
    void prefetch(std::uint32_t hash) const;  // the entry a probe for `hash` starts at
    void clear();

   private:
    struct Entry {
      std::uint32_t hash, value;  // value + 1; 0 is an empty entry
    };
    void swap(Index& other) noexcept;
    void grow(std::size_t size);
    Entry* table_ = nullptr;
    std::size_t size_ = 0, used_ = 0;
  };

  // A word held: kept (or, for a one-word key, one of its key's forms).
  struct Slot {
    std::uint64_t position;  // its place: where its first form came
    std::uint64_t text;      // its bytes in words_
    std::uint32_t size;      // its length (a case variant has the same)
    std::uint32_t capitals;
    std::uint32_t key;     // its key in keys_
    std::uint32_t folded;  // the hash of its folded form, once its key is indexed
    std::uint32_t below;   // a one-word key's word: the key's next word held
    bool changed, one_word;
    bool in_folded;  // in by_folded_
    bool used;
  };
  struct Key {
    std::uint64_t packed;  // its digits four bits each, when it has at most kPackedDigits
    std::uint32_t length;
    std::uint32_t slot;        // its round-0 word; a one-word key's: its word (the best form)
    std::uint32_t next_round;  // the round of its next word
    std::uint32_t forms;       // a one-word key's words held, linked through Slot::below
    bool one_word;
    bool indexed;  // its kept words are in by_folded_ (once a second word of it came)
  };
  // The kept words of one (round, key length), the latest last.
  struct Stack {
    struct Word {
      std::uint32_t slot, key_hash;  // the word and the hash of its key
    };
    std::uint64_t rank = 0;  // round << 32 | key length
    std::vector<Word> words;
  };

  // The word's digit key (of `length` digits) into packed_ and, when longer than
  // kPackedDigits, key_; its hash is the result. Its folded form into folded_.
  std::uint32_t make_key(std::string_view word, std::size_t length);
  void make_folded(std::string_view word);
  Offer offer_one_word(std::string_view word, bool changed, std::uint64_t position,
                       std::size_t length);
  // Makes `slot` the one-word key `key`'s word.
  void settle(std::uint32_t key, std::uint32_t slot);
  std::size_t room() const { return want_ > one_word_keys_seen_ ? want_ - one_word_keys_seen_ : 0; }
  // The last kept word's (round << 32 | key length).
  std::uint64_t last_rank() const { return stacks_[heap_.front()].rank; }
  std::uint32_t find_key(std::uint32_t hash, std::size_t length) const;
  std::uint32_t find_folded(std::uint32_t hash) const;
  std::uint32_t new_slot(std::string_view word, std::uint64_t position, std::uint32_t key);
  std::uint32_t new_key(std::uint32_t hash, std::size_t length, std::uint32_t slot, bool one_word);
  void push(std::uint32_t slot, std::uint32_t round, std::size_t length, std::uint32_t key_hash);
  void evict_last();
  void compact();
  // take()'s work: each kept slot to `put` in input order while it returns true; then empty.
  template <class Put>
  void take_slots(Put put);
  std::string_view text(const Slot& s) const { return {words_.data() + s.text, s.size}; }

  std::size_t want_, one_word_keys_;
  std::uint64_t offered_ = 0, considered_ = 0;
  std::size_t kept_ = 0;  // the kept words of the other keys
  std::size_t one_word_keys_seen_ = 0;

  std::string words_;        // the held words' bytes, end to end
  std::size_t dead_ = 0;     // bytes in words_ of words no longer held
  std::vector<Slot> slots_;  // with free_slots_: slots that are reused
  std::vector<std::uint32_t> free_slots_;
  std::vector<Key> keys_;
  std::vector<std::uint32_t> free_keys_;
  std::vector<Stack> stacks_;
  std::vector<std::uint32_t> free_stacks_;
  std::vector<std::uint32_t> heap_;  // the stacks holding words, the highest rank first
  Index by_key_, by_folded_, by_rank_;

  // The offered word's digit key and folded form, reused from word to word.
  std::uint64_t packed_ = 0;
  std::string key_, folded_;
  std::uint32_t capitals_ = 0;
};

}  // namespace dict
