// The digit index: a trie of the dictionary's keys over the digits 0-9, so that the entries whose
// keys are prefixes of a run of digits are found one digit at a time, in ascending key order.
//
// The map stays the dictionary's store; the index only refers to its entries. It is built by one
// pass over the loaded map's entries (they are then stable: nothing is inserted until the map is
// drained) and dropped before the map is drained.
//
// Layout: one block of the process heap holding `count` nodes of 8 bytes, node 0 the root (the
// empty key):
//   0  entry   Ptr32<MapEntry>  the entry whose key is this node's digits; or, at a tail, the one
//                               key below it; 0 for none
//   4  links   u32              bits 0..9: child mask (bit d set = a child for digit d);
//                               bits 10..31: index of the first child
// The children of a node lie next to each other in ascending digit order, so the child for digit
// d is first + (number of mask bits below d). No node stores more than its set bits.
// A tail: where the path below a node leads to a single key, the chain of one-child nodes down
// to it is left out and that node (no children) holds the key's entry; a walk that reaches it at
// depth k compares the key's digits past k with its own instead of stepping node by node. A node
// with no children whose entry's key is as long as its depth is a plain leaf.
// Invariants: every node but the root has an entry or a child; keys longer than the longest
// phone number (50 digits) are left out (they can be no prefix of a phone number's digits), so
// there are at most 1 + 50 * 75000 < 2^22 nodes (on a German dictionary about 2.3 per key).
#pragma once

#include <cstdint>

#include "runtime/containers/map.h"

namespace app {

struct DigitNode {
  korva::Ptr32<korva::MapEntry> entry;
  std::uint32_t links;
};
static_assert(sizeof(DigitNode) == 8);

// Where a walk along some digits stands: the node reached and the digits consumed so far.
struct DigitCursor {
  std::uint32_t node;
  std::uint32_t depth;
};

// Builds the index over every entry of the map (replacing an earlier one).
void digit_index_build(korva::Map& map);
// Gives the index's block back.
void digit_index_clear();
// Number of nodes (0 before a build).
std::uint32_t digit_index_nodes();

// The next entry along the n digits (ASCII '0'..'9') whose key is a prefix of them, starting
// from the cursor (a fresh cursor is {0, 0}); none when no longer key is a prefix.
korva::MapEntry* digit_index_next(DigitCursor& c, const std::uint8_t* digits, std::uint32_t n);

// Test seam: the number of digit steps taken by every walk so far.
std::uint64_t& digit_index_probes();

}  // namespace app
