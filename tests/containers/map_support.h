// Helpers of the map tests: a map inside the region that releases its keys and heaps and drains
// itself at the end, insertion and walks by text.
#pragma once

#include <string>
#include <vector>

#include "runtime/containers/heap.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/map.h"
#include "tests/support/capture.h"

namespace korva::test {

inline MapEntry* put(Map& m, const std::string& key) {
  String k = String::adopt(make(key));
  return put_at(m, k);
}

inline FindResult find(Map& m, const std::string& key) {
  String k = String::adopt(make(key));
  return find_at(m, k);
}

// The keys of a walk with the start string, in the order delivered. Checks the protocol: the
// delivery state is 2 over a root key block and 3 over a tree index, first is 1 only on the
// first call, and the private record is gone at the end.
inline std::vector<std::string> walk(Map& m, const std::string& start) {
  String s = String::adopt(make(start));
  MapIterator it{};
  map_walk_start(it, m, s);
  std::uint16_t delivered = tag_of(m.root) == kTagTreeIndex ? 3 : 2;
  std::vector<std::string> keys;
  for (;;) {
    map_next(it);
    if (it.head.state == 0) break;
    EXPECT_EQ(it.head.state, delivered);
    EXPECT_EQ(it.head.first, keys.empty() ? 1 : 0);
    keys.push_back(text(it.entry->key));
  }
  EXPECT_EQ(it.head.private_record, 0u);
  return keys;
}

// Releases every key and heap of a map (walking its blocks), then drains it.
inline void release_map(Map& m) {
  if (m.count == 0) return;
  auto release_block = [](KeyBlock* kb) {
    for (std::uint32_t i = 0; i < kb->count; ++i) {
      MapEntry& e = kb->entries[i];
      string_release(e.key);
      HeapIterator hi{};
      heap_walk_start(hi, e.value, 0);
      for (heap_next(hi); hi.head.state; heap_next(hi)) string_release(*hi.item);
      drain(e.value);
    }
  };
  if (tag_of(m.root) == kTagTreeIndex) {
    auto* ti = static_cast<TreeIndex*>(host(untag(m.root)));
    for (std::uint32_t c = 0; c < ti->count; ++c) release_block(ti->children[c].get());
  } else if (tag_of(m.root) == kTagKeyBlock) {
    release_block(static_cast<KeyBlock*>(host(untag(m.root))));
  }
  drain(m);
  m = Map{};
}

struct TestMap {
  InRegion<Map> m;
  ~TestMap() { release_map(*m); }
  Map& operator*() { return *m; }
  Map* operator->() { return m.get(); }
};

inline KeyBlock* root_block(Map& m) { return static_cast<KeyBlock*>(host(untag(m.root))); }
inline TreeIndex* root_index(Map& m) { return static_cast<TreeIndex*>(host(untag(m.root))); }

}  // namespace korva::test
