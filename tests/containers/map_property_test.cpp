// The map against std::map as the model: tens of thousands of random digit keys (splitting the
// root and filling many key blocks), with full walks, finds and prefix walks checked every few
// thousand insertions; and the capacity limit of the tree index.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/containers/map.h"
#include "tests/containers/map_support.h"

namespace korva {
namespace {

std::string random_digits(std::mt19937& rng, std::uint32_t max_length) {
  std::uint32_t n = std::uniform_int_distribution<std::uint32_t>(1, max_length)(rng);
  std::string s;
  for (std::uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

// Every block's parent and count agree with the tree it sits in.
void check_structure(Map& m) {
  if (tag_of(m.root) == kTagKeyBlock) {
    KeyBlock* kb = test::root_block(m);
    EXPECT_EQ(kb->parent, addr_of(&m) | kParentMap);
    EXPECT_EQ(kb->count, m.count);
    return;
  }
  ASSERT_EQ(tag_of(m.root), kTagTreeIndex);
  TreeIndex* ti = test::root_index(m);
  EXPECT_EQ(ti->parent, addr_of(&m) | kParentMap);
  std::uint32_t total = 0;
  for (std::uint32_t c = 0; c < ti->count; ++c) {
    KeyBlock* kb = ti->children[c].get();
    EXPECT_EQ(kb->parent, addr_of(ti) | kParentIndex);
    EXPECT_GE(kb->count, 340);
    EXPECT_LE(kb->count, 681);
    total += kb->count;
  }
  EXPECT_EQ(total, m.count);
}

TEST(MapModel, RandomDigitKeysAgreeWithAnOrderedModel) {
  std::mt19937 rng(20240611);
  test::TestMap m;
  std::map<std::string, std::vector<std::string>> model;
  constexpr std::uint32_t kInserts = 40000, kCheckEvery = 5000;

  for (std::uint32_t n = 1; n <= kInserts; ++n) {
    std::string key = random_digits(rng, 9);
    std::string word = "w" + std::to_string(n);
    MapEntry* e = test::put(*m, key);
    String w = String::adopt(test::make(word));
    pile(e->value, w);
    model[key].push_back(word);
    if (n % kCheckEvery != 0) continue;

    SCOPED_TRACE(n);
    ASSERT_EQ(m->count, model.size());
    check_structure(*m);

    // A full walk: every key once, ascending, with its words in piling order.
    MapIterator it{};
    map_walk_start(it, *m, Str());
    auto expected = model.begin();
    for (map_next(it); it.head.state; map_next(it)) {
      ASSERT_NE(expected, model.end());
      ASSERT_EQ(test::text(it.entry->key), expected->first);
      HeapIterator hi{};
      heap_walk_start(hi, it.entry->value, 0);
      std::vector<std::string> words;
      for (heap_next(hi); hi.head.state; heap_next(hi)) words.push_back(test::text(*hi.item));
      ASSERT_EQ(words, expected->second);
      ++expected;
    }
    ASSERT_EQ(expected, model.end());

    // Every key is found at its own entry; absent keys are not.
    for (auto& [k, words] : model) {
      FindResult r = test::find(*m, k);
      ASSERT_TRUE(r.found) << k;
      ASSERT_EQ(test::text(r.entry->key), k);
    }
    for (int i = 0; i < 500; ++i) {
      std::string k = random_digits(rng, 10);
      ASSERT_EQ(test::find(*m, k).found, model.count(k) == 1) << k;
    }

    // Walks with start strings: the model's keys with that prefix, in order.
    for (int i = 0; i < 300; ++i) {
      std::string start = random_digits(rng, i % 3 == 0 ? 6 : 3);
      std::vector<std::string> want;
      for (auto p = model.lower_bound(start); p != model.end() && p->first.rfind(start, 0) == 0;
           ++p)
        want.push_back(p->first);
      ASSERT_EQ(test::walk(*m, start), want) << start;
    }
  }
  EXPECT_GT(test::root_index(*m)->count, 40);  // many key blocks
}

TEST(MapModel, InsertingPastTheLastChildOfAFullIndexIsTheFault) {
  test::TestMap m;
  std::uint32_t inserted = 0;
  // Ascending keys fill the last child each time: every block but the last keeps 340 entries.
  test::Outcome o = test::run_captured([&] {
    for (std::uint32_t n = 0;; ++n) {
      String k = String::adopt(test::make(std::to_string(10000000 + n)));
      put_at(*m, k);
      ++inserted;
    }
  });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nNYI:  No tree indecies.\r\n"
            "( Korva$Split.Key.Block..Key.Block..Heap..String @ 119)  Terminating after a program "
            "fault exception occured.\r\n");
  TreeIndex* ti = test::root_index(*m);
  ASSERT_EQ(ti->count, kTreeIndexChildren);
  std::uint32_t held = 0;
  for (std::uint32_t c = 0; c < ti->count; ++c) {
    std::uint32_t want = c + 1 < ti->count ? kSplitLeft : kKeyBlockEntries;
    ASSERT_EQ(ti->children[c]->count, want) << c;
    held += ti->children[c]->count;
  }
  EXPECT_EQ(held, inserted);
  EXPECT_EQ(m->count, inserted + 1);  // counted before the split refused it
  m->count = held;
}

}  // namespace
}  // namespace korva
