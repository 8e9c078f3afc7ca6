// LOAD.DICTIONARY: reads the code word dictionary and files every word under its digit key.
//
// Each line is one word: an ASCII letter, then letters, '-' and '"'. Its digit key has one digit
// per letter through kLetterCodes (case ignored); '-' and '"' give none. The map entry of the
// key holds the words as written, in file order; a word listed twice is stored twice. Checks run
// in this order, each raising at line 49: the 75,000-line limit (before the line is looked at),
// the first character, then every character from the left.
//
// The load runs in two steps, so that no word costs a search of the map:
//   1. Every line is read and checked in file order (so every report comes at the line it
//      always did) and kept with its key, packed 16 digits to a 64-bit word: digit d is the
//      nibble d + 1, the first digit in the top nibble, and nibble 0 pads behind the key. Such
//      words compare as the keys do (a proper prefix first), so long keys compare 16 digits at
//      a time.
//   2. The lines are put in key order (equal keys in file order) by a sort over those words, one
//      word position at a time, that skips a position where every key of a run has the same
//      word (a shared prefix costs one look per 16 digits). Then each distinct key becomes one
//      map entry, appended behind the last (put_last), and its words are piled in file order.
// The map that results has the same keys, order and heaps as one filled by put_at line by line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/context_text.h"
#include "app/digitword.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/map.h"
#include "runtime/containers/pools.h"
#include "runtime/exceptions/messages.h"
#include "runtime/io/text_reader.h"
#include "runtime/strings/hunk.h"
#include "runtime/strings/string_ops.h"

namespace app {

constinit korva::MethodDescriptor kLoadDictionary{"LOAD.DICTIONARY", 2};

namespace {

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineLoadWord = 49;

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

// Eight characters at a time, for runs of letters: whether the eight bytes of x (in memory
// order) are all ASCII letters, and their eight nibbles. A letter's low five bits name it in
// either case, so two letters index a table of their two nibbles by those bits.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline bool all_letters(std::uint64_t x) {
  const std::uint64_t y = (x | 0x20 * kEveryByte) & (0x7F * kEveryByte);  // lower case, 7 bits
  const std::uint64_t from_a = y + (0x80 - 'a') * kEveryByte;             // top bit: at least 'a'
  const std::uint64_t past_z = y + (0x80 - 'z' - 1) * kEveryByte;         // top bit: beyond 'z'
  return (from_a & ~past_z & ~x & (0x80 * kEveryByte)) == 0x80 * kEveryByte;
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
// The 32 bits of eight letters' nibbles, the first in the top one; the bytes of x are the
// letters in memory order.
inline std::uint32_t letter_nibbles(std::uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  x = __builtin_bswap64(x);
#endif
  const std::uint64_t m = x & 0x1F * kEveryByte;
  return std::uint32_t(kPairNibbles.of[m & 0x1F1F]) << 24 |
         std::uint32_t(kPairNibbles.of[m >> 16 & 0x1F1F]) << 16 |
         std::uint32_t(kPairNibbles.of[m >> 32 & 0x1F1F]) << 8 | kPairNibbles.of[m >> 48 & 0x1F1F];
}

constexpr std::uint32_t kDigitsPerWord = 16;

const korva::StaticString kLimitLead{"limit = "};
const korva::StaticString kLineNumberLead{"line "};

// The loader's working arrays of a fixed size per line (the lines, their order, the sort's
// entries and their marks: at most 41 bytes a line) live in the process heap, like everything the load builds:
// what they free is then reused by the map and the index, instead of being memory of its own
// that the process keeps touched to the end. The packed keys, which grow with the keys'
// lengths, stay outside it, so the room that the strings have in the region is as it was
// within those few bytes a line.
template <class T>
struct HeapAllocator {
  using value_type = T;
  HeapAllocator() = default;
  template <class U>
  HeapAllocator(const HeapAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > 0xFFFFFFFFu / sizeof(T)) korva::raise_out_of_memory();  // beyond a 32-bit size
    return static_cast<T*>(korva::host(korva::raw_allocate(static_cast<std::uint32_t>(n *
                                                                                      sizeof(T)))));
  }
  void deallocate(T* p, std::size_t) { korva::raw_free(korva::addr_of(p)); }
  friend bool operator==(const HeapAllocator&, const HeapAllocator&) { return true; }
};
template <class T>
using HeapVector = std::vector<T, HeapAllocator<T>>;

// Releases the reader's private record and strings when the scope is left by any path.
// One dictionary line: the word as read (owned here until it is piled) and where its key's
// packed words lie.
struct Line {
  korva::Str word;
  std::uint32_t first;   // index of its first packed word
  std::uint32_t length;  // digits of its key
  std::uint32_t words() const { return (length + kDigitsPerWord - 1) / kDigitsPerWord; }
};

// The packed words of every key, one after another: a growing array whose room is made
// ahead of a line without clearing it (every word of a key is written before it is read).
class PackedWords {
 public:
  PackedWords() = default;
  PackedWords(const PackedWords&) = delete;
  PackedWords& operator=(const PackedWords&) = delete;
  ~PackedWords() { std::free(data_); }
  std::uint64_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::uint64_t operator[](std::size_t i) const { return data_[i]; }
  // Room for n more words behind the present ones.
  void make_room(std::size_t n) {
    if (size_ + n <= capacity_) return;
    const std::size_t capacity = std::max(2 * capacity_, size_ + n);
    auto* grown =
        static_cast<std::uint64_t*>(std::realloc(data_, capacity * sizeof(std::uint64_t)));
    if (!grown) korva::raise_out_of_memory();
    data_ = grown;
    capacity_ = capacity;
  }
  void set_size(std::size_t n) { size_ = n; }

 private:
  std::uint64_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The lines of the file and their packed keys. Words not yet piled (a piled word's slot here is
// cleared) are released when the load is left by a raise.
class Lines {
 public:
  Lines() = default;
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  ~Lines() {
    for (const Line& l : lines_) korva::string_release(l.word);
  }

  HeapVector<Line>& lines() { return lines_; }
  const HeapVector<Line>& lines() const { return lines_; }
  PackedWords& packed() { return packed_; }
  const PackedWords& packed() const { return packed_; }
  // The packed word at `level` of line i (0 past its key's end).
  std::uint64_t word(std::uint32_t i, std::uint32_t level) const {
    const Line& l = lines_[i];
    return level < l.words() ? packed_[l.first + level] : 0;
  }

 private:
  HeapVector<Line> lines_;
  PackedWords packed_;
};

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
std::uint32_t first_difference(const Lines& lines, const std::uint32_t* order, std::uint32_t lo,
                               std::uint32_t hi, std::uint32_t level) {
  const std::uint64_t* packed = lines.packed().data();
  const Line& head = lines.lines()[order[lo]];
  const std::uint64_t* a = packed + head.first;
  const std::uint32_t a_words = head.words();
  std::uint32_t differ = a_words + 1;  // past the first key's end: none differs yet
  for (std::uint32_t k = lo + 1; k < hi && differ > level; ++k) {
    const Line& l = lines.lines()[order[k]];
    const std::uint64_t* b = packed + l.first;
    const std::uint32_t b_words = l.words();
    std::uint32_t j = level;
    const std::uint32_t both = std::min(std::min(a_words, b_words), differ);
    while (j < both && a[j] == b[j]) ++j;
    // Past the shorter key's end its words are 0, and no word of a key is 0.
    if (j < differ && (j < both || a_words != b_words)) differ = j;
  }
  return differ;
}

// Puts order[lo, hi) in key order, keeping the present order among equal keys. Every key of the
// run agrees on the words before `level`. starts[k] becomes 1 where the key of order[k] differs
// from the key before it in the run (the caller has cleared starts[lo, hi)).
void sort_keys(const Lines& lines, std::uint32_t* order, std::uint8_t* starts, std::uint32_t lo,
               std::uint32_t hi, std::uint32_t level, HeapVector<Keyed>& scratch,
               HeapVector<Keyed>& spare) {
  while (hi - lo > 1) {
    level = first_difference(lines, order, lo, hi, level);
    if (level > lines.lines()[order[lo]].words()) return;  // every key of the run is the same
    // The run's words at this level with their lines, sorted (equal words keep their order);
    // then each run of equal words in turn.
    scratch.clear();
    for (std::uint32_t k = lo; k < hi; ++k)
      scratch.push_back(Keyed{lines.word(order[k], level), order[k]});
    spare.resize(scratch.size());
    sort_stable(scratch.data(), spare.data(), scratch.size(), 64);
    // The runs of equal words that go on (not past every key's end), noted before the deeper
    // sorts reuse the scratch; a run's first key differs from the one before it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (std::uint32_t a = lo; a < hi;) {
      const std::uint64_t w = scratch[a - lo].first;
      std::uint32_t b = a + 1;
      while (b < hi && scratch[b - lo].first == w) ++b;
      if (a > lo) starts[a] = 1;
      if (b - a > 1 && w != 0) runs.emplace_back(a, b);
      a = b;
    }
    for (std::uint32_t k = lo; k < hi; ++k) order[k] = scratch[k - lo].second;
    if (runs.empty()) return;
    // Every run but the largest by a deeper call, the largest by this one: the calls nest at
    // most log2(lines) deep, however the keys are made.
    std::size_t largest = 0;
    for (std::size_t r = 1; r < runs.size(); ++r)
      if (runs[r].second - runs[r].first > runs[largest].second - runs[largest].first) largest = r;
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (r != largest)
        sort_keys(lines, order, starts, runs[r].first, runs[r].second, level + 1, scratch, spare);
    lo = runs[largest].first;
    hi = runs[largest].second;
    ++level;
  }
}

// The key of a line as a new string value, unpacked from its words eight digits at a time: the
// eight nibbles of half a word are spread to eight bytes (a nibble d + 1 becomes the character
// '0' + d; padding becomes '/', past the key's end).
korva::Str key_string(const Line& l, const std::uint64_t* packed, std::vector<std::uint8_t>& text) {
  constexpr std::uint64_t kToDigit = 0x2F2F2F2F2F2F2F2Full;  // '0' - 1 in every byte
  // Eight nibbles (the first in the top one) to eight bytes in memory order.
  auto spread = [](std::uint64_t x) {
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    return __builtin_bswap64(x) + kToDigit;  // the top nibble was in the top byte
  };
  text.resize(std::size_t(l.words()) * kDigitsPerWord);
  std::uint8_t* out = text.data();
  for (std::uint32_t k = 0; k < l.words(); ++k, out += kDigitsPerWord) {
    const std::uint64_t w = packed[l.first + k];
    const std::uint64_t head = spread(w >> 32), tail = spread(w & 0xFFFFFFFFu);
    std::memcpy(out, &head, 8);
    std::memcpy(out + 8, &tail, 8);
  }
  return korva_run::make_string(text.data(), l.length);
}

}  // namespace

std::int32_t load_dictionary(korva::Map& map, korva::Str path, std::uint32_t* longest_word) {
  using korva::msg::P;
  korva::MethodFrame frame(kLoadDictionary);
  korva::drain(map);
  map = korva::Map{};
  korva::TextReader reader{};
  korva::TextReaderCleanup cleanup{reader};
  reader.path = korva::string_copy(path);
  korva::sequence_start(reader.head);
  Lines lines;
  HeapVector<Line>& all = lines.lines();
  PackedWords& packed = lines.packed();
  // Room for every line the file may have and four words (64 digits) of key per line: reserved,
  // so only what is written is touched, and the usual dictionary never moves them.
  all.reserve(kDictionaryLimit);
  packed.make_room(4 * std::size_t(kDictionaryLimit));
  std::int32_t count = 0;
  std::int32_t shortest = 0;
  std::uint32_t longest = 0;
  for (;;) {
    korva::read_text(&reader);
    if (reader.head.state == korva::kSequenceFinished) break;
    if (count >= kDictionaryLimit)
      korva::raise_exception(korva::msg::error(P::TooManyCodeWords), numbered(kLimitLead, count),
                             kLineLoadWord);
    ++count;
    std::uint8_t scratch[3];
    std::uint32_t n;
    const std::uint8_t* text = korva::text_of(reader.line, scratch, &n);
    if (n > longest) longest = n;
    if (n == 0 || !dictionary_format::is_letter(static_cast<char>(text[0])))
      korva::raise_exception(korva::msg::error(P::CodeWordNoLetter),
                             numbered(kLineNumberLead, count), kLineLoadWord);
    // Room for the longest key the line can give; the words are then written straight there.
    const std::size_t first = packed.size();
    packed.make_room(n / kDigitsPerWord + 1);
    std::uint64_t* out = packed.data() + first;
    std::uint64_t word = 0;
    std::uint32_t length = 0, fill = 0, i = 0;
    // Eight letters at a time where eight letters follow; any other character (a "-", '"', an
    // invalid one, or one of the last seven of the line) alone, so the first invalid character
    // from the left is the one reported.
    for (; i < n; ++i) {
      if (i + 8 <= n) {
        std::uint64_t x;
        std::memcpy(&x, text + i, 8);
        if (all_letters(x)) {
          const std::uint64_t eight = letter_nibbles(x);
          length += 8;
          i += 7;
          if (fill <= 8) {
            word = word << 32 | eight;
            fill += 8;
          } else {
            // The word takes the first 16 - fill nibbles; the rest begin the next.
            const std::uint32_t rest = fill - 8;
            *out++ = word << (4 * (16 - fill)) | eight >> (4 * rest);
            word = eight & ((std::uint64_t(1) << (4 * rest)) - 1);
            fill = rest;
            continue;
          }
          if (fill == kDigitsPerWord) {
            *out++ = word;
            word = 0;
            fill = 0;
          }
          continue;
        }
      }
      const std::uint8_t nibble = kKeyNibble.of[text[i]];
      if (nibble == kSkipped) continue;
      if (nibble == kInvalid)
        korva::raise_exception(korva::msg::error(P::CodeWordInvalidChar),
                               numbered(kLineNumberLead, count), kLineLoadWord);
      word = word << 4 | nibble;
      ++length;
      if (++fill == kDigitsPerWord) {
        *out++ = word;
        word = 0;
        fill = 0;
      }
    }
    if (fill != 0) *out++ = word << (4 * (kDigitsPerWord - fill));
    packed.set_size(static_cast<std::size_t>(out - packed.data()));
    // The line now belongs to the load, which the reader would otherwise release at its next
    // read: the same string as a copy, without the copy.
    all.push_back(Line{reader.line, static_cast<std::uint32_t>(first), length});
    reader.line = korva::Str();
    const auto key_length = static_cast<std::int32_t>(length);
    if (shortest == 0 || key_length < shortest) shortest = key_length;
  }

  if (longest_word) *longest_word = longest;
  const auto total = static_cast<std::uint32_t>(all.size());
  HeapVector<std::uint32_t> order(total);
  for (std::uint32_t i = 0; i < total; ++i) order[i] = i;
  HeapVector<std::uint8_t> starts(total);  // starts[k]: the key of order[k] is a new one
  {
    HeapVector<Keyed> scratch, spare;
    scratch.reserve(total);
    sort_keys(lines, order.data(), starts.data(), 0, total, 0, scratch, spare);
  }
  std::vector<std::uint8_t> key_text;
  korva::MapEntry* entry = nullptr;
  for (std::uint32_t k = 0; k < total; ++k) {
    const std::uint32_t i = order[k];
    // The keys come in key order, scattered over the lines: their lines and packed words are
    // fetched some keys ahead, so that the misses of a large dictionary overlap.
    if (k + 16 < total) __builtin_prefetch(&all[order[k + 16]]);
    if (k + 8 < total) {
      const Line& ahead = all[order[k + 8]];
      const std::uint64_t* words = packed.data() + ahead.first;
      __builtin_prefetch(words);
      if (ahead.words() > 8) __builtin_prefetch(words + 8);
      if (ahead.words() > 16) __builtin_prefetch(words + 16);
    }
    if (!entry || starts[k])
      entry =
          korva::put_last(map, korva::String::adopt(key_string(all[i], packed.data(), key_text)));
    *korva::pile_at(entry->value) = all[i].word;
    all[i].word = korva::Str();
  }
  return shortest;
}

}  // namespace app
