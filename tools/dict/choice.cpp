// The default choice of words under the word limit; see choice.h.
#include "tools/dict/choice.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <tuple>
#include <utility>

#include "formats/dictionary_format.h"

namespace dict {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Per byte: the digit a letter stands for (0 for any other byte), and whether it is a capital.
struct ByteTables {
  char digit[256] = {};
  bool capital[256] = {};
  constexpr ByteTables() {
    for (int c = 'a'; c <= 'z'; ++c) {
      digit[c] = digit[c - 'a' + 'A'] = dictionary_format::kLetterCodes[c - 'a'];
      capital[c - 'a' + 'A'] = true;
    }
  }
};
constexpr ByteTables kBytes;

std::uint32_t hash_bytes(std::string_view s) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = kMul * (s.size() + 1);
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  if (i < s.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * kMul;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return static_cast<std::uint32_t>(h >> 32);
}

// Asks for the cache line of `p` ahead of its use (a hint; nothing where the compiler has none).
void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// The small form of a byte of a dictionary word: its letters, '-' and '"' differ from their
// small form at most in bit 0x20, which '-' and '"' have set.
char fold(char c) { return static_cast<char>(c | 0x20); }

std::uint32_t hash_rank(std::uint64_t rank) {
  const std::uint64_t h = (rank ^ (rank >> 29)) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(h >> 32);
}

// The letters and capitals of a dictionary word: in ASCII a letter has bit 0x40 set and '-' and
// '"' have not; a capital is a letter with bit 0x20 clear.
struct Counts {
  std::uint32_t letters, capitals;
};
Counts count_letters(std::string_view word) {
  Counts c{0, 0};
  for (char ch : word) {
    const auto b = static_cast<unsigned char>(ch);
    const unsigned letter = (b >> 6) & 1;
    c.letters += letter;
    c.capitals += letter & ~(b >> 5);
  }
  return c;
}

// Sorts slot numbers by their slots' distinct positions, all at most `highest`: a radix sort by
// eleven bits at a time, as many rounds as `highest` needs (two for a list of four million
// lines).
template <class Item, class Position>
void sort_by_position(std::vector<Item>& items, std::uint64_t highest, Position position) {
  constexpr unsigned kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<Item> other(items.size());
  std::vector<std::size_t> starts(kBuckets);
  for (unsigned shift = 0; shift < 64 && (highest >> shift) != 0; shift += kBits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const Item s : items) ++starts[(position(s) >> shift) & (kBuckets - 1)];
    std::size_t at = 0;
    for (std::size_t& start : starts) at += std::exchange(start, at);
    for (const Item s : items) other[starts[(position(s) >> shift) & (kBuckets - 1)]++] = s;
    items.swap(other);
  }
}

// A key of at most 16 digits, four bits each, and its hash.
std::uint64_t pack_key(std::string_view word) {
  std::uint64_t packed = 0;
  for (char c : word) {
    const char d = kBytes.digit[static_cast<unsigned char>(c)];
    const std::uint64_t next = packed << 4 | static_cast<std::uint64_t>(d - '0');
    packed = d != 0 ? next : packed;  // a choice, not a branch: marks come at random
  }
  return packed;
}
std::uint32_t hash_packed(std::uint64_t packed, std::size_t length) {
  return hash_rank(packed * 31 + length);
}

// The held words' bytes are compacted when more than half of them belong to words pushed out,
// once they take this much: each compaction copies fewer bytes than were given up since the
// last, so it costs no more than the words' first copy.
constexpr std::size_t kCompactBytes = std::size_t{64} << 10;

// A word's rank within the choice's stacks: its round, then its key's length.
constexpr std::uint64_t stack_rank(std::uint32_t round, std::size_t length) {
  return std::uint64_t{round} << 32 | length;
}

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
  std::size_t n = 0;
  for (char c : word) n += static_cast<unsigned char>(c - 'A') < 26;
  return n;
}

bool capitals_allowed(std::string_view word, Capitals which) {
  const auto capital = [](char c) { return static_cast<unsigned char>(c - 'A') < 26; };
  switch (which) {
    case Capitals::kAll: return true;
    case Capitals::kFirst:
      return word.empty() || std::none_of(word.begin() + 1, word.end(), capital);
    case Capitals::kNone: return std::none_of(word.begin(), word.end(), capital);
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

// ---- Index

template <class Match>
std::uint32_t Cover::Index::find(std::uint32_t hash, Match match) const {
  if (size_ == 0) return kNone;
  const std::size_t mask = size_ - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Entry& e = table_[i];
    if (e.value == 0) return kNone;
    if (e.hash == hash && match(e.value - 1)) return e.value - 1;
  }
}

void Cover::Index::grow(std::size_t size) {
  auto* table = static_cast<Entry*>(std::calloc(size, sizeof(Entry)));
  if (table == nullptr) throw std::bad_alloc();
  const std::size_t mask = size - 1;
  for (std::size_t k = 0; k < size_; ++k) {
    const Entry& e = table_[k];
    if (e.value == 0) continue;
    std::size_t i = e.hash & mask;
    while (table[i].value != 0) i = (i + 1) & mask;
    table[i] = e;
  }
  std::free(table_);
  table_ = table;
  size_ = size;
}

void Cover::Index::reserve(std::size_t values) {
  std::size_t size = 64;
  while (size * 3 < values * 5) size *= 2;
  if (size > size_) grow(size);
}

void Cover::Index::insert(std::uint32_t hash, std::uint32_t value) {
  if ((used_ + 1) * 5 > size_ * 3) grow(size_ == 0 ? 64 : 2 * size_);
  const std::size_t mask = size_ - 1;
  std::size_t i = hash & mask;
  while (table_[i].value != 0) i = (i + 1) & mask;
  table_[i] = {hash, value + 1};
  ++used_;
}

void Cover::Index::erase(std::uint32_t hash, std::uint32_t value) {
  const std::size_t mask = size_ - 1;
  std::size_t i = hash & mask;
  while (table_[i].value != value + 1) i = (i + 1) & mask;
  // Each entry after the hole that may stand in it (its home is not between the hole and it)
  // moves back into it, so every probe still reaches its entry.
  for (std::size_t j = (i + 1) & mask; table_[j].value != 0; j = (j + 1) & mask) {
    const std::size_t home = table_[j].hash & mask;
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (!stays) {
      table_[i] = table_[j];
      i = j;
    }
  }
  table_[i].value = 0;
  --used_;
}

void Cover::Index::prefetch(std::uint32_t hash) const {
  if (size_ == 0) return;
  // A probe goes on over a few entries, often into the next cache line.
  const std::size_t i = hash & (size_ - 1);
  dict::prefetch(&table_[i]);
  dict::prefetch(&table_[std::min(i + 8, size_ - 1)]);
}

void Cover::Index::clear() {
  std::free(table_);
  table_ = nullptr;
  size_ = used_ = 0;
}

void Cover::Index::swap(Index& other) noexcept {
  std::swap(table_, other.table_);
  std::swap(size_, other.size_);
  std::swap(used_, other.used_);
}

// ---- Cover

Cover::Cover(std::size_t want, std::size_t one_word_keys)
    : want_(want), one_word_keys_(one_word_keys) {
  // Room for what a full choice holds, so that growing copies nothing (and touches no page
  // twice); what is not used is never touched.
  if (want_ == 0) return;
  slots_.reserve(want_ + 1024);
  keys_.reserve(want_ + 1024);
  words_.reserve(16 * want_);
  by_key_.reserve(want_ + 1024);
}

std::uint32_t Cover::find_key(std::uint32_t hash, std::size_t length) const {
  return by_key_.find(hash, [&](std::uint32_t k) {
    const Key& key = keys_[k];
    if (key.length != length) return false;
    if (length <= kPackedDigits) return key.packed == packed_;
    // A long key is its word's key: compared digit by digit without making it.
    std::size_t at = 0;
    for (char c : text(slots_[key.slot])) {
      const char d = kBytes.digit[static_cast<unsigned char>(c)];
      if (d != 0 && d != key_[at++]) return false;
    }
    return true;
  });
}

std::uint32_t Cover::find_folded(std::uint32_t hash) const {
  return by_folded_.find(hash, [&](std::uint32_t s) {
    const Slot& slot = slots_[s];
    if (slot.size != folded_.size()) return false;
    const char* p = words_.data() + slot.text;
    for (std::size_t i = 0; i < folded_.size(); ++i) {
      if (fold(p[i]) != folded_[i]) return false;
    }
    return true;
  });
}

std::uint32_t Cover::new_slot(std::string_view word, std::uint64_t position, std::uint32_t key) {
  if (dead_ > words_.size() / 2 && words_.size() >= kCompactBytes) compact();
  std::uint32_t s;
  if (!free_slots_.empty()) {
    s = free_slots_.back();
    free_slots_.pop_back();
  } else {
    s = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[s];
  slot.position = position;
  slot.text = words_.size();
  slot.size = static_cast<std::uint32_t>(word.size());
  slot.capitals = capitals_;
  slot.key = key;
  slot.folded = 0;
  slot.below = kNone;
  slot.changed = false;
  slot.one_word = false;
  slot.in_folded = false;
  slot.used = true;
  words_.append(word);
  return s;
}

std::uint32_t Cover::new_key(std::uint32_t hash, std::size_t length, std::uint32_t slot,
                             bool one_word) {
  std::uint32_t k;
  if (!free_keys_.empty()) {
    k = free_keys_.back();
    free_keys_.pop_back();
  } else {
    k = static_cast<std::uint32_t>(keys_.size());
    keys_.emplace_back();
  }
  // A one-word key's words are always found by their folded form.
  keys_[k] = Key{packed_, static_cast<std::uint32_t>(length), slot, 1, kNone, one_word, one_word};
  by_key_.insert(hash, k);
  slots_[slot].key = k;
  return k;
}

void Cover::push(std::uint32_t s, std::uint32_t round, std::size_t length, std::uint32_t key_hash) {
  const std::uint64_t rank = stack_rank(round, length);
  const std::uint32_t hash = hash_rank(rank);
  std::uint32_t id = by_rank_.find(hash, [&](std::uint32_t t) { return stacks_[t].rank == rank; });
  if (id == kNone) {
    if (!free_stacks_.empty()) {
      id = free_stacks_.back();
      free_stacks_.pop_back();
    } else {
      id = static_cast<std::uint32_t>(stacks_.size());
      stacks_.emplace_back();
    }
    stacks_[id].rank = rank;  // its words' room is kept from an earlier use
    by_rank_.insert(hash, id);
    heap_.push_back(id);
    std::push_heap(heap_.begin(), heap_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return stacks_[a].rank < stacks_[b].rank;
    });
  }
  stacks_[id].words.push_back({s, key_hash});
}

void Cover::evict_last() {
  const std::uint32_t id = heap_.front();
  Stack& stack = stacks_[id];
  const Stack::Word last = stack.words.back();
  stack.words.pop_back();
  const std::uint32_t top = last.slot;
  Slot& slot = slots_[top];
  const bool round_zero = stack.rank < stack_rank(1, 0);
  if (stack.words.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return stacks_[a].rank < stacks_[b].rank;
    });
    heap_.pop_back();
    by_rank_.erase(hash_rank(stack.rank), id);
    free_stacks_.push_back(id);
  }
  if (slot.in_folded) by_folded_.erase(slot.folded, top);
  // A key's round-0 word goes last of its words (it ranks first), so with it the key goes.
  // (Its Key is not touched: it was no one-word key's, which are all take() looks for.)
  if (round_zero) {
    by_key_.erase(last.key_hash, slot.key);
    free_keys_.push_back(slot.key);
    prefetch(&keys_[slot.key]);  // the next new key is written there
  }
  dead_ += slot.size;
  slot.used = false;
  free_slots_.push_back(top);
  --kept_;
  // What pushing out the next words will touch, fetched ahead while other words are offered:
  // their slots and their keys' entries (the words of a stack went in long ago). Two ahead, as
  // words are often pushed out one right after the other.
  if (!heap_.empty()) {
    const Stack& next = stacks_[heap_.front()];
    const bool keys = next.rank < stack_rank(1, 0);
    const std::size_t n = next.words.size();
    for (std::size_t k = 1; k <= std::min<std::size_t>(n, 2); ++k) {
      const Stack::Word& w = next.words[n - k];
      // Both of the cache lines a slot may lie across.
      prefetch(&slots_[w.slot]);
      prefetch(reinterpret_cast<const char*>(&slots_[w.slot] + 1) - 1);
      if (keys) by_key_.prefetch(w.key_hash);
    }
  }
}

void Cover::compact() {
  std::string words;
  words.reserve(words_.size() - dead_);
  for (Slot& slot : slots_) {
    if (!slot.used) continue;
    const std::size_t at = words.size();
    words.append(text(slot));
    slot.text = at;
  }
  words_.swap(words);
  dead_ = 0;
}

std::uint32_t Cover::make_key(std::string_view word, std::size_t length) {
  if (length <= kPackedDigits) {
    packed_ = pack_key(word);
    return hash_packed(packed_, length);
  }
  key_.resize(word.size());
  char* out = key_.data();
  std::size_t n = 0;
  for (char c : word) {
    const char d = kBytes.digit[static_cast<unsigned char>(c)];
    out[n] = d;
    n += d != 0;
  }
  key_.resize(n);
  packed_ = 0;
  return hash_bytes(key_);
}

void Cover::make_folded(std::string_view word) {
  folded_.resize(word.size());
  char* out = folded_.data();
  for (std::size_t i = 0; i < word.size(); ++i) out[i] = fold(word[i]);
}

Cover::Offer Cover::offer(std::string_view word, bool changed) {
  const Counts counts = count_letters(word);
  Prepared p;
  prepare(word, counts.letters, counts.capitals, p);
  return offer(word, changed, p);
}

void Cover::describe(std::string_view word, std::uint32_t letters, std::uint32_t capitals,
                     std::size_t one_word_keys, Prepared& p) {
  p.letters = letters;
  p.capitals = capitals;
  p.keyed = letters > one_word_keys && letters <= kPackedDigits;
  if (!p.keyed) return;
  p.packed = pack_key(word);
  p.key_hash = hash_packed(p.packed, letters);
}

std::size_t Cover::refused_above() const {
  const std::size_t room = this->room();
  if (want_ == 0 || kept_ < room) return ~std::size_t{0};
  if (room == 0) return one_word_keys_;
  if (last_rank() < stack_rank(1, 0)) return static_cast<std::size_t>(last_rank());
  return ~std::size_t{0};
}

void Cover::fetch(const Prepared& p) const {
  if (!p.keyed) return;
  // A word refused on its length now is refused when it is offered: the last kept rank only
  // falls (see offer()).
  const std::size_t room = this->room();
  if (kept_ >= room && (room == 0 || (last_rank() < stack_rank(1, 0) && p.letters > last_rank())))
    return;
  by_key_.prefetch(p.key_hash);
}

void Cover::fetch_keys(const Prepared& p) const {
  if (!p.keyed) return;
  by_key_.find(p.key_hash, [this](std::uint32_t k) {
    prefetch(&keys_[k]);
    return false;
  });
}

Cover::Offer Cover::offer(std::string_view word, bool changed, const Prepared& p) {
  const std::uint64_t position = offered_++;
  if (want_ == 0) {
    ++considered_;
    return Offer::kNotChosen;
  }
  const Counts counts{p.letters, p.capitals};
  capitals_ = counts.capitals;
  const std::size_t length = counts.letters;
  if (length <= one_word_keys_) return offer_one_word(word, changed, position, length);

  const std::size_t room = this->room();
  const bool full = kept_ >= room;
  if (full) {
    if (room == 0) {
      ++considered_;
      return Offer::kNotChosen;
    }
    // The last kept word in round 0 with a shorter key: no kept word has a key this long (it
    // would rank after the last), so this is no repeat and its best rank comes after the last.
    // Most words of a long input end here.
    if (last_rank() < stack_rank(1, 0) && length > last_rank()) {
      ++considered_;
      return Offer::kNotChosen;
    }
  }
  std::uint32_t key_hash;
  if (p.keyed) {
    packed_ = p.packed;
    key_hash = p.key_hash;
  } else {
    key_hash = make_key(word, length);
  }
  std::uint32_t key = find_key(key_hash, length);
  std::uint32_t folded_hash = 0;
  if (key == kNone) {
    // No kept word has this key, so this is no repeat of one (a repeat has its key). When even
    // the best rank of its key comes after the last kept word it is refused. (Its place is
    // later than the last kept word's, so a tie of round and key length ranks it after.)
    if (full && stack_rank(0, length) >= last_rank()) {
      ++considered_;
      return Offer::kNotChosen;
    }
  } else {
    // A second word of the key: from now on its kept words are looked up by their folded form.
    // Until now the key had one word, its round-0 word.
    Key& k = keys_[key];
    if (!k.indexed) {
      Slot& first = slots_[k.slot];
      make_folded(text(first));
      first.folded = hash_bytes(folded_);
      first.in_folded = true;
      by_folded_.insert(first.folded, k.slot);
      k.indexed = true;
    }
    make_folded(word);
    folded_hash = hash_bytes(folded_);
    if (const std::uint32_t same = find_folded(folded_hash); same != kNone) {
      Slot& slot = slots_[same];
      if (counts.capitals < slot.capitals) {
        std::memcpy(words_.data() + slot.text, word.data(), word.size());
        slot.capitals = counts.capitals;
        slot.changed = changed;
      }
      return Offer::kDuplicate;
    }
  }
  ++considered_;
  const std::uint32_t round = key == kNone ? 0 : keys_[key].next_round;
  if (full) {
    if (stack_rank(round, length) >= last_rank()) {
      if (key != kNone) ++keys_[key].next_round;
      return Offer::kNotChosen;
    }
    // The last word is never of this key's: its words rank below this one, or it would not
    // be the last. So `key` stays.
    evict_last();
  }
  const std::uint32_t s = new_slot(word, position, key);
  Slot& slot = slots_[s];
  slot.changed = changed;
  if (key == kNone) {
    // A new key is not indexed yet; its entry is only written, never read back here.
    new_key(key_hash, length, s, false);
  } else {
    Key& k = keys_[key];
    k.next_round = round + 1;
    if (k.indexed) {
      slot.folded = folded_hash;
      slot.in_folded = true;
      by_folded_.insert(folded_hash, s);
    }
  }
  push(s, round, length, key_hash);
  ++kept_;
  return Offer::kKept;
}

Cover::Offer Cover::offer_one_word(std::string_view word, bool changed, std::uint64_t position,
                                   std::size_t length) {
  make_folded(word);
  const std::uint32_t folded_hash = hash_bytes(folded_);
  if (const std::uint32_t same = find_folded(folded_hash); same != kNone) {
    Slot& slot = slots_[same];
    if (capitals_ < slot.capitals) {
      // Fewer capitals than the key's word: this word is the key's now.
      const bool takes = capitals_ < slots_[keys_[slot.key].slot].capitals;
      std::memcpy(words_.data() + slot.text, word.data(), word.size());
      slot.capitals = capitals_;
      slot.changed = changed;
      if (takes) settle(slot.key, same);
    }
    return Offer::kDuplicate;
  }
  const std::uint32_t key_hash = make_key(word, length);
  const std::uint32_t key = find_key(key_hash, length);
  // A key whose word has no capital is settled: no later line can take it.
  if (key != kNone && slots_[keys_[key].slot].capitals == 0) return Offer::kKeyTaken;
  const std::uint32_t s = new_slot(word, position, key);
  Slot& slot = slots_[s];
  slot.folded = folded_hash;
  slot.changed = changed;
  slot.one_word = true;
  slot.in_folded = true;
  by_folded_.insert(folded_hash, s);
  if (key == kNone) {
    const std::uint32_t k = new_key(key_hash, length, s, true);
    keys_[k].forms = s;
    ++one_word_keys_seen_;
    ++considered_;
    // The one-word keys rank first: the other keys have one place less.
    while (kept_ > room()) evict_last();
    return Offer::kKept;
  }
  // Held, since a later form with fewer capitals may still make it the key's word.
  slot.below = keys_[key].forms;
  keys_[key].forms = s;
  // A later line wins only with fewer capitals.
  if (capitals_ < slots_[keys_[key].slot].capitals) settle(key, s);
  return Offer::kKeyTaken;
}

void Cover::settle(std::uint32_t k, std::uint32_t s) {
  keys_[k].slot = s;
  if (slots_[s].capitals != 0) return;
  // No line can take the key from a word without capitals: its other words are let go.
  for (std::uint32_t f = keys_[k].forms; f != kNone;) {
    Slot& form = slots_[f];
    const std::uint32_t next = form.below;
    if (f != s) {
      by_folded_.erase(form.folded, f);
      dead_ += form.size;
      form.used = false;
      free_slots_.push_back(f);
    }
    f = next;
  }
  slots_[s].below = kNone;
  keys_[k].forms = s;
}

template <class Put>
void Cover::take_slots(Put put) {
  // The one-word keys' words first, shortest keys first, as far as `want` goes; then the
  // others, which fit in what is left.
  std::vector<std::uint32_t> order;  // slots
  order.reserve(chosen());
  for (const Key& key : keys_) {
    if (key.one_word) order.push_back(key.slot);  // never let go
  }
  const auto by_rank = [this](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t ra = keys_[slots_[a].key].length, rb = keys_[slots_[b].key].length;
    return std::tie(ra, slots_[a].position) < std::tie(rb, slots_[b].position);
  };
  if (order.size() > want_) {
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(want_), order.end(),
                     by_rank);
    order.resize(want_);
  }
  // What is left to do needs the slots and the words' bytes alone: the rest goes first, so
  // that the sort's room is what it gave back.
  std::vector<Key>().swap(keys_);
  std::vector<std::uint32_t>().swap(free_keys_);
  std::vector<Stack>().swap(stacks_);
  std::vector<std::uint32_t>().swap(free_stacks_);
  std::vector<std::uint32_t>().swap(heap_);
  std::vector<std::uint32_t>().swap(free_slots_);
  by_key_.clear();
  by_folded_.clear();
  by_rank_.clear();
  const auto write = [&](std::size_t count, auto slot_at) {
    // The slots come in no order of their own: each is fetched ahead, and its word's bytes
    // once the slot is in.
    constexpr std::size_t kSlotsAhead = 32, kWordsAhead = 16;
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kSlotsAhead < count) {
        const Slot* ahead = &slots_[slot_at(i + kSlotsAhead)];
        prefetch(ahead);  // both of the cache lines a slot may lie across
        prefetch(reinterpret_cast<const char*>(ahead + 1) - 1);
      }
      if (i + kWordsAhead < count) prefetch(words_.data() + slots_[slot_at(i + kWordsAhead)].text);
      if (!put(slots_[slot_at(i)])) break;
    }
  };
  constexpr unsigned kSlotBits = 24;
  if (offered_ >> (64 - kSlotBits) == 0 && slots_.size() >> kSlotBits == 0) {
    // Each word as one number, its place above its slot, gathered in one pass over the slots:
    // sorting them reads no slot.
    std::vector<std::uint64_t> items;
    items.reserve(order.size() + kept_);
    for (std::uint32_t s : order) items.push_back(slots_[s].position << kSlotBits | s);
    std::vector<std::uint32_t>().swap(order);
    for (std::uint32_t s = 0; s < slots_.size(); ++s) {
      const Slot& slot = slots_[s];
      if (slot.used && !slot.one_word) items.push_back(slot.position << kSlotBits | s);
    }
    sort_by_position(items, offered_, [](std::uint64_t item) { return item >> kSlotBits; });
    constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
    write(items.size(),
          [&](std::size_t i) { return static_cast<std::uint32_t>(items[i] & kSlotMask); });
  } else {
    for (std::uint32_t s = 0; s < slots_.size(); ++s) {
      if (slots_[s].used && !slots_[s].one_word) order.push_back(s);
    }
    std::uint64_t highest = 0;
    for (std::uint32_t s : order) highest = std::max(highest, slots_[s].position);
    sort_by_position(order, highest, [this](std::uint32_t s) { return slots_[s].position; });
    write(order.size(), [&](std::size_t i) { return order[i]; });
  }
  std::string().swap(words_);
  dead_ = kept_ = one_word_keys_seen_ = 0;
  std::vector<Slot>().swap(slots_);
}

std::vector<Cover::Kept> Cover::take() {
  std::vector<Kept> kept;
  kept.reserve(chosen());
  take_slots([&](const Slot& slot) {
    kept.push_back({slot.position, std::string(text(slot)), slot.changed});
    return true;
  });
  return kept;
}

void Cover::take(const std::function<bool(std::string_view word, bool changed)>& put) {
  take_slots([&](const Slot& slot) { return put(text(slot), slot.changed); });
}

}  // namespace dict
