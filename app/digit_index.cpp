// The digit index (layout and invariants in digit_index.h).
//
// Building: one pass over the map's entries feeds the keys, in ascending order, to the Builder
// below; the node block ends at its exact size (one node per key prefix that two keys share or
// that is a key, plus the tails; see digit_index.h), the tail block too.
#include "app/digit_index.h"

#include <cassert>
#include <cstring>

#include "app/digitword.h"
#include "runtime/containers/pools.h"
#include "runtime/strings/hunk_chunks.h"

namespace app {

namespace {

constexpr std::uint32_t kMaskBits = kDigitMaskBits;

// The build follows the keys in ascending order along one open path: node k of the path (the
// first k digits of the key last seen) collects its children, complete ones, in digit order. A
// node is complete when a key leaves its path: its children then get consecutive slots and the
// node itself becomes a child of the node above. So every node is written once, at its final
// place. A key's own node is opened only as deep as some other key shares its digits, plus one
// (the caller knows the digits it shares with the keys before and after it): below that the
// path leads to this key alone, so that node is its tail, and the work per key is one step per
// node it adds, not per digit.
class Builder {
 public:
  explicit Builder(std::uint32_t capacity)
      : block_(korva::raw_allocate(capacity * sizeof(DigitNode))),
        capacity_(capacity),
        tails_(korva::raw_allocate(capacity)),
        tail_capacity_(capacity) {}

  // The next key (ascending, `length` <= kPhoneLimit digits) and its entry: `shared` is the number
  // of digits it shares with the key before (less than its length, since that key sorts before
  // it), `top` (above `shared`, at most its length) the depth of its node; below `top` the node
  // is a tail.
  void add(const std::uint8_t* key, std::uint32_t length, std::uint32_t shared, std::uint32_t top,
           korva::Addr entry) {
    assert(shared < top && top <= length && length <= kPhoneLimit && entry != 0);
    while (depth_ > shared) close();
    for (; depth_ < top; ++depth_) {
      path_[depth_] = key[depth_];
      Open& o = open_[depth_ + 1];  // its children are written before they are read
      o.entry = 0;
      o.tail = 0;
      o.mask = 0;
      o.count = 0;
    }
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
      std::memcpy(t + 1, key + top, rest);
      open_[top].tail = tail_next_;
      tail_next_ += 1 + rest;
    }
  }

  // Completes every node; fills the index (node 0 the root).
  void finish(DigitIndex& index) {
    while (depth_ > 0) close();
    const std::uint32_t first = place(open_[0]);
    nodes()[0] = DigitNode{korva::Ptr32<korva::MapEntry>(open_[0].entry), open_[0].links(first)};
    index.count = next_;
    index.nodes = korva::raw_reallocate(block_, next_ * sizeof(DigitNode));
    index.tails = korva::raw_reallocate(tails_, tail_next_);
  }

 private:
  struct Open {
    korva::Addr entry;
    std::uint32_t tail;  // offset of its tail record, 0 for none
    std::uint32_t mask;
    std::uint32_t count;
    DigitNode kids[10];
    std::uint32_t links(std::uint32_t first) const {
      assert(first < (1u << (32 - kMaskBits)));  // the child number has 22 bits
      return mask | (count ? first << kMaskBits : 0);
    }
  };

  DigitNode* nodes() const { return static_cast<DigitNode*>(korva::host(block_)); }

  // Gives the children of an open node their consecutive slots; returns the first.
  std::uint32_t place(const Open& o) {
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

  // Completes the deepest node of the path and hands it to the node above.
  void close() {
    const Open& o = open_[depth_];
    Open& up = open_[depth_ - 1];
    // A leaf or a tail has no children to place; a tail's links name its record.
    const std::uint32_t links = o.count ? o.links(place(o)) : o.tail << kMaskBits;
    up.kids[up.count++] = DigitNode{korva::Ptr32<korva::MapEntry>(o.entry), links};
    up.mask |= 1u << (path_[depth_ - 1] - '0');
    --depth_;
  }

  korva::Addr block_;
  std::uint32_t capacity_;
  korva::Addr tails_;
  std::uint32_t tail_capacity_;
  std::uint32_t tail_next_ = 1;  // offset 0 means "no tail"
  std::uint32_t next_ = 1;       // slot 0 is the root's
  std::uint32_t depth_ = 0;
  std::uint8_t path_[kPhoneLimit];
  Open open_[kPhoneLimit + 1] = {};
};

}  // namespace

void digit_index_clear(DigitIndex& index) {
  if (index.nodes) korva::raw_free(index.nodes);
  if (index.tails) korva::raw_free(index.tails);
  index = DigitIndex{};
}

void digit_index_build(DigitIndex& index, korva::Map& map) {
  digit_index_clear(index);
  if (map.count == 0) return;
  Builder b(3 * map.count + 64);  // about 2.3 nodes per key in a German dictionary
  // Each key is added once the next one is known: its node goes one digit deeper than it shares
  // with the key before or after it.
  korva::Str held;  // the key waiting for its successor (none before the first)
  korva::Addr held_entry = 0;
  std::uint32_t held_shared = 0;
  auto add_held = [&](std::uint32_t shared_after) {
    std::uint8_t scratch[3];
    std::uint32_t length;
    const std::uint8_t* key = korva::text_of(held, scratch, &length);
    const std::uint32_t deeper = (held_shared > shared_after ? held_shared : shared_after) + 1;
    b.add(key, length, held_shared, deeper < length ? deeper : length, held_entry);
  };
  korva::map_for_each_entry(map, [&](korva::MapEntry& e) {
    if (e.key.length() > kPhoneLimit) return;
    std::uint32_t shared = 0;
    if (held_entry) {
      shared = korva::common_prefix_length(held, e.key);
      add_held(shared);
    }
    held = e.key;
    held_entry = korva::addr_of(&e);
    held_shared = shared;
  });
  if (held_entry) add_held(0);
  b.finish(index);
}

}  // namespace app
