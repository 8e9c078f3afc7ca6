// Key packing and the key sort (see key_order.h).
//
// Packing reads eight characters at a time where they are eight letters. The sort is a
// most-significant-first radix sort over the packed words: within a run of keys that agree on
// their first words it finds, in one pass, the first word at which some key differs, sorts the
// run by that word (equal words keep their order) and goes on in each run of equal words. Where
// two neighbouring runs part, the digits their keys share follow from that word, so every place
// learns its shared prefix where the sort separates it from the place before.
#include "app/key_order.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/dictionary_format.h"
#include "app/digitword.h"

namespace app {

namespace {

// What each byte of a word gives its key: the digit's nibble (digit + 1) for a letter of either
// case, nothing for "-" and the double-quote character, and for anything else the
// invalid-character error. Both of those have high bits, which no nibble has.
constexpr std::uint8_t kInvalid = 0xF0;
constexpr std::uint8_t kSkipped = 0xFF;
struct KeyNibbles {
  std::uint8_t of[256];
  constexpr KeyNibbles() : of() {
    for (std::uint8_t& b : of) b = kInvalid;
    of[static_cast<std::uint8_t>('-')] = kSkipped;
    of[static_cast<std::uint8_t>('"')] = kSkipped;
    for (int c = 0; c < 26; ++c) {
      of['a' + c] = static_cast<std::uint8_t>(kLetterCodes[c] - '0' + 1);
      of['A' + c] = static_cast<std::uint8_t>(kLetterCodes[c] - '0' + 1);
    }
  }
};
constexpr KeyNibbles kKeyNibble;
// The table takes exactly the characters the format allows after a word's first.
static_assert([] {
  for (int c = 0; c < 256; ++c) {
    if ((kKeyNibble.of[c] != kInvalid) != dictionary_format::may_follow(static_cast<char>(c)))
      return false;
  }
  return true;
}());

// Eight characters at a time, for runs of letters. x holds eight characters, the first in its
// low byte (load_eight). non_letters marks with 0x80 each byte that is no ASCII letter, and
// letter_nibbles gives the nibbles of eight letters, the first in the top one: a letter's low
// five bits name it in either case, so two letters index a table of their two nibbles by those
// bits.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline std::uint64_t load_eight(const std::uint8_t* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  return x;
}
inline std::uint64_t non_letters(std::uint64_t x) {
  const std::uint64_t y = (x | 0x20 * kEveryByte) & (0x7F * kEveryByte);  // lower case, 7 bits
  const std::uint64_t from_a = y + (0x80 - 'a') * kEveryByte;             // top bit: at least 'a'
  const std::uint64_t past_z = y + (0x80 - 'z' - 1) * kEveryByte;         // top bit: beyond 'z'
  return ~(from_a & ~past_z & ~x) & (0x80 * kEveryByte);
}
struct PairNibbles {
  // of[second << 8 | first] for the five low bits of two letters: first's nibble, then second's.
  std::uint8_t of[0x2000];
  constexpr PairNibbles() : of() {
    for (int a = 1; a <= 26; ++a)
      for (int b = 1; b <= 26; ++b)
        of[b << 8 | a] =
            static_cast<std::uint8_t>(kKeyNibble.of['a' + a - 1] << 4 | kKeyNibble.of['a' + b - 1]);
  }
};
constexpr PairNibbles kPairNibbles;
inline std::uint32_t letter_nibbles(std::uint64_t x, std::uint64_t other = 0) {
  // The bytes marked in `other` (no letters) count as an "a", so that the letters beside them in
  // their pairs keep their nibbles; the caller drops the nibbles of those bytes.
  const std::uint64_t others = (other >> 7) * 0xFF;
  const std::uint64_t m = (x & 0x1F * kEveryByte & ~others) | (kEveryByte & others);
  return std::uint32_t(kPairNibbles.of[m & 0x1F1F]) << 24 |
         std::uint32_t(kPairNibbles.of[m >> 16 & 0x1F1F]) << 16 |
         std::uint32_t(kPairNibbles.of[m >> 32 & 0x1F1F]) << 8 | kPairNibbles.of[m >> 48 & 0x1F1F];
}

// Appends nibbles to packed words: `fill` nibbles wait in the low bits of `word`.
struct NibbleWriter {
  std::uint64_t* out;
  std::uint64_t word = 0;
  std::uint32_t fill = 0;
  std::uint32_t digits = 0;
  // The k nibbles (1..8) of v, the first in the top one.
  void put(std::uint64_t v, std::uint32_t k) {
    digits += k;
    if (fill + k < kDigitsPerWord) {
      word = word << (4 * k) | v;
      fill += k;
      return;
    }
    // The word takes the first 16 - fill nibbles; the rest begin the next.
    const std::uint32_t rest = fill + k - kDigitsPerWord;
    *out++ = word << (4 * (k - rest)) | v >> (4 * rest);
    word = v & ((std::uint64_t(1) << (4 * rest)) - 1);
    fill = rest;
  }
  void finish() {
    if (fill != 0) *out++ = word << (4 * (kDigitsPerWord - fill));
  }
};

// The packed word at `level` of key i (0 past its end).
inline std::uint64_t word_at(const std::uint64_t* packed, const PackedKey* keys, std::uint32_t i,
                             std::uint32_t level) {
  const PackedKey& k = keys[i];
  return level < k.words() ? packed[k.first + level] : 0;
}

// A packed word and its line, 12 bytes.
struct __attribute__((packed)) Keyed {
  std::uint64_t first;
  std::uint32_t second;
};
static_assert(sizeof(Keyed) == 12);

// Sorts a[0, n) by the words, keeping the order of equal ones; all of them agree on the bits of
// their words above the lowest `bits`. A radix sort from the highest bit in which they differ:
// by the next 12 bits (8 for a few thousand words or less, 4 for a few hundred) into buckets,
// in order, then each bucket by the bits below; a few words by insertion. Sorting is then one
// pass per 12 bits that tell the words apart, not per bit they share, and its counts stay small
// (32 KiB).
void sort_stable(Keyed* a, Keyed* spare, std::size_t n, std::uint32_t bits) {
  if (n <= 32) {
    for (std::size_t i = 1; i < n; ++i) {
      const Keyed x = a[i];
      std::size_t j = i;
      for (; j > 0 && a[j - 1].first > x.first; --j) a[j] = a[j - 1];
      a[j] = x;
    }
    return;
  }
  const std::uint64_t low = bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
  std::uint64_t any = 0, all = ~std::uint64_t(0);
  for (std::size_t i = 0; i < n; ++i) {
    any |= a[i].first;
    all &= a[i].first;
  }
  const std::uint64_t differ = (any ^ all) & low;
  if (differ == 0) return;  // all equal
  const std::uint32_t top = 64 - static_cast<std::uint32_t>(__builtin_clzll(differ));
  // About a few words per bucket, so that counting and walking the buckets costs no more than
  // moving the words; the counts of up to 256 buckets on the stack.
  const std::uint32_t width = n > 4096 ? 12 : n > 512 ? 8 : 4;
  const std::uint32_t shift = top > width ? top - width : 0;
  const std::uint32_t buckets = 1u << width;
  std::uint32_t small[2 * 256 + 1];
  std::vector<std::uint32_t> big;
  std::uint32_t* start = small;
  if (width > 8) {
    big.resize(2 * buckets + 1);
    start = big.data();
  }
  std::uint32_t* next = start + buckets + 1;
  std::fill(start, start + buckets + 1, 0u);
  for (std::size_t i = 0; i < n; ++i) ++start[((a[i].first >> shift) & (buckets - 1)) + 1];
  for (std::uint32_t v = 0; v < buckets; ++v) start[v + 1] += start[v];
  std::copy(start, start + buckets, next);
  for (std::size_t i = 0; i < n; ++i) spare[next[(a[i].first >> shift) & (buckets - 1)]++] = a[i];
  std::memcpy(static_cast<void*>(a), spare, n * sizeof(Keyed));
  if (shift == 0) return;
  for (std::uint32_t v = 0; v < buckets; ++v) {
    const std::uint32_t b = start[v], e = start[v + 1];
    if (e - b > 1) sort_stable(a + b, spare + b, e - b, shift);
  }
}

// The first level at or after `level` at which some key of order[lo, hi) has another word than
// the first key, or past the first key's words when every key equals it. One pass, each key read
// in one stretch from `level` on: keys that share a long prefix cost one read of it, not one pass
// over the run per word they share.
std::uint32_t first_difference(const std::uint64_t* packed, const PackedKey* keys,
                               const std::uint32_t* order, std::uint32_t lo, std::uint32_t hi,
                               std::uint32_t level) {
  const PackedKey& head = keys[order[lo]];
  const std::uint64_t* a = packed + head.first;
  const std::uint32_t a_words = head.words();
  std::uint32_t differ = a_words + 1;  // past the first key's end: none differs yet
  for (std::uint32_t k = lo + 1; k < hi && differ > level; ++k) {
    const PackedKey& key = keys[order[k]];
    const std::uint64_t* b = packed + key.first;
    const std::uint32_t b_words = key.words();
    std::uint32_t j = level;
    const std::uint32_t both = std::min(std::min(a_words, b_words), differ);
    while (j < both && a[j] == b[j]) ++j;
    // Past the shorter key's end its words are 0, and no word of a key is 0.
    if (j < differ && (j < both || a_words != b_words)) differ = j;
  }
  return differ;
}

// Marks a place whose key is equal to the one before it, until the end of the sort.
constexpr std::uint32_t kSameKey = 0xFFFFFFFFu;

class Sorter {
 public:
  Sorter(const std::uint64_t* packed, const PackedKey* keys, std::uint32_t* order,
         std::uint32_t* shared, std::uint32_t count)
      : packed_(packed), keys_(keys), order_(order), shared_(shared) {
    scratch_.reserve(count);
  }

  // Puts order[lo, hi) in key order, keeping the present order among equal keys. Every key of
  // the run agrees on the words before `level`. Sets shared[k] at every place of the run after
  // lo whose key differs from the one before it (the others keep kSameKey).
  void sort(std::uint32_t lo, std::uint32_t hi, std::uint32_t level) {
    while (hi - lo > 1) {
      level = first_difference(packed_, keys_, order_, lo, hi, level);
      if (level > keys_[order_[lo]].words()) return;  // every key of the run is the same
      // The run's words at this level with their keys, sorted (equal words keep their order);
      // then each run of equal words in turn.
      scratch_.clear();
      for (std::uint32_t k = lo; k < hi; ++k)
        scratch_.push_back(Keyed{word_at(packed_, keys_, order_[k], level), order_[k]});
      spare_.resize(scratch_.size());
      sort_stable(scratch_.data(), spare_.data(), scratch_.size(), 64);
      // Where two runs of equal words part, their keys share the words before this level and
      // the leading digits of these two words. The runs that go on (not past every key's end)
      // are noted before the deeper sorts reuse the scratch.
      std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
      for (std::uint32_t a = lo; a < hi;) {
        const std::uint64_t w = scratch_[a - lo].first;
        std::uint32_t b = a + 1;
        while (b < hi && scratch_[b - lo].first == w) ++b;
        if (a > lo) {
          const std::uint64_t before = scratch_[a - 1 - lo].first;
          shared_[a] =
              level * kDigitsPerWord + static_cast<std::uint32_t>(__builtin_clzll(before ^ w)) / 4;
        }
        if (b - a > 1 && w != 0) runs.emplace_back(a, b);
        a = b;
      }
      for (std::uint32_t k = lo; k < hi; ++k) order_[k] = scratch_[k - lo].second;
      if (runs.empty()) return;
      // Every run but the largest by a deeper call, the largest by this one: the calls nest at
      // most log2(keys) deep, however the keys are made.
      std::size_t largest = 0;
      for (std::size_t r = 1; r < runs.size(); ++r)
        if (runs[r].second - runs[r].first > runs[largest].second - runs[largest].first)
          largest = r;
      for (std::size_t r = 0; r < runs.size(); ++r)
        if (r != largest) sort(runs[r].first, runs[r].second, level + 1);
      lo = runs[largest].first;
      hi = runs[largest].second;
      ++level;
    }
  }

 private:
  const std::uint64_t* packed_;
  const PackedKey* keys_;
  std::uint32_t* order_;
  std::uint32_t* shared_;
  HeapVector<Keyed> scratch_, spare_;
};

// The first sort of many keys: by the first four digits of each, as buckets in digit order
// (a nibble is 0..10: a digit, or 0 past the key's end, so four of them name one of 11^4
// buckets), filled in line order; then each bucket by the rest of its first words, and each run
// of equal first words that goes on past them by the Sorter from the second word on. Fills
// order[] and every shared[] that differs from its place before within the first words.
constexpr std::uint32_t kNibbleValues = 11;
constexpr std::uint32_t kFourDigitBuckets =
    kNibbleValues * kNibbleValues * kNibbleValues * kNibbleValues;
struct PairBuckets {
  // of[b] for the byte b of two nibbles (each 0..10): their place among the 121 pairs.
  std::uint8_t of[256];
  constexpr PairBuckets() : of() {
    for (std::uint32_t b = 0; b < 256; ++b)
      of[b] = static_cast<std::uint8_t>((b >> 4) * kNibbleValues + (b & 15));
  }
};
constexpr PairBuckets kPairBucket;
inline std::uint32_t four_digit_bucket(std::uint64_t w) {
  return kPairBucket.of[w >> 56] * (kNibbleValues * kNibbleValues) + kPairBucket.of[w >> 48 & 0xFF];
}

// `start` holds each bucket's count at start[bucket + 1] (0 at start[0]).
void sort_by_first_words(const std::uint64_t* packed, const PackedKey* keys, std::uint32_t* order,
                         std::uint32_t* shared, std::uint32_t count,
                         HeapVector<std::uint32_t>& start) {
  std::uint32_t largest = 0;
  for (std::uint32_t v = 0; v < kFourDigitBuckets; ++v) {
    if (start[v + 1] > largest) largest = start[v + 1];
    start[v + 1] += start[v];
  }
  // Every place is written by the scatter, so the array is not cleared first.
  struct Places {
    Keyed* p;
    explicit Places(std::uint32_t n) : p(HeapAllocator<Keyed>().allocate(n)) {}
    ~Places() { HeapAllocator<Keyed>().deallocate(p, 0); }
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;
    Keyed& operator[](std::size_t k) const { return p[k]; }
    Keyed* data() const { return p; }
  } a(count);
  {
    HeapVector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t w = packed[keys[i].first];
      a[next[four_digit_bucket(w)]++] = Keyed{w, i};
    }
  }
  HeapVector<Keyed> spare;
  for (std::uint32_t v = 0; v < kFourDigitBuckets; ++v) {
    const std::uint32_t b = start[v], n = start[v + 1] - b;
    if (n <= 1) continue;
    if (n > 32 && spare.empty()) spare.resize(largest);
    sort_stable(a.data() + b, spare.data(), n, 48);  // the words agree on their top 16 bits
  }
  for (std::uint32_t k = 0; k < count; ++k) order[k] = a[k].second;
  Sorter sorter(packed, keys, order, shared, 0);
  for (std::uint32_t k = 1, run = 0; k <= count; ++k) {
    if (k < count && a[k].first == a[k - 1].first) continue;
    // A run of equal first words [run, k): keys that end inside that word are equal; the others
    // are told apart by their later words.
    if (k - run > 1 && (a[run].first & 15) != 0) sorter.sort(run, k, 1);
    if (k < count)
      shared[k] = static_cast<std::uint32_t>(__builtin_clzll(a[k - 1].first ^ a[k].first)) / 4;
    run = k;
  }
}

}  // namespace

std::int32_t pack_key(const std::uint8_t* text, std::uint32_t n, std::uint64_t* out,
                      std::uint32_t* length, std::uint32_t readable) {
  NibbleWriter w{out};
  std::uint32_t i = 0;
  // A word of fewer than eight letters, with eight bytes to read.
  if (n < 8 && readable >= 8) {
    const std::uint64_t x = load_eight(text);
    const std::uint64_t other = non_letters(x);
    if ((other & ((std::uint64_t(1) << (8 * n)) - 1)) == 0) {
      w.put(letter_nibbles(x, other) >> (4 * (8 - n)), n);
      w.finish();
      *length = w.digits;
      return 1;
    }
  }
  // Eight characters at a time: the letters up to the first other character, then that one
  // (a "-" or '"', which gives nothing, or an invalid one).
  for (; n - i >= 8;) {
    const std::uint64_t x = load_eight(text + i);
    const std::uint64_t other = non_letters(x);
    if (other == 0) {
      w.put(letter_nibbles(x), 8);
      i += 8;
      continue;
    }
    const auto letters = static_cast<std::uint32_t>(__builtin_ctzll(other)) / 8;
    if (letters != 0) w.put(letter_nibbles(x, other) >> (4 * (8 - letters)), letters);
    if (kKeyNibble.of[text[i + letters]] == kInvalid) return -1;
    i += letters + 1;
  }
  // The last characters: in a word of eight or more, the eight that end it, when the ones still
  // to take are all letters; else one by one.
  const std::uint32_t left = n - i;
  if (left != 0 && n >= 8) {
    const std::uint64_t x = load_eight(text + n - 8);
    const std::uint64_t other = non_letters(x);
    if ((other >> (8 * (8 - left))) == 0) {
      w.put(letter_nibbles(x, other) & ((std::uint32_t(1) << (4 * left)) - 1), left);
      i = n;
    }
  }
  for (; i < n; ++i) {
    const std::uint8_t nibble = kKeyNibble.of[text[i]];
    if (nibble == kSkipped) continue;
    if (nibble == kInvalid) return -1;
    w.put(nibble, 1);
  }
  w.finish();
  *length = w.digits;
  return static_cast<std::int32_t>(w.out - out);
}

KeyOrder order_keys(const std::uint64_t* packed, const PackedKey* keys, std::uint32_t count) {
  KeyOrder sorted;
  sorted.order.resize(count);
  sorted.shared.assign(count, kSameKey);
  // Many keys that differ in their first four digits go to buckets first; others (a few, or
  // keys with a long common start) to the Sorter alone.
  // One pass over the first words for both: whether they differ there, and the buckets' counts.
  // When the first, middle and last keys begin alike, the keys may all do (one key's words, a
  // long shared prefix): that is asked alone first, without the counts' 57 KiB.
  std::uint64_t any = 0, all = ~std::uint64_t(0);
  HeapVector<std::uint32_t> start;
  if (count >= 1024) {
    const std::uint64_t head = packed[keys[0].first] >> 48;
    if (head == packed[keys[count / 2].first] >> 48 &&
        head == packed[keys[count - 1].first] >> 48) {
      for (std::uint32_t i = 0; i < count; ++i) {
        any |= packed[keys[i].first];
        all &= packed[keys[i].first];
      }
    }
    if (((any ^ all) >> 48) != 0 || any == 0) {
      any = 0;
      all = ~std::uint64_t(0);
      start.assign(kFourDigitBuckets + 1, 0);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t w = packed[keys[i].first];
        any |= w;
        all &= w;
        ++start[four_digit_bucket(w) + 1];
      }
    }
  }
  if (count >= 1024 && ((any ^ all) >> 48) != 0) {
    sort_by_first_words(packed, keys, sorted.order.data(), sorted.shared.data(), count, start);
  } else {
    for (std::uint32_t i = 0; i < count; ++i) sorted.order[i] = i;
    Sorter sorter(packed, keys, sorted.order.data(), sorted.shared.data(), count);
    sorter.sort(0, count, 0);
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    if (k == 0) {
      sorted.shared[0] = 0;
    } else if (sorted.shared[k] == kSameKey) {
      sorted.shared[k] = keys[sorted.order[k]].length;
      continue;
    }
    ++sorted.distinct;
  }
  return sorted;
}

}  // namespace app
