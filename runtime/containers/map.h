// The map MAP..HEAP..STRING: string keys in ascending byte order, each with a heap of strings,
// in 8192-byte key blocks under at most one tree index block.
//
// Map (16 bytes, declared by its owner inside the region and zeroed before first use):
//   0  count           u32     number of entries (distinct keys)
//   4  root            tagged  tag 1 = a key block, tag 2 = a tree index block; 0 while empty
//   8  cursor          Ptr32   the key block that the last search ended in
//   12 position        u16     1-based slot of the last search's key there; 0 = after the last
//   14 index_position  i16     child slot the last search used; -1 = the slot lies in a root key
//                              block; -2 = the key falls after every entry searched, or no map
// KeyBlock (one 8192-byte pool block, zeroed when taken):
//   0  count   u16     entries in use, at most 681
//   4  parent  tagged  tag 2: this is the root and the pointer is the map record;
//                      tag 1: the tree index block that holds it
//   8  entries 681 x MapEntry in ascending key order; slot s (1-based) is entries[s - 1]
// MapEntry (12 bytes): key (string value owned by the entry), value (HeapString, owned).
// TreeIndex (one 8192-byte pool block, zeroed when taken):
//   0  count     u16     children in use, at most 2044
//   4  parent    tagged  tag 2 and the map record
//   8  two unused words
//   16 children  2044 x Ptr32<KeyBlock> in ascending key order; slot s is children[s - 1]
// A child's separator is the key of its first entry; the index holds no keys of its own.
// A tagged pointer is an 8192-byte block's address (a multiple of 4) or the map record's, with
// the tag in its two low bits; a nonzero address below 65536 is refused.
//
// Entry addresses stay valid until the next insertion into the map. Draining gives the key
// blocks and the index back to the 8192-byte pool; the keys and heaps in the entries are not
// released (a map is drained when empty or at the end of the run).
//
// MapIterator (a sequence record, sequence.h; 20 bytes):
//   0  head   state (1 not started; 2 or 3 an entry was delivered, 2 over a root key block and 3
//             over a tree index; 0 finished), first, private
//   8  entry  Ptr32  output: the entry just delivered
//   12 map    Ptr32  input: the map record
//   16 start  Str    input: the start string; empty = every entry (the record owns it when the
//                    caller gave it a copy; the walk only reads it)
// It delivers, in ascending key order, every entry whose key begins with the start string.
#pragma once

#include <cstdint>

#include "runtime/containers/heap.h"
#include "runtime/containers/sequence.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/address_space.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

inline constexpr std::uint32_t kKeyBlockEntries = 681;
inline constexpr std::uint32_t kTreeIndexChildren = 2044;
inline constexpr std::uint32_t kSplitLeft = 340;
inline constexpr std::uint32_t kSplitRight = 342;

inline constexpr std::uint32_t kTagKeyBlock = 1;
inline constexpr std::uint32_t kTagTreeIndex = 2;
inline constexpr std::uint32_t kTagTreeBlock = 3;  // a further kind of tree block, not supported
// Parent tags of a block.
inline constexpr std::uint32_t kParentIndex = 1;
inline constexpr std::uint32_t kParentMap = 2;

struct MapEntry {
  Str key;
  HeapString value;
};
static_assert(sizeof(MapEntry) == 12);

struct KeyBlock {
  std::uint16_t count;
  std::uint16_t unused;
  std::uint32_t parent;
  MapEntry entries[kKeyBlockEntries];
};
static_assert(sizeof(KeyBlock) <= 8192);
static_assert(sizeof(KeyBlock) == 8 + 681 * 12);

struct TreeIndex {
  std::uint16_t count;
  std::uint16_t unused;
  std::uint32_t parent;
  std::uint32_t reserved[2];
  Ptr32<KeyBlock> children[kTreeIndexChildren];
};
static_assert(sizeof(TreeIndex) == 8192);

struct Map {
  std::uint32_t count;
  std::uint32_t root;
  Ptr32<KeyBlock> cursor;
  std::uint16_t position;
  std::int16_t index_position;
};
static_assert(sizeof(Map) == 16);

inline constexpr std::uint16_t kMapDeliveredKeyBlock = 2;
inline constexpr std::uint16_t kMapDeliveredTreeIndex = 3;

struct MapIterator {
  SequenceHead head;
  Ptr32<MapEntry> entry;
  Ptr32<Map> map;
  Str start;
};
static_assert(sizeof(MapIterator) == 20);

// The walk's saved position.
struct MapWalkPrivate {
  Ptr32<KeyBlock> block;  // current key block
  std::uint32_t slot;     // 1-based slot of the next entry to look at
  std::uint32_t child;    // 1-based child slot of `block` in the index (0 over a root block)
  std::uint32_t start_length;
};

inline std::uint32_t tag_of(std::uint32_t tagged) { return tagged & 3u; }
inline Addr untag(std::uint32_t tagged) { return tagged & ~3u; }
// A tagged pointer; a nonzero address below 65536 is the fault "Cannot assign a non-zero
// constant to a variant pointer." raised by `method` at `line`.
std::uint32_t make_tagged(Addr a, std::uint32_t tag, MethodDescriptor& method, std::int32_t line);

struct SearchResult {
  std::int32_t position;  // 1-based; the first element greater than the key when not found
  bool found;
};

// KORVA$BINARY.KEY..TREE.INDEX..HEAP..STRING: over `count` entries starting at `first`.
SearchResult binary_key(Str key, const MapEntry* first, std::int32_t count);
// KORVA$BINARY.LEAF..TREE.INDEX..HEAP..STRING: over children, each probed by its first key.
SearchResult binary_leaf(Str key, const Ptr32<KeyBlock>* first, std::int32_t count);

struct FindResult {
  MapEntry* entry;  // none when the key falls after every entry of the block searched
  bool found;
};
// KORVA$FIND.AT..MAP..HEAP..STRING: sets cursor, position and index position.
FindResult find_at(Map& map, Str key);
// KORVA$PUT.AT..MAP..HEAP..STRING: the entry for the key, inserted (key copied, empty heap) if
// new. Valid until the next insertion.
MapEntry* put_at(Map& map, Str key);
// The entry for a key that sorts after every key of the map, appended behind the last entry
// (for a loader that has put its keys in order first); the map takes `key` over. Key blocks are
// filled to 681 entries one after the other; the first that is full makes the root a tree index
// over it. No entry moves, so the entries before stay valid. The same faults as the insertion and
// the split, raised by them: a root of no known kind, a full tree index, a block address below
// 65536.
MapEntry* put_last(Map& map, String key);
// put_last's usual step, inline: when the root is a tree index whose last key block has room,
// the entry for `key` (which the map takes over) at its end, with the map's fields set as
// put_last sets them; otherwise none, and the key stays the caller's (for put_last).
inline MapEntry* put_last_in_room(Map& map, Str key) {
  if (tag_of(map.root) != kTagTreeIndex) return nullptr;
  TreeIndex* ti = static_cast<TreeIndex*>(host(untag(map.root)));
  KeyBlock* kb = ti->children[ti->count - 1].get();
  if (kb->count == kKeyBlockEntries) return nullptr;
  map.index_position = static_cast<std::int16_t>(ti->count);
  ++map.count;
  map.cursor = Ptr32<KeyBlock>(kb);
  MapEntry* e = &kb->entries[kb->count];
  kb->count = static_cast<std::uint16_t>(kb->count + 1);
  map.position = kb->count;
  e->key = key;
  return e;
}
// KORVA$SPLIT.KEY.BLOCK..KEY.BLOCK..HEAP..STRING: inserts a new entry for `key` at position p
// (0 = after the last) of a full block by splitting it 340 / 342; returns the new entry.
MapEntry* split_key_block(Str key, KeyBlock& block, std::uint32_t p);

// Sets up a walk (the caller's part): map, start (borrowed: it must outlive the walk unless the
// caller stores a copy it then owns), entry := none, first := 0, state := 1.
inline void map_walk_start(MapIterator& it, Map& map, Str start) {
  it.map = Ptr32<Map>(&map);
  it.start = start;
  it.entry = Ptr32<MapEntry>();
  sequence_start(it.head);
}
// KORVA$MAP..MAP..HEAP..STRING: delivers the next entry whose key begins with the start string.
// A safe method and a general handler.
void map_next(MapIterator& it);

// Calls visit(entry) for every entry in ascending key order, straight over the blocks: for
// native routines that build a side table of a map that does not change meanwhile (no sequence
// record, no frames, nothing raises). The same entries in the same order as a walk with an empty
// start string.
template <class Visit>
void map_for_each_entry(Map& map, Visit&& visit) {
  auto visit_block = [&visit](KeyBlock& kb) {
    for (std::uint32_t i = 0; i < kb.count; ++i) visit(kb.entries[i]);
  };
  if (tag_of(map.root) == kTagKeyBlock) {
    visit_block(*Ptr32<KeyBlock>(untag(map.root)));
  } else if (tag_of(map.root) == kTagTreeIndex) {
    const TreeIndex& ti = *Ptr32<TreeIndex>(untag(map.root));
    for (std::uint32_t c = 0; c < ti.count; ++c) visit_block(*ti.children[c]);
  }
}
// KORVA$DRAIN..MAP..HEAP..STRING: gives the map's blocks back. A safe method and a general
// handler.
void drain(Map& map);

extern MethodDescriptor kPutAtMap, kFindAtMap, kMapMap, kDrainMap, kBinaryKey, kBinaryLeaf,
    kSplitKeyBlock;

}  // namespace korva
