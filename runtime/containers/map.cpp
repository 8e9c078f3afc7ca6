// The map over a tree index: binary searches, find, insertion with entry moves, the 340 / 342
// split with root promotion, the prefix walk and the drain.
//
// Every search finds the first key not smaller than its key (keys are distinct and ascending, so
// that position is the one BINARY.KEY / BINARY.LEAF must report) and compares keys
// eight bytes at a time, read straight from the probes' hunks (see KeyText). A loader that has
// its keys in order appends them (put_last) without a search.
#include "runtime/containers/map.h"

#include <cstring>

#include "runtime/containers/pools.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/core/strings/hunk_chunks.h"

namespace korva {

constinit MethodDescriptor kPutAtMap{"KORVA$PUT.AT..MAP..HEAP..STRING", 3};
constinit MethodDescriptor kFindAtMap{"KORVA$FIND.AT..MAP..HEAP..STRING", 4};
constinit MethodDescriptor kMapMap{"KORVA$MAP..MAP..HEAP..STRING", 1,
                                   kSafeMethod | kGeneralHandler};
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
//
// For the searches it is also held as big-endian 8-byte chunks laid out like a short hunk:
// position 0 (the length byte of a hunk) is 0, positions 1..n hold the text, everything after
// it is 0. A probe key that is a short hunk is read the same way, straight from its hunk, and
// an immediate probe is one chunk, so comparing keys of up to seven characters is one masked
// 64-bit compare and a length compare. Texts too long for the chunks, and long-hunk probes, go
// byte by byte.
inline constexpr std::uint32_t kKeyChunks = 8;  // texts of up to 63 characters

struct KeyText {
  Str w;
  const std::uint8_t* p;
  std::uint32_t n;
  std::uint8_t scratch[3];
  bool chunked = false;
  // Texts of up to six characters (the start strings of a prefix scan): positions 1..n of
  // chunk 0 are `mask`; `tagged` is chunk 0 with the length in its last byte (position 7).
  bool short_text = false;
  std::uint64_t mask = 0, tagged = 0;
  std::uint64_t chunk[kKeyChunks];

  explicit KeyText(Str s) : w(s) { p = text_of(s, scratch, &n); }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;

  // Fills the chunks (once, before the first search). A short hunk already has the layout of
  // the chunks up to its text's end: its chunks are read from it (as a probe's are, below) and
  // masked; an immediate string is chunk 0 alone; other texts are copied.
  void prepare() {
    if (n + 1 > 8 * kKeyChunks) return;
    if (!w.is_pointer()) {
      chunk[0] = imm_chunk0(w);
    } else if (const std::uint8_t* h = bytes(w.hunk()); h[0] != 0) {
      for (std::uint32_t i = 0; i * 8 <= n; ++i) chunk[i] = hunk_chunk(h, i);
      chunk[0] &= kChunk0Text;
      const std::uint32_t last = n / 8;  // the chunk that holds position n
      chunk[last] &= chunk_mask_through(last, n);
    } else {
      alignas(8) std::uint8_t b[8 * kKeyChunks] = {};
      std::memcpy(b + 1, p, n);
      for (std::uint32_t i = 0; i * 8 <= n; ++i) chunk[i] = hunk_chunk(b, i);
    }
    chunked = true;
    if (n <= 6) {
      short_text = true;
      mask = chunk_mask_through(0, n) & kChunk0Text;
      tagged = chunk[0] | n;
    }
  }
};

// Byte-wise order on unsigned characters, a proper prefix first: <0, 0, >0.
int compare_key_bytes(const KeyText& k, Str probe) {
  std::uint8_t s[3];
  std::uint32_t m;
  const std::uint8_t* q = text_of(probe, s, &m);
  std::uint32_t n = k.n < m ? k.n : m;
  int r = std::memcmp(k.p, q, n);
  if (r != 0) return r;
  return k.n < m ? -1 : (k.n > m ? 1 : 0);
}

// The chunks of a probe: its length and chunk 0 (position 0 cleared); `h` is its hunk, from
// which chunk i is read as hunk bytes 8i..8i+7. Chunk i is read only while 8i <= the shorter
// length (the over-read guarantee of hunk.h); the bytes after the shorter text are masked off
// on both sides. Chunk 0 of a short hunk holds its first two cells, so its positions after the
// text are zero padding. False for a long hunk.
struct ProbeChunks {
  const std::uint8_t* h;
  std::uint32_t m;
  std::uint64_t c0;
};
inline bool probe_chunks(Str probe, ProbeChunks& q) {
  if (probe.is_pointer()) {
    q.h = bytes(probe.hunk());
    const std::uint64_t c = hunk_chunk(q.h, 0);
    q.m = chunk0_length(c);
    q.c0 = c & kChunk0Text;
    return q.m != 0;
  }
  q.h = nullptr;
  q.m = imm_length(probe);  // 0..3 characters, packed in the word
  q.c0 = imm_chunk0(probe);
  return true;
}

// Chunks 1.. of a compare whose first chunks were equal; n = the shorter length (>= 7).
// <0, 0, >0 over the positions 8..n.
inline int compare_tail(const KeyText& k, const ProbeChunks& q, std::uint32_t n) {
  for (std::uint32_t i = 1; 8 * i <= n; ++i) {
    std::uint64_t a = k.chunk[i], b = hunk_chunk(q.h, i);
    if (n < 8 * i + 7) {  // n lies inside this chunk
      const std::uint64_t mask = chunk_mask_through(i, n);
      a &= mask;
      b &= mask;
    }
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Key order (k prepared): <0, 0, >0.
inline int compare_key(const KeyText& k, Str probe) {
  if (k.w.w == probe.w) return 0;
  ProbeChunks q;
  if (!k.chunked || !probe_chunks(probe, q)) return compare_key_bytes(k, probe);
  const std::uint32_t n = k.n < q.m ? k.n : q.m;
  std::uint64_t a = k.chunk[0], b = q.c0;
  if (n < 7) {
    const std::uint64_t mask = chunk_mask_through(0, n);
    a &= mask;
    b &= mask;
  }
  if (a != b) return a < b ? -1 : 1;
  if (n > 7) {
    int r = compare_tail(k, q, n);
    if (r != 0) return r;
  }
  return k.n < q.m ? -1 : (k.n > q.m ? 1 : 0);
}

// True when the probe orders before k (k prepared), the test of the searches.
inline bool probe_sorts_before(const KeyText& k, Str probe) {
  ProbeChunks q;
  if (!k.chunked || !probe_chunks(probe, q)) return compare_key_bytes(k, probe) > 0;
  const std::uint32_t n = k.n < q.m ? k.n : q.m;
  std::uint64_t a = k.chunk[0], b = q.c0;
  if (n < 7) {
    const std::uint64_t mask = chunk_mask_through(0, n);
    a &= mask;
    b &= mask;
  }
  if (a != b) return b < a;
  if (n > 7) {
    int r = compare_tail(k, q, n);
    if (r != 0) return r > 0;
  }
  return q.m < k.n;
}

// The same for any prepared k.
struct ProbeSortsBefore {
  const KeyText& k;
  bool operator()(Str probe) const { return probe_sorts_before(k, probe); }
};

// The same for a k of up to six characters (k.short_text), in one compare: the probe's chunk 0
// masked to k's positions, with the probe's length in position 7, against k's chunk 0 with k's
// length there. Where the probe is shorter its masked positions after its text are zero, so a
// probe that is a prefix of k compares as smaller (or, against zero characters of k, by its
// length); where it is longer the length byte decides a tie. Both are the key order.
struct ProbeSortsBeforeShort {
  const KeyText& k;
  const HostBytes at{};
  bool operator()(Str probe) const {
    if (probe.is_pointer()) {
      const std::uint64_t c = hunk_chunk(at(probe.hunk()), 0);
      const auto m = chunk0_length(c);
      if (m == 0) [[unlikely]]
        return probe_sorts_before(k, probe);  // a long hunk
      return ((c & k.mask) | m) < k.tagged;
    }
    return ((imm_chunk0(probe) & k.mask) | imm_length(probe)) < k.tagged;  // 0..3 characters
  }
};

// True when the key's first n characters are the start string (of length n).
inline bool begins_with(Str key, Str start, std::uint32_t n) {
  if (n == 0 || key.w == start.w) return true;
  if (!start.is_pointer()) {
    // 1..3 characters: compare them packed, as immediate strings hold them.
    std::uint32_t mask = ~0u << (32 - 8 * n);
    std::uint32_t head;
    if (key.is_pointer()) {
      head = hunk_head_chars(key);  // at least 4 characters
    } else {
      if (imm_length(key) < n) return false;
      head = key.w;
    }
    return ((head ^ start.w) & mask) == 0;
  }
  if (!key.is_pointer()) return false;
  const std::uint8_t* kh = bytes(key.hunk());
  const std::uint8_t* sh = bytes(start.hunk());
  if (kh[0] != 0 && sh[0] != 0) {
    // Two short hunks: positions 1..n, eight at a time.
    if (kh[0] < n) return false;
    return short_hunks_agree(kh, sh, n);
  }
  if (key.length() < n) return false;
  return std::memcmp(key.hunk_text(), start.hunk_text(), n) == 0;
}

inline void prefetch_key(Str key) {
  if (key.is_pointer()) __builtin_prefetch(host(key.hunk()));
}

// The first index in [lo, hi) whose key (`key(i)`) is not below k, or hi: a halving search.
template <class Below, class KeyAt>
inline std::uint32_t lower_bound_with(Below below, std::uint32_t lo, std::uint32_t hi, KeyAt key) {
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (below(key(mid)))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

template <class KeyAt>
inline std::uint32_t lower_bound_keys(const KeyText& k, std::uint32_t lo, std::uint32_t hi,
                                      KeyAt key) {
  if (k.short_text) return lower_bound_with(ProbeSortsBeforeShort{k}, lo, hi, key);
  return lower_bound_with(ProbeSortsBefore{k}, lo, hi, key);
}

inline std::uint32_t lower_bound_entries(const KeyText& k, const MapEntry* e, std::uint32_t lo,
                                         std::uint32_t hi) {
  return lower_bound_keys(k, lo, hi, [e](std::uint32_t i) { return e[i].key; });
}

inline std::uint32_t lower_bound_children(const KeyText& k, const Ptr32<KeyBlock>* c,
                                          std::uint32_t lo, std::uint32_t hi) {
  return lower_bound_keys(k, lo, hi, [c](std::uint32_t i) { return c[i]->entries[0].key; });
}

// KORVA$BINARY.KEY: the position of the first entry not smaller than the key (count + 1 when
// none is), found when it is equal. Keys are distinct and ascending, so this is the position
// any halving search over them reaches, however it splits the range. k is prepared.
SearchResult search_entries(const KeyText& k, const MapEntry* first, std::int32_t count) {
  if (count < 0)
    raise_from(kBinaryKey, msg::fault(msg::P::InvalidArraySize), k.w, kLineBinaryKeySize);
  if (count == 0) return {1, false};
  const auto n = static_cast<std::uint32_t>(count);
  std::uint32_t i = lower_bound_entries(k, first, 0, n);
  return {static_cast<std::int32_t>(i + 1), i < n && compare_key(k, first[i].key) == 0};
}

// KORVA$BINARY.LEAF: the same over children, each probed by the key of its first entry.
SearchResult search_children(const KeyText& k, const Ptr32<KeyBlock>* first, std::int32_t count) {
  if (count < 0)
    raise_from(kBinaryLeaf, msg::fault(msg::P::InvalidArraySize), k.w, kLineBinaryLeafSize);
  if (count == 0) return {1, false};
  const auto n = static_cast<std::uint32_t>(count);
  std::uint32_t i = lower_bound_children(k, first, 0, n);
  return {static_cast<std::int32_t>(i + 1), i < n && compare_key(k, first[i]->entries[0].key) == 0};
}

inline KeyBlock* key_block(Addr a) { return static_cast<KeyBlock*>(host(a)); }
inline TreeIndex* tree_index(Addr a) { return static_cast<TreeIndex*>(host(a)); }

}  // namespace

std::uint32_t make_tagged(Addr a, std::uint32_t tag, MethodDescriptor& method, std::int32_t line) {
  if (a != 0 && a < 65536)
    raise_from(method, msg::fault(msg::P::NonZeroVariantPointer), Str(), line);
  return a | tag;
}

SearchResult binary_key(Str key, const MapEntry* first, std::int32_t count) {
  KeyText k(key);
  k.prepare();
  return search_entries(k, first, count);
}

SearchResult binary_leaf(Str key, const Ptr32<KeyBlock>* first, std::int32_t count) {
  KeyText k(key);
  k.prepare();
  return search_children(k, first, count);
}

namespace {

// The search of find_at within the key block chosen (`slot`: its child slot, -1 for a root key
// block): sets the cursor there and the positions.
FindResult find_in_block(Map& map, const KeyText& k, KeyBlock* kb, std::int16_t slot) {
  map.cursor = Ptr32<KeyBlock>(kb);
  const SearchResult r = search_entries(k, kb->entries, kb->count);
  if (r.position > kb->count) {
    map.position = 0;
    map.index_position = -2;
    return {nullptr, false};
  }
  map.position = static_cast<std::uint16_t>(r.position);
  map.index_position = slot;
  return {&kb->entries[r.position - 1], r.found};
}

}  // namespace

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
  k.prepare();
  if (tag == kTagKeyBlock) return find_in_block(map, k, key_block(untag(map.root)), -1);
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
    return find_in_block(map, k, ti->children[child - 1].get(), static_cast<std::int16_t>(child));
  }
  raise_from(kFindAtMap, msg::fault(msg::P::IndexBlockSkrewup), key, kLineSearchSkrewup);
}

// The first entry of an empty map: a key block of one entry becomes the root.
static KeyBlock* first_block(Map& map) {
  KeyBlock* kb = key_block(new_block0_8192());
  kb->count = 1;
  kb->parent = make_tagged(addr_of(&map), kParentMap, kPutAtMap, kLineInsertTag);
  map.root = make_tagged(addr_of(kb), kTagKeyBlock, kPutAtMap, kLineInsertTag);
  map.count = 1;
  return kb;
}

MapEntry* put_at(Map& map, Str key) {
  if (map.count == 0) {
    MapEntry* e = &first_block(map)->entries[0];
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

MapEntry* put_last(Map& map, String key) {
  if (map.count == 0) {
    KeyBlock* kb = first_block(map);
    map.cursor = Ptr32<KeyBlock>(kb);
    MapEntry* e = &kb->entries[0];
    e->key = key.release();
    return e;
  }
  const std::uint32_t tag = tag_of(map.root);
  if (tag == kTagTreeBlock)
    raise_from(kFindAtMap, msg::fault(msg::P::NoTreeBlocks), key, kLineSearchTreeBlock);
  if (tag != kTagKeyBlock && tag != kTagTreeIndex)
    raise_from(kFindAtMap, msg::fault(msg::P::IndexBlockSkrewup), key, kLineSearchSkrewup);
  KeyBlock* kb;
  if (tag == kTagKeyBlock) {
    kb = key_block(untag(map.root));
    if (kb->count == kKeyBlockEntries) {
      // The full root goes under a new tree index as its first child.
      TreeIndex* ti = tree_index(new_block0_8192());
      ti->count = 1;
      ti->children[0] = Ptr32<KeyBlock>(kb);
      ti->parent = make_tagged(addr_of(&map), kParentMap, kSplitKeyBlock, kLineSplitIndexParent);
      map.root = make_tagged(addr_of(ti), kTagTreeIndex, kSplitKeyBlock, kLineSplitRoot);
      kb->parent =
          make_tagged(addr_of(ti), kParentIndex, kSplitKeyBlock, kLineSplitLeftUnderNewIndex);
    }
  }
  if (tag_of(map.root) == kTagTreeIndex) {
    TreeIndex* ti = tree_index(untag(map.root));
    kb = ti->children[ti->count - 1].get();
    if (kb->count == kKeyBlockEntries) {
      if (ti->count >= kTreeIndexChildren)
        raise_from(kSplitKeyBlock, msg::fault(msg::P::NoTreeIndecies), Str(), kLineSplitNoIndex);
      kb = key_block(new_block0_8192());
      kb->parent = make_tagged(addr_of(ti), kParentIndex, kSplitKeyBlock, kLineSplitRight);
      ti->children[ti->count] = Ptr32<KeyBlock>(kb);
      ti->count = static_cast<std::uint16_t>(ti->count + 1);
    }
    map.index_position = static_cast<std::int16_t>(ti->count);
  } else {
    map.index_position = -1;
  }
  ++map.count;
  map.cursor = Ptr32<KeyBlock>(kb);
  MapEntry* e = &kb->entries[kb->count];
  kb->count = static_cast<std::uint16_t>(kb->count + 1);
  map.position = kb->count;
  e->key = key.release();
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
    left->parent =
        make_tagged(addr_of(ti), kParentIndex, kSplitKeyBlock, kLineSplitLeftUnderNewIndex);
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

namespace {

inline auto entry_keys(const KeyBlock* kb) {
  return [e = kb->entries](std::uint32_t i) { return e[i].key; };
}
inline auto separators(const TreeIndex* ti) {
  return [c = ti->children](std::uint32_t i) { return c[i]->entries[0].key; };
}

// The first entry of the map: a walk with the empty start string.
bool place_at_first(const Map& m, MapWalkPrivate* p) {
  if (tag_of(m.root) == kTagKeyBlock) {
    p->block = Ptr32<KeyBlock>(key_block(untag(m.root)));
    p->child = 0;
  } else {
    p->block = tree_index(untag(m.root))->children[0];
    p->child = 1;
  }
  p->slot = 1;
  return true;
}

// The first call of a walk with a start string: its position is the first key not smaller than
// the start, found by the binary searches from the root (the children, then the entries of the
// last child whose separator is smaller). False when every key is smaller.
template <class Below>
bool place_walk(Below below, const Map& m, MapWalkPrivate* p) {
  if (tag_of(m.root) == kTagKeyBlock) {
    KeyBlock* kb = key_block(untag(m.root));
    const std::uint32_t i = lower_bound_with(below, 0, kb->count, entry_keys(kb));
    p->block = Ptr32<KeyBlock>(kb);
    p->child = 0;
    p->slot = i + 1;  // count + 1 when every key is smaller: the next step finishes
    return true;
  }
  const TreeIndex* ti = tree_index(untag(m.root));
  const std::uint32_t n = ti->count;
  const std::uint32_t j = lower_bound_with(below, 0, n, separators(ti));
  std::uint32_t child = j + 1, slot = 0;  // child 1-based: child j + 1 begins at the start or after
  if (j > 0 && !(j < n && compare_key(below.k, ti->children[j]->entries[0].key) == 0)) {
    const KeyBlock* left = ti->children[j - 1].get();
    const std::uint32_t i = lower_bound_with(below, 0, left->count, entry_keys(left));
    if (i < left->count) {
      child = j;
      slot = i;
    }
  }
  if (child > n) return false;
  p->block = ti->children[child - 1];
  p->child = child;
  p->slot = slot + 1;
  return true;
}

}  // namespace

void map_next(MapIterator& it) {
  MethodFrame frame(kMapMap);
  guarded(
      frame,
      [&] {
        Map& m = *it.map;
        MapWalkPrivate* p;
        if (it.head.state == kSequenceNotStarted) {
          KeyText start(it.start);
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
          start.prepare();
          if (tag == kTagKeyBlock) {
            it.head.state = kMapDeliveredKeyBlock;
          } else if (tag == kTagTreeIndex) {
            it.head.state = kMapDeliveredTreeIndex;
          } else {
            raise_exception(msg::fault(msg::P::IndexBlockSkrewup), it.start, kLineWalk);
          }
          const bool placed = start.n == 0       ? place_at_first(m, p)
                              : start.short_text ? place_walk(ProbeSortsBeforeShort{start}, m, p)
                                                 : place_walk(ProbeSortsBefore{start}, m, p);
          if (!placed) {
            sequence_finish(it.head);
            return;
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
        if (!begins_with(e->key, it.start, p->start_length)) {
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
