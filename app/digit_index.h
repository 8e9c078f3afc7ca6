// The digit index: a trie of the dictionary's keys over the digits 0-9, so that the entries whose
// keys are prefixes of a run of digits are found one digit at a time, in ascending key order.
//
// The map stays the dictionary's store; the index only refers to its entries. DIGITWORD owns one
// DigitIndex beside the map, builds it by one pass over the loaded map's entries (they are then
// stable: nothing is inserted until the map is drained), hands it to the search and to PARTIAL,
// and clears it before the map is drained.
//
// Layout: one block of the process heap holding `count` nodes of 8 bytes, node 0 the root (the
// empty key):
//   0  entry   Ptr32<MapEntry>  the entry whose key is this node's digits; or, at a tail, the one
//                               key below it; 0 for none
//   4  links   u32              bits 0..9: child mask (bit d set = a child for digit d);
//                               bits 10..31: index of the first child, or, for a node without
//                               children, 0 (a plain leaf: its key is as long as its depth) or
//                               the offset of its tail in the tail block
// The children of a node lie next to each other in ascending digit order, so the child for digit
// d is first + (number of mask bits below d). No node stores more than its set bits.
// A tail: where the path below a node leads to a single key, the chain of one-child nodes down
// to it is left out and that node (no children) holds the key's entry. Its tail record, in a
// second block, is the key's length (one byte) and the key's digits past the node's depth, so a
// walk that reaches it compares them with its own digits without reading the key. Offset 0 of
// the tail block is unused, so 0 means "no tail".
// Invariants: every node but the root has an entry or a child; keys longer than the longest
// phone number (50 digits) are left out (they can be no prefix of a phone number's digits), so
// there are at most 1 + 50 * 75000 < 2^22 nodes (on a German dictionary about 2.3 per key) and
// the tail block holds at most 1 + 51 * 75000 < 2^22 bytes. Every match the walk reports carries
// its key's length, so no caller reads a key to learn it.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/containers/map.h"

namespace app {

struct DigitNode {
  korva::Ptr32<korva::MapEntry> entry;
  std::uint32_t links;
};
static_assert(sizeof(DigitNode) == 8);

inline constexpr std::uint32_t kDigitMaskBits = 10;
inline constexpr std::uint32_t kDigitMask = (1u << kDigitMaskBits) - 1;

// The index of one map (all zero = empty: no node, every walk finds nothing).
struct DigitIndex {
  korva::Addr nodes = 0;  // block of `count` DigitNodes
  korva::Addr tails = 0;  // block of the tail records
  std::uint32_t count = 0;
};

// An entry whose key is a prefix of some digits, and that key's length.
struct DigitMatch {
  korva::Ptr32<korva::MapEntry> entry;
  std::uint32_t length;
};
static_assert(sizeof(DigitMatch) == 8);

// Where a walk along some digits stands: the node reached and the digits consumed so far.
struct DigitCursor {
  std::uint32_t node;
  std::uint32_t depth;
};

// Builds the index over every entry of the map (replacing what `index` held).
void digit_index_build(DigitIndex& index, korva::Map& map);
// Gives the index's blocks back; the index is empty afterwards.
void digit_index_clear(DigitIndex& index);

// The next match along the n digits (ASCII '0'..'9'), starting from the cursor (a fresh cursor is
// {0, 0}): its entry is none when no longer key is a prefix of them. The cursor is kept in
// registers for the whole walk and stored once, at the end; its depth is then the number of
// digits the walk has consumed (its steps). Always inlined: a caller inside
// platform::with_bit_count gets the rank from the processor's own count.
__attribute__((always_inline)) inline DigitMatch digit_index_next(const DigitIndex& index,
                                                                  DigitCursor& cursor,
                                                                  const std::uint8_t* digits,
                                                                  std::uint32_t n) {
  if (index.count == 0) return {korva::Ptr32<korva::MapEntry>(), 0};
  const DigitNode* t = static_cast<const DigitNode*>(korva::host(index.nodes));
  std::uint32_t node = cursor.node, depth = cursor.depth;
  DigitMatch found{korva::Ptr32<korva::MapEntry>(), 0};
  while (depth < n) {
    const std::uint32_t d = static_cast<std::uint32_t>(digits[depth]) - '0';
    const std::uint32_t links = t[node].links;
    if (d > 9 || !((links >> d) & 1u)) break;  // no key goes on with this digit
    node = (links >> kDigitMaskBits) +
           static_cast<std::uint32_t>(__builtin_popcount(links & kDigitMask & ((1u << d) - 1)));
    ++depth;
    const DigitNode at = t[node];
    if (!at.entry) continue;
    if ((at.links & kDigitMask) == 0 && at.links != 0) {
      // A tail: the rest of its one key against the rest of the digits.
      const std::uint8_t* tail = korva::bytes(index.tails + (at.links >> kDigitMaskBits));
      const std::uint32_t length = tail[0];
      if (length > n || std::memcmp(tail + 1, digits + depth, length - depth) != 0) break;
      cursor = DigitCursor{node, length};  // nothing lies below a tail
      return {at.entry, length};
    }
    cursor = DigitCursor{node, depth};
    return {at.entry, depth};
  }
  cursor = DigitCursor{node, depth};  // a later call stops here again
  return found;
}

}  // namespace app
