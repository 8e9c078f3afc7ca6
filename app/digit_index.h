// The digit index: a trie of the dictionary's keys over the digits 0-9, so that the entries whose
// keys are prefixes of a run of digits are found one digit at a time, in ascending key order.
//
// The map stays the dictionary's store; the index only refers to its entries. DIGITWORD owns one
// DigitIndex beside the map, has the loader build it along the sorted keys as it appends their
// entries (appending moves no entry, and nothing is inserted after the load until the map is
// drained), hands it to the search and to PARTIAL, and clears it before the map is drained.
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

// The most digits a phone number has: no longer key can be a prefix of a phone number's digits,
// so the index holds no longer key.
inline constexpr std::uint32_t kPhoneLimit = 50;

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

// Builds an index from keys given one by one in ascending order (distinct, none empty), each
// with the number of digits it shares with the key given before it. A key longer than
// kPhoneLimit is left out; the digits the keys around it share are still counted through it.
// Each kept key is placed once the next kept one is known: its node lies one digit deeper than
// it shares with either neighbour (or at its end), and the digits below that are its tail.
class DigitIndexBuilder {
 public:
  explicit DigitIndexBuilder(std::uint32_t keys);  // room for about this many keys, to begin with
  ~DigitIndexBuilder();                            // gives back what finish has not handed over
  DigitIndexBuilder(const DigitIndexBuilder&) = delete;
  DigitIndexBuilder& operator=(const DigitIndexBuilder&) = delete;

  // The next key (its digits in ASCII) and its entry.
  void add(const std::uint8_t* key, std::uint32_t length, std::uint32_t shared, korva::Addr entry);
  // Completes every node and hands the blocks to `index` (node 0 the root).
  void finish(DigitIndex& index);

 private:
  struct Open {
    korva::Addr entry;
    std::uint32_t tail;  // offset of its tail record, 0 for none
    std::uint32_t mask;
    std::uint32_t count;
    DigitNode kids[10];
    std::uint32_t links(std::uint32_t first) const;
  };

  void place_held(std::uint32_t shared_after);
  void open_path(const std::uint8_t* key, std::uint32_t length, std::uint32_t shared,
                 std::uint32_t top, korva::Addr entry);
  std::uint32_t place(const Open& o);
  void close(std::uint32_t depth);
  DigitNode* nodes() const { return static_cast<DigitNode*>(korva::host(block_)); }

  korva::Addr block_;
  std::uint32_t capacity_;
  korva::Addr tails_;
  std::uint32_t tail_capacity_;
  std::uint32_t tail_next_ = 1;  // offset 0 means "no tail"
  std::uint32_t next_ = 1;       // slot 0 is the root's
  std::uint32_t depth_ = 0;
  // The key waiting for its successor: its digits, its entry (0 for none) and what it shares
  // with the kept key before it; since_held_ the fewest digits shared along the keys since.
  std::uint8_t held_[kPhoneLimit];
  std::uint32_t held_length_ = 0;
  korva::Addr held_entry_ = 0;
  std::uint32_t held_shared_ = 0;
  std::uint32_t since_held_ = 0;
  std::uint8_t path_[kPhoneLimit];
  Open open_[kPhoneLimit + 1] = {};
};

// Builds the index over every entry of the map (replacing what `index` held).
void digit_index_build(DigitIndex& index, korva::Map& map);
// Builds the index of the map's keys read from their last digit to their first (replacing what
// `index` held): walked along some digits read backwards, it finds the keys that end where the
// walk began, shortest first. Its entries are the map's, as in the index of the keys.
void digit_index_build_reversed(DigitIndex& index, korva::Map& map);
// Gives the index's blocks back; the index is empty afterwards.
void digit_index_clear(DigitIndex& index);

// The next match along the n digits (ASCII '0'..'9'), starting from the cursor (a fresh cursor is
// {0, 0}): its entry is none when no longer key is a prefix of them. The cursor is kept in
// registers for the whole walk and stored once, at the end; its depth is then the number of
// digits the walk has consumed (its steps). Always inlined: a caller inside
// korva::with_bit_count (bit_count.h) gets the rank from the processor's own count.
__attribute__((always_inline)) inline DigitMatch digit_index_next(const DigitIndex& index,
                                                                  DigitCursor& cursor,
                                                                  const std::uint8_t* digits,
                                                                  std::uint32_t n) {
  if (index.count == 0) return {korva::Ptr32<korva::MapEntry>(), 0};
  const DigitNode* t = static_cast<const DigitNode*>(korva::host(index.nodes));
  std::uint32_t node = cursor.node, depth = cursor.depth;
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
  return {korva::Ptr32<korva::MapEntry>(), 0};
}

}  // namespace app
