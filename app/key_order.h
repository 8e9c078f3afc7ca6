// The dictionary's digit keys, packed sixteen digits to a 64-bit word, and their stable sort.
//
// Packing: digit d is the nibble d + 1, the first digit in the top nibble of a key's first word,
// and nibble 0 pads behind the key's last digit. No word of a key is 0, and words compare as the
// keys do (a proper prefix first), so a sort compares sixteen digits at a time.
//
// The sort puts the keys in ascending digit order, equal keys in the order given, and says for
// each place how many digits its key shares with the key before it: what the loader needs to
// make one map entry per distinct key and to build the digit index along the sorted keys,
// without comparing keys again.
#pragma once

#include <cstdint>

#include "app/heap_vector.h"

namespace app {

inline constexpr std::uint32_t kDigitsPerWord = 16;

// Where a key's packed words lie (an index into the array of every key's words) and its length
// in digits.
struct PackedKey {
  std::uint32_t first;
  std::uint32_t length;
  std::uint32_t words() const { return (length + kDigitsPerWord - 1) / kDigitsPerWord; }
};

// Packs the key of the n characters at `text` (a dictionary word: each ASCII letter, of either
// case, gives its digit; '-' and '"' give none) into out, which has room for n / 16 + 1 words.
// Sets *length to the key's digits and returns the number of words written; returns -1 when a
// character is none of those (out then holds nothing of use). `readable` (at least n) bytes
// from `text` may be read: a short word with eight of them is read in one go.
std::int32_t pack_key(const std::uint8_t* text, std::uint32_t n, std::uint64_t* out,
                      std::uint32_t* length, std::uint32_t readable);
inline std::int32_t pack_key(const std::uint8_t* text, std::uint32_t n, std::uint64_t* out,
                             std::uint32_t* length) {
  return pack_key(text, n, out, length, n);
}

// The keys in order: order[k] is the index of the key at place k; shared[k] the number of digits
// it shares with the key at place k - 1 (0 at place 0; the key's whole length when it equals
// that key); `distinct` the number of distinct keys.
struct KeyOrder {
  HeapVector<std::uint32_t> order;
  HeapVector<std::uint32_t> shared;
  std::uint32_t distinct = 0;
};

// Sorts keys[0, count), whose words lie in `packed`.
KeyOrder order_keys(const std::uint64_t* packed, const PackedKey* keys, std::uint32_t count);

}  // namespace app
