// The digit index: a trie of the dictionary's keys over the digits 0-9, so that the entries whose
// keys are prefixes of a run of digits are found one digit at a time, in ascending key order.
//
// The map stays the dictionary's store; the index only refers to its entries. It is built by one
// walk over the loaded map (entries are then stable: nothing is inserted until the map is
// drained) and dropped before the map is drained.
//
// Layout: one block of the process heap holding `count` nodes of 8 bytes, node 0 the root (the
// empty key):
//   0  entry   Ptr32<MapEntry>  the entry whose key is this node's digits; 0 for none
//   4  links   u32              bits 0..9: child mask (bit d set = a child for digit d);
//                               bits 10..31: index of the first child
// The children of a node lie next to each other in ascending digit order, so the child for digit
// d is first + (number of mask bits below d). No node stores more than its set bits.
// Invariants: every node but the root lies on the path of some key and so has an entry or a
// child; keys longer than the longest phone number (50 digits) are left out (they can be no
// prefix of a phone number's digits), so there are at most 1 + 50 * 75000 < 2^22 nodes.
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
