// The digit index (layout and invariants in digit_index.h).
//
// Building follows the keys in ascending order along one open path: node k of the path (the
// first k digits of the key last placed) collects its children, complete ones, in digit order. A
// node is complete when a key leaves its path: its children then get consecutive slots and the
// node itself becomes a child of the node above. So every node is written once, at its final
// place. A key's own node is opened only as deep as some other key shares its digits, plus one
// (known once the key after it is known): below that the path leads to this key alone, so that
// node is its tail, and the work per key is one step per node it adds, not per digit. The node
// block ends at its exact size (one node per key prefix that two keys share or that is a key,
// plus the tails; see digit_index.h), the tail block too.
#include "app/digit_index.h"

#include <cassert>
#include <cstring>

#include "app/byte_moves.h"
#include "app/key_order.h"
#include "runtime/containers/pools.h"
#include "runtime/core/strings/hunk_chunks.h"

namespace app {

namespace {

constexpr std::uint32_t kMaskBits = kDigitMaskBits;
constexpr std::uint32_t kNoKeyYet = 0xFFFFFFFFu;

}  // namespace

// About 2.3 nodes per key in a German dictionary. The blocks are taken with the first key kept,
// so that keys none of which the index keeps cost it nothing.
DigitIndexBuilder::DigitIndexBuilder(std::uint32_t keys)
    : block_(0), capacity_(3 * keys + 64), tails_(0), tail_capacity_(3 * keys + 64) {}

DigitIndexBuilder::~DigitIndexBuilder() {
  if (block_) korva::raw_free(block_);
  if (tails_) korva::raw_free(tails_);
}

inline std::uint32_t DigitIndexBuilder::Open::links(std::uint32_t first) const {
  assert(first < (1u << (32 - kMaskBits)));  // the child number has 22 bits
  return mask | (count ? first << kMaskBits : 0);
}

void DigitIndexBuilder::add(const std::uint8_t* key, std::uint32_t length, std::uint32_t shared,
                            korva::Addr entry) {
  if (length > kPhoneLimit) {
    if (shared < since_held_) since_held_ = shared;
    return;
  }
  const std::uint32_t with_held = shared < since_held_ ? shared : since_held_;
  if (held_entry_) {
    place_held(with_held);
  } else if (block_ == 0) {
    block_ = korva::raw_allocate(capacity_ * sizeof(DigitNode));
    tails_ = korva::raw_allocate(tail_capacity_);
  }
  copy_bytes(held_, key, length);
  held_length_ = length;
  held_entry_ = entry;
  held_shared_ = with_held;
  since_held_ = kNoKeyYet;
}

void DigitIndexBuilder::place_held(std::uint32_t shared_after) {
  const std::uint32_t deeper = (held_shared_ > shared_after ? held_shared_ : shared_after) + 1;
  open_path(held_, held_length_, held_shared_, deeper < held_length_ ? deeper : held_length_,
            held_entry_);
}

// The key (ascending, `length` <= kPhoneLimit digits) and its entry: `shared` is the number of
// digits it shares with the key placed before (less than its length, since that key sorts
// before it), `top` (above `shared`, at most its length) the depth of its node; below `top` the
// node is a tail.
void DigitIndexBuilder::open_path(const std::uint8_t* key, std::uint32_t length,
                                  std::uint32_t shared, std::uint32_t top, korva::Addr entry) {
  assert(shared < top && top <= length && length <= kPhoneLimit && entry != 0);
  // The depth in a register for the whole step (the path's bytes could alias the member).
  std::uint32_t depth = depth_;
  for (; depth > shared; --depth) close(depth);
  for (; depth < top; ++depth) {
    path_[depth] = key[depth];
    Open& o = open_[depth + 1];  // its children are written before they are read
    o.entry = 0;
    o.tail = 0;
    o.mask = 0;
    o.count = 0;
  }
  depth_ = depth;
  open_[top].entry = entry;
  open_[top].tail = 0;
  if (top < length) {
    const std::uint32_t rest = length - top;
    if (tail_next_ + 1 + rest > tail_capacity_) {
      tail_capacity_ = 2 * tail_capacity_ + 1 + rest;
      tails_ = korva::raw_reallocate(tails_, tail_capacity_);
    }
    std::uint8_t* t = korva::bytes(tails_) + tail_next_;
    t[0] = static_cast<std::uint8_t>(length);
    copy_bytes(t + 1, key + top, rest);
    open_[top].tail = tail_next_;
    tail_next_ += 1 + rest;
  }
}

void DigitIndexBuilder::finish(DigitIndex& index) {
  if (block_ == 0) {
    // No key kept: the root alone, as for keys that all lie below it.
    capacity_ = tail_capacity_ = 1;
    block_ = korva::raw_allocate(sizeof(DigitNode));
    tails_ = korva::raw_allocate(1);
  }
  if (held_entry_) place_held(0);
  held_entry_ = 0;
  for (; depth_ > 0; --depth_) close(depth_);
  const std::uint32_t first = place(open_[0]);
  nodes()[0] = DigitNode{korva::Ptr32<korva::MapEntry>(open_[0].entry), open_[0].links(first)};
  index.count = next_;
  index.nodes = korva::raw_reallocate(block_, next_ * sizeof(DigitNode));
  index.tails = korva::raw_reallocate(tails_, tail_next_);
  block_ = tails_ = 0;
}

// Gives the children of an open node their consecutive slots; returns the first.
__attribute__((always_inline)) inline std::uint32_t DigitIndexBuilder::place(const Open& o) {
  if (next_ + o.count > capacity_) {
    capacity_ = 2 * capacity_ + o.count;
    block_ = korva::raw_reallocate(block_, capacity_ * sizeof(DigitNode));
  }
  // Node by node, eight bytes each: the children were just stored one by one, and a wider
  // load over two of those stores would wait for both to reach the cache. (The empty asm keeps
  // the compiler from merging the moves into wider ones or a library call.)
  const std::uint32_t first = next_;
  DigitNode* to = nodes() + first;
  for (std::uint32_t i = 0; i < o.count; ++i) {
    std::uint64_t v;
    std::memcpy(&v, &o.kids[i], 8);
    asm("" : "+r"(v));
    std::memcpy(static_cast<void*>(&to[i]), &v, 8);
  }
  next_ += o.count;
  return first;
}

// Completes the node at `depth` (the deepest of the path) and hands it to the node above; the
// caller then takes the path one digit up.
__attribute__((always_inline)) inline void DigitIndexBuilder::close(std::uint32_t depth) {
  const Open& o = open_[depth];
  Open& up = open_[depth - 1];
  // A leaf or a tail has no children to place; a tail's links name its record.
  const std::uint32_t links = o.count ? o.links(place(o)) : o.tail << kMaskBits;
  up.kids[up.count++] = DigitNode{korva::Ptr32<korva::MapEntry>(o.entry), links};
  up.mask |= 1u << (path_[depth - 1] - '0');
}

void digit_index_clear(DigitIndex& index) {
  if (index.nodes) korva::raw_free(index.nodes);
  if (index.tails) korva::raw_free(index.tails);
  index = DigitIndex{};
}

void digit_index_build(DigitIndex& index, korva::Map& map) {
  digit_index_clear(index);
  if (map.count == 0) return;
  DigitIndexBuilder b(map.count);
  const korva::MapEntry* before = nullptr;
  korva::map_for_each_entry(map, [&](korva::MapEntry& e) {
    std::uint8_t scratch[3];
    std::uint32_t length;
    const std::uint8_t* key = korva::text_of(e.key, scratch, &length);
    b.add(key, length, before ? korva::common_prefix_length(before->key, e.key) : 0,
          korva::addr_of(&e));
    before = &e;
  });
  b.finish(index);
}

// The reversed keys packed as the loader packs keys, sorted by the loader's sort (which gives
// each place the digits it shares with the one before), then built along that order.
void digit_index_build_reversed(DigitIndex& index, korva::Map& map) {
  digit_index_clear(index);
  constexpr std::uint32_t kWords = (kPhoneLimit + kDigitsPerWord - 1) / kDigitsPerWord;
  HeapVector<std::uint64_t> packed;
  HeapVector<PackedKey> keys;
  HeapVector<korva::Addr> entries;
  packed.reserve(std::size_t(map.count) * kWords);
  keys.reserve(map.count);
  entries.reserve(map.count);
  korva::map_for_each_entry(map, [&](korva::MapEntry& e) {
    std::uint8_t scratch[3];
    std::uint32_t length;
    const std::uint8_t* key = korva::text_of(e.key, scratch, &length);
    if (length == 0 || length > kPhoneLimit) return;  // no prefix of a phone number's digits
    const auto first = static_cast<std::uint32_t>(packed.size());
    const std::uint32_t words = (length + kDigitsPerWord - 1) / kDigitsPerWord;
    packed.resize(packed.size() + words, 0);
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint64_t nibble = key[length - 1 - i] - '0' + 1u;
      packed[first + i / kDigitsPerWord] |= nibble << (60 - 4 * (i % kDigitsPerWord));
    }
    keys.push_back(PackedKey{first, length});
    entries.push_back(korva::addr_of(&e));
  });
  if (keys.empty()) return;
  const auto count = static_cast<std::uint32_t>(keys.size());
  const KeyOrder sorted = order_keys(packed.data(), keys.data(), count);
  DigitIndexBuilder b(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t i = sorted.order[k];
    const PackedKey& key = keys[i];
    std::uint8_t digits[kPhoneLimit];
    for (std::uint32_t d = 0; d < key.length; ++d) {
      const std::uint64_t word = packed[key.first + d / kDigitsPerWord];
      digits[d] =
          static_cast<std::uint8_t>('0' + ((word >> (60 - 4 * (d % kDigitsPerWord))) & 15) - 1);
    }
    b.add(digits, key.length, sorted.shared[k], entries[i]);
  }
  b.finish(index);
}

}  // namespace app
