// The map: key order, find positions, insertion, the 340 / 342 split with root promotion, prefix
// walks within and across key blocks, draining, and every fault with its text and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/containers/map.h"
#include "runtime/containers/pools.h"
#include "tests/containers/map_support.h"
#include "tests/support/param_name.h"

namespace korva {
namespace {

using test::find;
using test::put;
using test::walk;
using Keys = std::vector<std::string>;

// Order is by text, not by number: "123" comes before "2" because '1' is below '2', and "12" comes
// before "123" because it is a proper prefix of it.
TEST(Map, WalkYieldsKeysInByteOrder) {
  test::TestMap m;
  for (const char* k : {"3", "12", "123", "2"}) put(*m, k);
  EXPECT_EQ(walk(*m, ""), (Keys{"12", "123", "2", "3"}));
  EXPECT_EQ(m->count, 4u);
}

TEST(Map, AProperPrefixSortsFirst) {
  test::TestMap m;
  // The shortest key goes in last, so it has to be placed in front of the two longer keys that
  // begin with it.
  for (const char* k : {"120", "1200", "12"}) put(*m, k);
  EXPECT_EQ(walk(*m, ""), (Keys{"12", "120", "1200"}));
  for (const char* k : {"12", "120", "1200"}) EXPECT_TRUE(find(*m, k).found) << k;
}

// A second put of a present key acts as a lookup: it returns the entry already there, adds nothing
// to the map's count and leaves the heap piled under the key intact. Callers can therefore put a
// key without searching for it first.
TEST(Map, SameKeyTwiceIsTheSameEntry) {
  test::TestMap m;
  MapEntry* a = put(*m, "5683");
  String word = String::adopt(test::make("love"));
  pile(a->value, word);
  MapEntry* b = put(*m, "5683");
  EXPECT_EQ(a, b);
  EXPECT_EQ(m->count, 1u);
  EXPECT_EQ(b->value.count, 1u);
  EXPECT_EQ(test::text(b->key), "5683");
}

TEST(Map, EmptyMapFindsNothingAndWalksNothing) {
  test::TestMap m;
  // A stale value is planted so that the zero expected below proves that the search resets
  // position even when the map has no blocks.
  m->position = 7;
  FindResult r = find(*m, "1");
  EXPECT_EQ(r.entry, nullptr);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(m->position, 0);
  EXPECT_EQ(m->index_position, -2);
  EXPECT_EQ(walk(*m, ""), Keys{});
}

// One walk: the start string and the keys it must deliver, in order. PrefixWalk compares the list
// as written, while TreeWalk reads a list holding just "*" as a marker and computes the keys
// itself.
struct WalkCase {
  const char* start;
  Keys keys;
};

class PrefixWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PrefixWalk, YieldsTheKeysThatBeginWithTheStart) {
  test::TestMap m;
  // Inserted out of order, so the expected lists also depend on the key order the map keeps.
  for (const char* k : {"124", "1", "13", "12", "123"}) put(*m, k);
  EXPECT_EQ(walk(*m, GetParam().start), GetParam().keys);
}

// The empty results cover different ways to miss. "1245" runs past the present key "124", "9" lies
// above the last key, "0" below the first, and "11" falls between "1" and "12": the first key not
// below it is "12", which does not begin with "11", so the walk must end without delivering it.
INSTANTIATE_TEST_SUITE_P(Map, PrefixWalk,
                         ::testing::Values(WalkCase{"12", {"12", "123", "124"}},
                                           WalkCase{"", {"1", "12", "123", "124", "13"}},
                                           WalkCase{"1", {"1", "12", "123", "124", "13"}},
                                           WalkCase{"13", {"13"}}, WalkCase{"124", {"124"}},
                                           WalkCase{"1245", {}}, WalkCase{"9", {}},
                                           WalkCase{"0", {}}, WalkCase{"11", {}}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                           return test::param_name(info.index, info.param.start);
                         });

// One search and the state it must leave. Positions count from 1. On a miss the entry is the next
// larger key in the searched block, or null when there is none. index_position is -1 for a root
// key block, the child's number from 1 under a tree index, and -2 when no entry is returned.
struct FindCase {
  const char* key;
  const char* entry;  // key of the entry returned, or null
  bool found;
  std::uint16_t position;
  std::int16_t index_position;
};

// Searches a root key block holding 10, 20 and 30. "25" is missing, so the search yields "30" at
// position 3, the slot where "25" would be inserted. "35" is above the last key and yields null
// with position 0 and index position -2.
class FindInRootBlock : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindInRootBlock, SetsPositionAndIndexPosition) {
  test::TestMap m;
  for (const char* k : {"30", "10", "20"}) put(*m, k);
  const FindCase& c = GetParam();
  FindResult r = find(*m, c.key);
  EXPECT_EQ(r.found, c.found);
  // The expected entry may be null, so the branch keeps the test from reading a key through a null
  // pointer.
  if (c.entry)
    EXPECT_EQ(test::text(r.entry->key), c.entry);
  else
    EXPECT_EQ(r.entry, nullptr);
  EXPECT_EQ(m->position, c.position);
  EXPECT_EQ(m->index_position, c.index_position);
  // The cursor names the searched block even for "35", where no entry is returned, so the block
  // stays known after a miss past its end.
  EXPECT_EQ(m->cursor.get(), test::root_block(*m));
}

INSTANTIATE_TEST_SUITE_P(Map, FindInRootBlock,
                         ::testing::Values(FindCase{"20", "20", true, 2, -1},
                                           FindCase{"10", "10", true, 1, -1},
                                           FindCase{"05", "10", false, 1, -1},
                                           FindCase{"25", "30", false, 3, -1},
                                           FindCase{"35", nullptr, false, 0, -2}),
                         [](const ::testing::TestParamInfo<FindCase>& info) {
                           return test::param_name(info.index, info.param.key);
                         });

// Keys 1000..1681 in a shuffled order: exactly one split.
std::vector<std::string> four_digit_keys(std::uint32_t n) {
  // The keys are built in ascending order, and callers shuffle them where they need to. Text order
  // equals number order only while the numbers have four digits, so n must not exceed 9000:
  // "10000" would sort before "1001".
  std::vector<std::string> v;
  for (std::uint32_t i = 0; i < n; ++i) v.push_back(std::to_string(1000 + i));
  return v;
}

// The parameter is the key held back and inserted last, so the same 682 keys are split with the
// new key landing at different places. The resulting blocks must not depend on where it lands.
class Split : public ::testing::TestWithParam<const char*> {};

TEST_P(Split, The682ndKeySplitsTheRootInto340And342) {
  std::vector<std::string> keys = four_digit_keys(682);
  std::string last = GetParam();
  std::vector<std::string> first_681;
  for (auto& k : keys)
    if (k != last) first_681.push_back(k);
  // The fixed seed makes a failing insertion order repeatable.
  std::shuffle(first_681.begin(), first_681.end(), std::mt19937(7));

  test::TestMap m;
  for (auto& k : first_681) put(*m, k);
  // Checked before the last insertion, to show that 681 keys still fit in the root block and that
  // the 682nd alone causes the split.
  ASSERT_EQ(tag_of(m->root), kTagKeyBlock);
  ASSERT_EQ(test::root_block(*m)->count, 681);

  MapEntry* e = put(*m, last);
  EXPECT_EQ(test::text(e->key), last);
  // The entry returned must be the new key's own slot, with an empty heap, although the split has
  // just moved entries between blocks.
  EXPECT_EQ(e->value.count, 0u);
  EXPECT_EQ(m->count, 682u);
  ASSERT_EQ(tag_of(m->root), kTagTreeIndex);
  TreeIndex* ti = test::root_index(*m);
  EXPECT_EQ(ti->count, 2);
  // A parent field is an address with a kind marker in its low bits: kParentMap when the map is
  // above, kParentIndex when a tree index is. Both halves must point at the new index, or a later
  // split could not find where to add its block.
  EXPECT_EQ(ti->parent, addr_of(m.m.get()) | kParentMap);
  KeyBlock* left = ti->children[0].get();
  KeyBlock* right = ti->children[1].get();
  ASSERT_EQ(left->count, 340);
  ASSERT_EQ(right->count, 342);
  EXPECT_EQ(left->parent, addr_of(ti) | kParentIndex);
  EXPECT_EQ(right->parent, addr_of(ti) | kParentIndex);
  // keys is sorted, so the left block must hold keys[0] to keys[339], 1000 to 1339, and the right
  // block keys[340] to keys[681], 1340 to 1681.
  for (std::uint32_t i = 0; i < 340; ++i) ASSERT_EQ(test::text(left->entries[i].key), keys[i]);
  for (std::uint32_t i = 0; i < 342; ++i)
    ASSERT_EQ(test::text(right->entries[i].key), keys[340 + i]);
  EXPECT_EQ(walk(*m, ""), keys);
}

// The new key lands first, inside the left half, at the left's end, at the right's start and last.
INSTANTIATE_TEST_SUITE_P(Map, Split,
                         ::testing::Values("1000", "1100", "1339", "1340", "1500", "1681"));

// Searches through a tree index over two blocks, 1000 to 1339 and 1340 to 1681. The child is
// chosen first, then the position is found within that child, so positions restart at 1 in each
// block.
class FindInTree : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindInTree, ChoosesTheChildAndSetsThePositions) {
  test::TestMap m;
  // put splits a full block in two even when the keys arrive in ascending order, which gives the
  // 340 / 342 layout that the cases count on. put_last would leave 681 keys in the first block and
  // one in the second.
  for (auto& k : four_digit_keys(682)) put(*m, k);
  ASSERT_EQ(test::root_index(*m)->count, 2);
  const FindCase& c = GetParam();
  FindResult r = find(*m, c.key);
  EXPECT_EQ(r.found, c.found);
  if (c.entry)
    EXPECT_EQ(test::text(r.entry->key), c.entry);
  else
    EXPECT_EQ(r.entry, nullptr);
  EXPECT_EQ(m->position, c.position);
  EXPECT_EQ(m->index_position, c.index_position);
}

// "1200" is entry 1200 - 1000 + 1 = 201 of child 1, and "1500" is entry 1500 - 1340 + 1 = 161 of
// child 2. "0999" is below both separators and still goes to child 1. "13395" is below the
// separator 1340, so the left block is searched and its end passed: the result is null with -2,
// not the first entry of the right block.
INSTANTIATE_TEST_SUITE_P(Map, FindInTree,
                         ::testing::Values(FindCase{"1000", "1000", true, 1, 1},
                                           FindCase{"1340", "1340", true, 1, 2},
                                           FindCase{"0999", "1000", false, 1, 1},
                                           FindCase{"1200", "1200", true, 201, 1},
                                           FindCase{"12005", "1201", false, 202, 1},
                                           FindCase{"13395", nullptr, false, 0, -2},
                                           FindCase{"1500", "1500", true, 161, 2},
                                           FindCase{"1682", nullptr, false, 0, -2}),
                         [](const ::testing::TestParamInfo<FindCase>& info) {
                           return test::param_name(info.index, info.param.key);
                         });

// A key equal to a separator belongs to the block that the separator starts. Were it sent to the
// block on the left, the search would run off that block's end and put would insert a duplicate,
// so both find and put must return the first entry of the right block.
TEST(Map, FirstKeyOfTheRightBlockFindsItsOwnEntryAfterASplit) {
  test::TestMap m;
  for (auto& k : four_digit_keys(682)) put(*m, k);
  KeyBlock* right = test::root_index(*m)->children[1].get();
  std::string first_right = test::text(right->entries[0].key);
  FindResult r = find(*m, first_right);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.entry, &right->entries[0]);
  MapEntry* e = put(*m, first_right);
  EXPECT_EQ(e, &right->entries[0]);
  String word = String::adopt(test::make("word"));
  pile(e->value, word);
  EXPECT_EQ(right->entries[0].value.count, 1u);
  EXPECT_EQ(m->count, 682u);
}

// Inserting "20" shifts "30" and "40" one slot up, and each heap must travel with its key. The
// freed slot has to be cleared as well: if it kept the old bytes, "20" would share the heap of
// "30". An entry pointer is therefore good only until a later insertion into its block.
TEST(Map, InsertionMovesTheLaterEntriesUpWithTheirHeaps) {
  test::TestMap m;
  for (const char* k : {"10", "30", "40"}) {
    MapEntry* e = put(*m, k);
    String w = String::adopt(test::make(std::string("w") + k));
    pile(e->value, w);
  }
  MapEntry* e = put(*m, "20");
  KeyBlock* kb = test::root_block(*m);
  EXPECT_EQ(e, &kb->entries[1]);
  EXPECT_EQ(e->value.count, 0u);
  // The tail is checked besides the count, since a leftover tail would still point at the block
  // that "30" uses.
  EXPECT_EQ(e->value.tail.a, 0u);
  EXPECT_EQ(test::text(kb->entries[2].key), "30");
  EXPECT_EQ(test::text(kb->entries[2].value.tail->items[0]), "w30");
  EXPECT_EQ(test::text(kb->entries[3].value.tail->items[0]), "w40");
}

// Walks over the 340 / 342 layout. The start "134" begins exactly at a block boundary, "133" ends
// at one, and "13" runs across it, from 1300 to 1399.
class TreeWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TreeWalk, CrossesKeyBlocks) {
  test::TestMap m;
  for (auto& k : four_digit_keys(682)) put(*m, k);
  Keys want = GetParam().keys;
  if (want.size() == 1 && want[0] == "*") {  // every key from the start string's first digits
    want.clear();
    // rfind with position 0 can match only at the front of the key, which makes it a prefix test.
    // The empty start matches each key.
    for (auto& k : four_digit_keys(682))
      if (k.rfind(GetParam().start, 0) == 0) want.push_back(k);
  }
  EXPECT_EQ(walk(*m, GetParam().start), want);
}

// Separators are 1000 and 1340; 1339 ends the left block.
INSTANTIATE_TEST_SUITE_P(
    Map, TreeWalk,
    ::testing::Values(
        WalkCase{"134",
                 {"1340", "1341", "1342", "1343", "1344", "1345", "1346", "1347", "1348", "1349"}},
        WalkCase{"133",
                 {"1330", "1331", "1332", "1333", "1334", "1335", "1336", "1337", "1338", "1339"}},
        WalkCase{"1340", {"1340"}}, WalkCase{"1000", {"1000"}}, WalkCase{"13", {"*"}},
        WalkCase{"1", {"*"}}, WalkCase{"", {"*"}}, WalkCase{"1681", {"1681"}}, WalkCase{"1682", {}},
        WalkCase{"2", {}}, WalkCase{"0", {}}, WalkCase{"13395", {}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) {
      return test::param_name(info.index, info.param.start);
    });

// Appending keys in order fills each key block to 681 entries; the 682nd key puts a tree index
// over the full root; every key is then walked in order and found at its own entry, and an
// insertion into a full block afterwards splits it as usual.
TEST(Map, PutLastFillsKeyBlocksInOrder) {
  // The sizes sit on the boundaries: 681 fills the root, 682 brings the index, 1362 fills two
  // blocks exactly and 1363 opens a third. With 3000 there are four full blocks and a fifth of
  // 3000 - 4 * 681 = 276 entries.
  for (std::uint32_t n : {1u, 681u, 682u, 1362u, 1363u, 3000u}) {
    test::TestMap m;
    const Keys keys = four_digit_keys(n);
    // These pointers are compared with find after the last append, so appending must not move
    // earlier entries, not even when the full root block becomes the first child of a new index.
    std::vector<MapEntry*> entries;
    for (const std::string& k : keys) {
      MapEntry* e = put_last(*m, String::adopt(test::make(k)));
      EXPECT_EQ(e->value.count, 0u) << k;
      entries.push_back(e);
    }
    EXPECT_EQ(m->count, n);
    if (n <= kKeyBlockEntries) {
      ASSERT_EQ(tag_of(m->root), kTagKeyBlock) << n;
      EXPECT_EQ(test::root_block(*m)->count, n);
    } else {
      ASSERT_EQ(tag_of(m->root), kTagTreeIndex) << n;
      const TreeIndex* ti = test::root_index(*m);
      // Division rounded up: 1362 keys give 2042 / 681 = 2 blocks, and 1363 give 2043 / 681 = 3.
      ASSERT_EQ(ti->count, (n + kKeyBlockEntries - 1) / kKeyBlockEntries) << n;
      for (std::uint32_t c = 0; c < ti->count; ++c) {
        EXPECT_EQ(ti->children[c]->count,
                  c + 1 < ti->count ? kKeyBlockEntries : n - c * kKeyBlockEntries);
        EXPECT_EQ(ti->children[c]->parent, addr_of(ti) | kParentIndex) << c;
      }
    }
    EXPECT_EQ(walk(*m, ""), keys) << n;
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(find(*m, keys[i]).entry, entries[i]) << keys[i];
    if (n == 1363u) {
      // The first block is full: a key inside it splits it 340 / 342 under the same index.
      MapEntry* e = put(*m, "10005");
      // "10005" sorts between "1000" and "1001", inside the first block. That block's 681 keys and
      // the new one become 340 and 342, and the index grows from three children to four. This step
      // comes after the pointer checks because the split moves entries.
      EXPECT_EQ(test::text(e->key), "10005");
      const TreeIndex* ti = test::root_index(*m);
      EXPECT_EQ(ti->count, 4u);
      EXPECT_EQ(ti->children[0]->count, kSplitLeft);
      EXPECT_EQ(ti->children[1]->count, kSplitRight);
      EXPECT_EQ(find(*m, "10005").entry, e);
    }
  }
}

// The inline append does what put_last does where it applies (a tree index whose last block has
// room: the same entry slot and map fields) and declines everywhere else (an empty map, a root
// key block, a full last block), leaving the map as it was.
TEST(Map, PutLastInRoomAppendsAsPutLastOrDeclines) {
  // Both maps take the same keys in step, so after each key they must agree on count, root kind
  // and positions. Their blocks have different addresses, which is why entries are compared as
  // offsets from the cursor's block.
  test::TestMap by_put_last, in_room;
  // 1367 keys: enough to pass through an empty map, a filling root block, the first index and one
  // full last block under it.
  const Keys keys = four_digit_keys(2 * kKeyBlockEntries + 5);
  std::uint32_t appended = 0;
  for (const std::string& k : keys) {
    MapEntry* want = put_last(*by_put_last, String::adopt(test::make(k)));
    const Map before = *in_room;
    // The string has one owner in either case: if the append accepts it, the map keeps it; if it
    // declines, the same string is handed to put_last. Releasing it here after an accepted append
    // would leave the entry with a dead key.
    const Str key = test::make(k);
    MapEntry* got = put_last_in_room(*in_room, key);
    const std::uint32_t had = before.count;
    // With blocks filled in order, a count that is a multiple of 681 means that the last block is
    // full, as at 1362.
    const bool applies = tag_of(before.root) == kTagTreeIndex && had % kKeyBlockEntries != 0;
    ASSERT_EQ(got != nullptr, applies) << k;
    if (got) {
      ++appended;
    } else {
      // Declining must not write a field of the map, since put_last then starts from that state.
      EXPECT_EQ(std::memcmp(&before, &*in_room, sizeof(Map)), 0) << k;
      got = put_last(*in_room, String::adopt(key));
    }
    EXPECT_EQ(test::text(got->key), k);
    EXPECT_EQ(in_room->count, by_put_last->count) << k;
    EXPECT_EQ(tag_of(in_room->root), tag_of(by_put_last->root)) << k;
    EXPECT_EQ(in_room->position, by_put_last->position) << k;
    EXPECT_EQ(in_room->index_position, by_put_last->index_position) << k;
    EXPECT_EQ(got - in_room->cursor->entries, want - by_put_last->cursor->entries) << k;
  }
  // The first 681 keys go into a root block, and two more are declined: the 682nd, which needs the
  // index, and the 1363rd, which needs a third block. That leaves 1367 - 681 - 2 = 684.
  EXPECT_EQ(appended, keys.size() - kKeyBlockEntries - 2);
  EXPECT_EQ(walk(*in_room, ""), keys);
}

// The native pass over the entries visits what a walk over every key delivers, in its order:
// an empty map, one root key block, and a tree index over several blocks (random insertions).
TEST(Map, ForEachEntryVisitsTheWalksEntriesInOrder) {
  // Covers no root at all, a single entry, a full root block, the first split, and a tree whose
  // blocks are unevenly filled by random splits.
  for (std::uint32_t n : {0u, 1u, 681u, 682u, 3000u}) {
    test::TestMap m;
    std::vector<std::string> keys = four_digit_keys(n);
    std::mt19937 rng(n);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (auto& k : keys) put(*m, k);
    Keys visited;
    std::vector<MapEntry*> entries;
    map_for_each_entry(*m, [&](MapEntry& e) {
      visited.push_back(test::text(e.key));
      entries.push_back(&e);
    });
    EXPECT_EQ(visited, walk(*m, "")) << n;
    // Must stop the test on a mismatch, because the loop below indexes both lists up to n.
    ASSERT_EQ(entries.size(), n);
    // Comparing addresses shows that the callback receives the entries in the map's blocks and not
    // copies, so a caller may change their heaps through the reference.
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(find(*m, visited[i]).entry, entries[i]) << n;
  }
}

// The 8192-byte pool hands out the block returned last, so taking three blocks shows the order of
// release backwards: index, right, left means that left was freed first and the index last. The
// index must go last because the children are reached through it.
TEST(Map, DrainGivesTheChildrenAndThenTheIndexBack) {
  InRegion<Map> m;
  for (auto& k : four_digit_keys(682)) put(*m, k);
  TreeIndex* ti = test::root_index(*m);
  // Read before the release, since the index block goes back to the pool there. Afterwards ti
  // serves only as an address to compare.
  Addr left = ti->children[0].a, right = ti->children[1].a;
  test::release_map(*m);
  EXPECT_EQ(new_block_8192(), addr_of(ti));
  EXPECT_EQ(new_block_8192(), right);
  EXPECT_EQ(new_block_8192(), left);
}

// Checks both searches against std::lower_bound for 0 to 12 keys. With 10, 12 and 14, the probe 13
// gives position 3, not found, and 15 gives position 4, one past the end. The probe 9 is compared
// as text, so "9" lies above the other keys and also gives the position past the end.
TEST(Map, BinarySearchesGiveTheFirstPositionNotBelowTheKey) {
  // Entries and children over the keys 10, 12, ..., 10 + 2 (n - 1); probes 9..(11 + 2n).
  std::vector<Addr> blocks;
  for (std::int32_t n = 0; n <= 12; ++n) {
    // One spare element gives data() real storage to point at when n is 0.
    std::vector<MapEntry> entries(n + 1);
    std::vector<Ptr32<KeyBlock>> children(n + 1);
    std::vector<std::string> model;
    for (std::int32_t i = 0; i < n; ++i) {
      model.push_back(std::to_string(10 + 2 * i));
      entries[i].key = test::make(model.back());
      Addr b = new_block0_8192();
      blocks.push_back(b);
      children[i] = Ptr32<KeyBlock>(b);
      // A child is compared by the key of its first entry, so the rest of the block can stay zero.
      // The string is shared with entries[i], which is why it is released just once, through
      // entries.
      children[i]->entries[0].key = entries[i].key;
    }
    for (std::int32_t probe = 9; probe <= 11 + 2 * n; ++probe) {
      std::string k = std::to_string(probe);
      auto it = std::lower_bound(model.begin(), model.end(), k);
      // lower_bound gives an offset from 0, while the searches count from 1.
      std::int32_t want_position = static_cast<std::int32_t>(it - model.begin()) + 1;
      bool want_found = it != model.end() && *it == k;
      String key = String::adopt(test::make(k));
      SearchResult a = binary_key(key, entries.data(), n);
      SearchResult b = binary_leaf(key, children.data(), n);
      EXPECT_EQ(a.position, want_position) << n << " " << k;
      EXPECT_EQ(a.found, want_found) << n << " " << k;
      EXPECT_EQ(b.position, want_position) << n << " " << k;
      EXPECT_EQ(b.found, want_found) << n << " " << k;
    }
    for (std::int32_t i = 0; i < n; ++i) string_release(entries[i].key);
  }
  for (Addr b : blocks) free_block_8192(b);
}

// A null address is allowed and leaves the bare tag, here 1. Otherwise the tag is added to the
// address: 65536 with tag 2 gives 65538. The nonzero 0xFFFC is refused, and the method and line
// passed in, 107 here, are the ones the report names.
TEST(Map, TaggedPointersRefuseSmallNonzeroAddresses) {
  EXPECT_EQ(make_tagged(0, kTagKeyBlock, kPutAtMap, 32), 1u);
  EXPECT_EQ(make_tagged(65536, kTagTreeIndex, kPutAtMap, 32), 65538u);
  test::Outcome o =
      test::run_captured([] { make_tagged(0xFFFC, kTagKeyBlock, kSplitKeyBlock, 107); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nFAULT: Cannot assign a non-zero constant to a variant pointer.\r\n"
            "( Korva$Split.Key.Block..Key.Block..Heap..String @ 107)  Terminating after a program "
            "fault exception occured.\r\n");
}

// ---- faults ----------------------------------------------------------------------------------

struct FaultCase {
  const char* name;
  // A plain function pointer, so the lambdas below cannot capture; what they need arrives through
  // the two parameters.
  void (*run)(Map& m, Addr block);  // block: a zeroed 8192-byte block to build bad records with
  const char* out;                  // the report without its closing words
};

// Plants a made-up root. The count of 1 keeps the map from looking empty, and the low bits of root
// choose the kind: a bare block address carries no known tag.
void with_root(Map& m, std::uint32_t root) {
  m.count = 1;
  m.root = root;
}

// The search key appears at the head of those reports that quote it, as "77) ".
Str key77() { return imm("77"); }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ReportTheFaultWithItsTextAndLine) {
  // A bare region map, not a TestMap: its destructor would run release_map over the made-up root
  // and raise another fault outside the capture.
  InRegion<Map> m;
  Addr block = new_block0_8192();
  test::Outcome o = test::run_captured([&] { GetParam().run(*m, block); });
  free_block_8192(block);
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, std::string(GetParam().out) +
                       "  Terminating after a program fault exception occured.\r\n");
}

// Takes a single step, which is as far as the walk over a bad root needs to get for its fault.
void walk_once(Map& m, Str start) {
  MapIterator it{};
  map_walk_start(it, m, start);
  map_next(it);
}

INSTANTIATE_TEST_SUITE_P(
    Map, Faults,
    ::testing::Values(
        FaultCase{"BinaryKeyNegativeCount",
                  [](Map&, Addr b) {
                    binary_key(key77(), static_cast<KeyBlock*>(host(b))->entries, -1);
                  },
                  "\r\n77) FAULT: Invalid array size in search.\r\n"
                  "( Korva$Binary.Key..Tree.Index..Heap..String @ 65)"},
        FaultCase{"BinaryLeafNegativeCount",
                  [](Map&, Addr b) {
                    binary_leaf(key77(), static_cast<TreeIndex*>(host(b))->children, -5);
                  },
                  "\r\n77) FAULT: Invalid array size in search.\r\n"
                  "( Korva$Binary.Leaf..Tree.Index..Heap..String @ 74)"},
        FaultCase{"FindTreeBlock",
                  [](Map& m, Addr b) {
                    with_root(m, b | kTagTreeBlock);
                    find_at(m, key77());
                  },
                  "\r\n77) NYI:  no tree blocks.\r\n( Korva$Find.At..Map..Heap..String @ 41)"},
        FaultCase{
            "FindUnknownRoot",
            [](Map& m, Addr b) {
              with_root(m, b);
              find_at(m, key77());
            },
            "\r\n77) FAULT: Index block skrewup.\r\n( Korva$Find.At..Map..Heap..String @ 73)"},
        FaultCase{
            "PutUnknownRoot",
            [](Map& m, Addr b) {
              // The report names the find method and its line, because insertion first locates the
              // key through the search and the fault arises there.
              with_root(m, b);
              put_at(m, key77());
            },
            "\r\n77) FAULT: Index block skrewup.\r\n( Korva$Find.At..Map..Heap..String @ 73)"},
        FaultCase{"WalkTreeBlock",
                  [](Map& m, Addr b) {
                    with_root(m, b | kTagTreeBlock);
                    walk_once(m, key77());
                  },
                  "\r\nNYI:  no tree blocks.\r\n( Korva$Map..Map..Heap..String @ 27)"},
        FaultCase{"WalkUnknownRoot",
                  [](Map& m, Addr b) {
                    with_root(m, b);
                    walk_once(m, imm("12"));
                  },
                  "\r\n12) FAULT: Index block skrewup.\r\n( Korva$Map..Map..Heap..String @ 96)"},
        FaultCase{"WalkCalledAfterItsEnd",
                  [](Map& m, Addr) {
                    MapIterator it{};
                    map_walk_start(it, m, Str());
                    // The first call ends the walk and the second is the fault: once the state is
                    // 0, map_next must not be called again.
                    map_next(it);  // empty map: finished at once
                    map_next(it);
                  },
                  "\r\nFAULT: A sequence was called too many times.\r\n"
                  "( Korva$Map..Map..Heap..String @ 96)"},
        FaultCase{"SplitNotFull",
                  [](Map&, Addr b) {
                    auto* kb = static_cast<KeyBlock*>(host(b));
                    // One entry short of the 681 that a split requires.
                    kb->count = 680;
                    split_key_block(key77(), *kb, 0);
                  },
                  "\r\n77) FAULT: Can't split a block unless full.\r\n"
                  "( Korva$Split.Key.Block..Key.Block..Heap..String @ 44)"},
        FaultCase{"SplitWithoutIndex",
                  [](Map&, Addr b) {
                    auto* kb = static_cast<KeyBlock*>(host(b));
                    // Full, so the count check passes. The parent is still zero from the cleared
                    // block, so there is no index to receive the second half.
                    kb->count = 681;
                    split_key_block(key77(), *kb, 0);
                  },
                  "\r\nNYI:  No tree indecies.\r\n"
                  "( Korva$Split.Key.Block..Key.Block..Heap..String @ 119)"},
        FaultCase{"SplitUnderAFullIndex",
                  [](Map&, Addr b) {
                    auto* kb = static_cast<KeyBlock*>(host(b));
                    auto* ti = static_cast<TreeIndex*>(host(b + 4096));  // only count is read
                    // An index with 2044 children has no room for another, so the split stops with
                    // the same report as when there is no index.
                    ti->count = 2044;
                    kb->count = 681;
                    kb->parent = (b + 4096) | kParentIndex;
                    split_key_block(key77(), *kb, 0);
                  },
                  "\r\nNYI:  No tree indecies.\r\n"
                  "( Korva$Split.Key.Block..Key.Block..Heap..String @ 119)"},
        FaultCase{"DrainTreeBlock",
                  [](Map& m, Addr b) {
                    with_root(m, b | kTagTreeBlock);
                    drain(m);
                  },
                  "\r\nNYI:  No tree indecies in symbol tables.\r\n"
                  "( Korva$Drain..Map..Heap..String @ 22)"},
        FaultCase{
            "DrainUnknownRoot",
            [](Map& m, Addr b) {
              with_root(m, b);
              drain(m);
            },
            "\r\nFAULT: Symbol table index error.\r\n( Korva$Drain..Map..Heap..String @ 37)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korva
