// The map over a tree index: binary searches, find, insertion with entry moves, the 340 / 342
// split with root promotion, the prefix walk and the drain.
#include "runtime/containers/map.h"

#include <cstring>

#include "runtime/containers/pools.h"
#include "runtime/exceptions/messages.h"

namespace korva {

constinit MethodDescriptor kPutAtMap{"KORVA$PUT.AT..MAP..HEAP..STRING", 3};
constinit MethodDescriptor kFindAtMap{"KORVA$FIND.AT..MAP..HEAP..STRING", 4};
constinit MethodDescriptor kMapMap{"KORVA$MAP..MAP..HEAP..STRING", 1, kSafeMethod | kGeneralHandler};
constinit MethodDescriptor kDrainMap{"KORVA$DRAIN..MAP..HEAP..STRING", 1,
                                     kSafeMethod | kGeneralHandler};
constinit MethodDescriptor kBinaryKey{"KORVA$BINARY.KEY..TREE.INDEX..HEAP..STRING", 5};
constinit MethodDescriptor kBinaryLeaf{"KORVA$BINARY.LEAF..TREE.INDEX..HEAP..STRING", 5};
constinit MethodDescriptor kSplitKeyBlock{"KORVA$SPLIT.KEY.BLOCK..KEY.BLOCK..HEAP..STRING", 4};

namespace {

// Source lines of the raises.
constexpr std::int32_t kLineInsertTag = 32;
constexpr std::int32_t kLineSearchTreeBlock = 41;
constexpr std::int32_t kLineSplitNotFull = 44;
constexpr std::int32_t kLineBinaryKeySize = 65;
constexpr std::int32_t kLineSearchSkrewup = 73;
constexpr std::int32_t kLineBinaryLeafSize = 74;
constexpr std::int32_t kLineSplitIndexParent = 107;
constexpr std::int32_t kLineSplitRoot = 108;
constexpr std::int32_t kLineSplitLeftUnderNewIndex = 113;
constexpr std::int32_t kLineSplitRightUnderNewIndex = 114;
constexpr std::int32_t kLineSplitNoIndex = 119;
constexpr std::int32_t kLineSplitLeft = 124;
constexpr std::int32_t kLineSplitRight = 125;
constexpr std::int32_t kLineWalkTreeBlock = 27;
constexpr std::int32_t kLineWalk = 96;
constexpr std::int32_t kLineDrainTreeBlock = 22;
constexpr std::int32_t kLineDrainIndexError = 37;

// A key's text, unpacked once for a whole search or walk. Not copyable: `p` may point into
// `scratch`.
struct KeyText {
  Str w;
  const std::uint8_t* p;
  std::uint32_t n;
  std::uint8_t scratch[3];

  explicit KeyText(Str s) : w(s) { p = text_of(s, scratch, &n); }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
};

// Byte-wise order on unsigned characters, a proper prefix first: <0, 0, >0.
inline int compare_key(const KeyText& k, Str probe) {
  if (k.w.w == probe.w) return 0;
  if (!k.w.is_pointer() && !probe.is_pointer()) return k.w.w < probe.w ? -1 : 1;
  std::uint8_t s[3];
  std::uint32_t m;
  const std::uint8_t* q = text_of(probe, s, &m);
  std::uint32_t n = k.n < m ? k.n : m;
  int r = std::memcmp(k.p, q, n);
  if (r != 0) return r;
  return k.n < m ? -1 : (k.n > m ? 1 : 0);
}

// True when the key's first start.n characters are the start string.
inline bool begins_with(Str key, const KeyText& start) {
  std::uint32_t n = start.n;
  if (n == 0 || key.w == start.w.w) return true;
  if (!start.w.is_pointer()) {
    // 1..3 characters: compare them packed, as immediate strings hold them.
    std::uint32_t mask = ~0u << (32 - 8 * n);
    std::uint32_t head;
    if (key.is_pointer()) {
      const std::uint8_t* t = key.hunk_text();  // at least 4 characters
      head = (std::uint32_t(t[0]) << 24) | (std::uint32_t(t[1]) << 16) | (std::uint32_t(t[2]) << 8);
    } else {
      if (((key.w >> 3) & 3u) < n) return false;
      head = key.w;
    }
    return ((head ^ start.w.w) & mask) == 0;
  }
  if (!key.is_pointer() || key.length() < n) return false;
  return std::memcmp(key.hunk_text(), start.p, n) == 0;
}

SearchResult search_entries(const KeyText& k, const MapEntry* first, std::int32_t count) {
  if (count < 0) raise_from(kBinaryKey, msg::fault(msg::P::InvalidArraySize), k.w, kLineBinaryKeySize);
  if (count == 0) return {1, false};
  std::int32_t low = 1, high = count;
  for (;;) {
    std::int32_t middle = (low + high) / 2;
    int c = compare_key(k, first[middle - 1].key);
    if (c == 0) return {middle, true};
    if (c > 0) {
      if (middle >= high) return {middle + 1, false};
      low = middle + 1;
    } else {
      high = middle - 1;
      if (high < low) return {middle, false};
    }
  }
}

SearchResult search_children(const KeyText& k, const Ptr32<KeyBlock>* first, std::int32_t count) {
  if (count < 0)
    raise_from(kBinaryLeaf, msg::fault(msg::P::InvalidArraySize), k.w, kLineBinaryLeafSize);
  if (count == 0) return {1, false};
  std::int32_t low = 1, high = count;
  for (;;) {
    std::int32_t middle = (low + high) / 2;
    int c = compare_key(k, first[middle - 1]->entries[0].key);
    if (c == 0) return {middle, true};
    if (c > 0) {
      if (middle >= high) return {middle + 1, false};
      low = middle + 1;
    } else {
      high = middle - 1;
      if (high < low) return {middle, false};
    }
  }
}

inline void prefetch_key(Str key) {
  if (key.is_pointer()) __builtin_prefetch(host(key.hunk()));
}

inline KeyBlock* key_block(Addr a) { return static_cast<KeyBlock*>(host(a)); }
inline TreeIndex* tree_index(Addr a) { return static_cast<TreeIndex*>(host(a)); }

}  // namespace

std::uint32_t make_tagged(Addr a, std::uint32_t tag, MethodDescriptor& method, std::int32_t line) {
  if (a != 0 && a < 65536) raise_from(method, msg::fault(msg::P::NonZeroVariantPointer), Str(), line);
  return a | tag;
}

SearchResult binary_key(Str key, const MapEntry* first, std::int32_t count) {
  KeyText k(key);
  return search_entries(k, first, count);
}

SearchResult binary_leaf(Str key, const Ptr32<KeyBlock>* first, std::int32_t count) {
  KeyText k(key);
  return search_children(k, first, count);
}

FindResult find_at(Map& map, Str key) {
  if (map.count == 0) {
    map.position = 0;
    map.index_position = -2;
    return {nullptr, false};
  }
  std::uint32_t tag = tag_of(map.root);
  if (tag == kTagTreeBlock)
    raise_from(kFindAtMap, msg::fault(msg::P::NoTreeBlocks), key, kLineSearchTreeBlock);
  KeyText k(key);
  if (tag == kTagKeyBlock) {
    KeyBlock* kb = key_block(untag(map.root));
    map.cursor = Ptr32<KeyBlock>(kb);
    SearchResult r = search_entries(k, kb->entries, kb->count);
    if (r.position > kb->count) {
      map.position = 0;
      map.index_position = -2;
      return {nullptr, false};
    }
    map.position = static_cast<std::uint16_t>(r.position);
    map.index_position = -1;
    return {&kb->entries[r.position - 1], r.found};
  }
  if (tag == kTagTreeIndex) {
    TreeIndex* ti = tree_index(untag(map.root));
    SearchResult c = search_children(k, ti->children, ti->count);
    if (c.found) {
      // The key is a child's separator: its first entry.
      KeyBlock* kb = ti->children[c.position - 1].get();
      map.cursor = Ptr32<KeyBlock>(kb);
      map.index_position = static_cast<std::int16_t>(c.position);
      map.position = 1;
      return {&kb->entries[0], true};
    }
    // The last child whose separator is smaller than the key (the first child when none is).
    std::int32_t child = c.position > 1 ? c.position - 1 : 1;
    KeyBlock* kb = ti->children[child - 1].get();
    map.index_position = static_cast<std::int16_t>(child);
    map.cursor = Ptr32<KeyBlock>(kb);
    SearchResult r = search_entries(k, kb->entries, kb->count);
    if (r.position > kb->count) {
      map.position = 0;
      map.index_position = -2;
      return {nullptr, false};
    }
    map.position = static_cast<std::uint16_t>(r.position);
    return {&kb->entries[r.position - 1], r.found};
  }
  raise_from(kFindAtMap, msg::fault(msg::P::IndexBlockSkrewup), key, kLineSearchSkrewup);
}

MapEntry* put_at(Map& map, Str key) {
  if (map.count == 0) {
    KeyBlock* kb = key_block(new_block0_8192());
    kb->count = 1;
    kb->parent = make_tagged(addr_of(&map), kParentMap, kPutAtMap, kLineInsertTag);
    map.root = make_tagged(addr_of(kb), kTagKeyBlock, kPutAtMap, kLineInsertTag);
    map.count = 1;
    MapEntry* e = &kb->entries[0];
    e->key = string_copy(key);
    return e;
  }
  FindResult f = find_at(map, key);
  if (f.found) return f.entry;
  ++map.count;
  KeyBlock* kb = map.cursor.get();
  if (kb->count == kKeyBlockEntries) return split_key_block(key, *kb, map.position);
  std::uint32_t old = kb->count;
  kb->count = static_cast<std::uint16_t>(old + 1);
  MapEntry* e;
  if (map.position == 0) {
    e = &kb->entries[old];
  } else {
    std::uint32_t pos = map.position;
    e = &kb->entries[pos - 1];
    std::memmove(e + 1, e, (old - pos + 1) * sizeof(MapEntry));
    *e = MapEntry{};
  }
  e->key = string_copy(key);
  return e;
}

MapEntry* split_key_block(Str key, KeyBlock& block, std::uint32_t p) {
  if (block.count != kKeyBlockEntries)
    raise_from(kSplitKeyBlock, msg::fault(msg::P::SplitUnlessFull), key, kLineSplitNotFull);
  if (p == 0) p = kKeyBlockEntries + 1;
  std::uint32_t parent_tag = tag_of(block.parent);
  TreeIndex* index = nullptr;
  if (parent_tag != kParentMap) {
    Addr ia = untag(block.parent);
    if (parent_tag != kParentIndex || ia == 0 || tree_index(ia)->count >= kTreeIndexChildren)
      raise_from(kSplitKeyBlock, msg::fault(msg::P::NoTreeIndecies), Str(), kLineSplitNoIndex);
    index = tree_index(ia);
  }

  // The 682 entries formed by the old 681 with a new slot at position p: the first 340 go left,
  // the last 342 right.
  KeyBlock* left = key_block(new_block0_8192());
  KeyBlock* right = key_block(new_block0_8192());
  const MapEntry* old = block.entries;
  MapEntry* fresh;
  if (p <= kSplitLeft) {
    std::memcpy(left->entries, old, (p - 1) * sizeof(MapEntry));
    fresh = &left->entries[p - 1];
    std::memcpy(fresh + 1, old + (p - 1), (kSplitLeft - p) * sizeof(MapEntry));
    std::memcpy(right->entries, old + (kSplitLeft - 1), kSplitRight * sizeof(MapEntry));
  } else {
    std::memcpy(left->entries, old, kSplitLeft * sizeof(MapEntry));
    std::uint32_t before = p - 1 - kSplitLeft;  // old entries ahead of the new one on the right
    std::memcpy(right->entries, old + kSplitLeft, before * sizeof(MapEntry));
    fresh = &right->entries[before];
    std::memcpy(fresh + 1, old + (p - 1), (kKeyBlockEntries - (p - 1)) * sizeof(MapEntry));
  }
  left->count = kSplitLeft;
  right->count = kSplitRight;
  fresh->key = string_copy(key);

  Addr old_addr = addr_of(&block);
  if (parent_tag == kParentMap) {
    Map* map = static_cast<Map*>(host(untag(block.parent)));
    free_block_8192(old_addr);
    TreeIndex* ti = tree_index(new_block0_8192());
    ti->count = 2;
    ti->children[0] = Ptr32<KeyBlock>(left);
    ti->children[1] = Ptr32<KeyBlock>(right);
    ti->parent = make_tagged(addr_of(map), kParentMap, kSplitKeyBlock, kLineSplitIndexParent);
    map->root = make_tagged(addr_of(ti), kTagTreeIndex, kSplitKeyBlock, kLineSplitRoot);
    left->parent = make_tagged(addr_of(ti), kParentIndex, kSplitKeyBlock, kLineSplitLeftUnderNewIndex);
    right->parent =
        make_tagged(addr_of(ti), kParentIndex, kSplitKeyBlock, kLineSplitRightUnderNewIndex);
    return fresh;
  }

  std::uint32_t n = index->count;
  std::uint32_t slot = 0;  // 0-based slot of the old block among the children
  while (slot < n && index->children[slot].a != old_addr) ++slot;
  free_block_8192(old_addr);
  left->parent = make_tagged(addr_of(index), kParentIndex, kSplitKeyBlock, kLineSplitLeft);
  right->parent = make_tagged(addr_of(index), kParentIndex, kSplitKeyBlock, kLineSplitRight);
  index->count = static_cast<std::uint16_t>(n + 1);
  std::memmove(&index->children[slot + 2], &index->children[slot + 1],
               (n - slot - 1) * sizeof(Ptr32<KeyBlock>));
  index->children[slot] = Ptr32<KeyBlock>(left);
  index->children[slot + 1] = Ptr32<KeyBlock>(right);
  return fresh;
}

void map(MapIterator& it) {
  MethodFrame frame(kMapMap);
  guarded(
      frame,
      [&] {
        Map& m = *it.map;
        KeyText start(it.start);
        MapWalkPrivate* p;
        if (it.head.state == kSequenceNotStarted) {
          p = sequence_open<MapWalkPrivate>(it.head);
          it.entry = Ptr32<MapEntry>();
          if (m.count == 0) {
            sequence_finish(it.head);
            return;
          }
          std::uint32_t tag = tag_of(m.root);
          if (tag == kTagTreeBlock)
            raise_exception(msg::fault(msg::P::NoTreeBlocks), Str(), kLineWalkTreeBlock);
          p->start_length = start.n;
          if (tag == kTagKeyBlock) {
            KeyBlock* kb = key_block(untag(m.root));
            p->block = Ptr32<KeyBlock>(kb);
            p->child = 0;
            p->slot = start.n == 0 ? 1 : search_entries(start, kb->entries, kb->count).position;
            it.head.state = kMapDeliveredKeyBlock;
          } else if (tag == kTagTreeIndex) {
            TreeIndex* ti = tree_index(untag(m.root));
            std::uint32_t child = 1, slot = 1;
            if (start.n != 0) {
              SearchResult c = search_children(start, ti->children, ti->count);
              if (c.position == 1 || c.found) {
                child = c.position;
              } else {
                child = c.position - 1;
                KeyBlock* kb = ti->children[child - 1].get();
                slot = search_entries(start, kb->entries, kb->count).position;
                if (slot > kb->count) {
                  child = c.position;
                  slot = 1;
                }
              }
            }
            if (child > ti->count) {
              sequence_finish(it.head);
              return;
            }
            p->block = ti->children[child - 1];
            p->child = child;
            p->slot = slot;
            it.head.state = kMapDeliveredTreeIndex;
          } else {
            raise_exception(msg::fault(msg::P::IndexBlockSkrewup), it.start, kLineWalk);
          }
        } else if (it.head.state == kMapDeliveredKeyBlock ||
                   it.head.state == kMapDeliveredTreeIndex) {
          it.head.first = 0;
          p = sequence_private<MapWalkPrivate>(it.head);
        } else {
          sequence_called_too_often(kLineWalk);
        }

        // Deliver the entry at the saved position if its key begins with the start string.
        KeyBlock* kb = p->block.get();
        if (p->slot > kb->count) {
          if (it.head.state == kMapDeliveredTreeIndex) {
            TreeIndex* ti = tree_index(untag(m.root));
            if (p->child < ti->count) {
              kb = ti->children[p->child].get();
              ++p->child;
              p->block = Ptr32<KeyBlock>(kb);
              p->slot = 1;
            } else {
              sequence_finish(it.head);
              return;
            }
          } else {
            sequence_finish(it.head);
            return;
          }
        }
        MapEntry* e = &kb->entries[p->slot - 1];
        if (!begins_with(e->key, start)) {
          sequence_finish(it.head);
          return;
        }
        ++p->slot;
        it.entry = Ptr32<MapEntry>(e);
        // The walk is bound by the reads of scattered key hunks: start fetching the ones the
        // next calls will look at while the caller works on this entry.
        if (p->slot + 1 <= kb->count) prefetch_key(e[2].key);
        if (p->slot <= kb->count) prefetch_key(e[1].key);
      },
      [&] {
        sequence_drop_private(it.head);
        safe_check();
      });
}

namespace {

// First slot in [from, last] whose key is not smaller than k; the key at `last` is known not to
// be smaller. Gallops from `from`, since the seeks of a prefix scan land close to where they start.
std::uint32_t gallop(const KeyText& k, const MapEntry* e, std::uint32_t from, std::uint32_t last) {
  if (compare_key(k, e[from - 1].key) <= 0) return from;
  std::uint32_t lo = from, step = 1, hi = from + 1;  // key at lo is smaller than k
  while (hi < last && compare_key(k, e[hi - 1].key) > 0) {
    lo = hi;
    step *= 2;
    hi = lo + step;
  }
  if (hi > last) hi = last;
  while (hi - lo > 1) {  // key at lo smaller, key at hi not smaller
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (compare_key(k, e[mid - 1].key) > 0)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

}  // namespace

void map_walk_seek(MapIterator& it, Str start) {
  MapWalkPrivate* p = sequence_private<MapWalkPrivate>(it.head);
  it.start = start;
  KeyText k(start);
  p->start_length = k.n;
  KeyBlock* kb = p->block.get();
  if (p->slot <= kb->count && compare_key(k, kb->entries[kb->count - 1].key) <= 0) {
    p->slot = gallop(k, kb->entries, p->slot, kb->count);
    return;
  }
  if (it.head.state != kMapDeliveredTreeIndex || p->child == 0) {
    p->slot = kb->count + 1;  // nothing after this block: the next call finishes
    return;
  }
  // Every key of this block is smaller: choose among the children after it as a walk's start
  // chooses among all of them.
  TreeIndex* ti = tree_index(untag(it.map->root));
  const std::uint32_t done = p->child;
  SearchResult c = search_children(k, &ti->children[done], static_cast<std::int32_t>(ti->count - done));
  std::uint32_t child = done + static_cast<std::uint32_t>(c.position), slot = 1;
  if (!(c.position == 1 || c.found)) {
    --child;
    KeyBlock* left = ti->children[child - 1].get();
    slot = search_entries(k, left->entries, left->count).position;
    if (slot > left->count) {
      ++child;
      slot = 1;
    }
  }
  if (child > ti->count) {
    p->slot = kb->count + 1;
    p->child = ti->count;
    p->block = ti->children[ti->count - 1];
    return;
  }
  p->block = ti->children[child - 1];
  p->child = child;
  p->slot = slot;
}

void drain(Map& map) {
  MethodFrame frame(kDrainMap);
  guarded(
      frame,
      [&] {
        if (map.count == 0) return;
        std::uint32_t tag = tag_of(map.root);
        if (tag == kTagTreeBlock)
          raise_exception(msg::fault(msg::P::NoTreeIndeciesInSymbolTables), Str(),
                          kLineDrainTreeBlock);
        if (tag == kTagTreeIndex) {
          TreeIndex* ti = tree_index(untag(map.root));
          for (std::uint32_t i = 0; i < ti->count; ++i) free_block_8192(ti->children[i].a);
          free_block_8192(addr_of(ti));
        } else if (tag == kTagKeyBlock) {
          free_block_8192(untag(map.root));
        } else {
          raise_exception(msg::fault(msg::P::SymbolTableIndexError), Str(), kLineDrainIndexError);
        }
      },
      [&] { safe_check(); });
}

}  // namespace korva
