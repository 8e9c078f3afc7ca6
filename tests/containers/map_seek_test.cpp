// Seeking a map walk forward delivers exactly what a fresh walk with the new start string does,
// over a root key block and across the children of a tree index.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/containers/map_support.h"

namespace korva::test {
namespace {

TEST(MapSeek, AgreesWithFreshWalks) {
  for (int keys_count : {300, 5000}) {  // a root key block, then a tree index
    TestMap m;
    std::mt19937 rng(keys_count);
    std::set<std::string> model;
    for (int i = 0; i < keys_count; ++i) {
      std::string k;
      int len = 1 + rng() % 6;
      for (int j = 0; j < len; ++j) k.push_back(static_cast<char>('0' + rng() % 10));
      put(*m, k);
      model.insert(k);
    }
    for (int trial = 0; trial < 400; ++trial) {
      // A walk from a one- or two-digit start that has delivered a key K, then a seek to a
      // string after K.
      std::string first(1, static_cast<char>('0' + rng() % 10));
      String a = String::adopt(make(first));
      MapIterator it{};
      SequenceCleanup cleanup(it);
      map_walk_start(it, *m, a);
      map_next(it);
      if (it.head.state == 0) continue;
      int skip = rng() % 40;
      std::string last = text(it.entry->key);
      for (int s = 0; s < skip; ++s) {
        map_next(it);
        if (it.head.state == 0) break;
        last = text(it.entry->key);
      }
      if (it.head.state == 0) continue;
      std::string second = last;
      second.back() = static_cast<char>(second.back() + 1 + rng() % 3);
      if (rng() % 2) second.push_back(static_cast<char>('0' + rng() % 10));
      if (second <= last) continue;
      String b = String::adopt(make(second));
      map_walk_seek(it, b);
      std::vector<std::string> got;
      for (map_next(it); it.head.state != 0; map_next(it)) got.push_back(text(it.entry->key));
      std::vector<std::string> expected;
      for (auto p = model.lower_bound(second); p != model.end() && p->compare(0, second.size(), second) == 0; ++p)
        expected.push_back(*p);
      ASSERT_EQ(got, expected) << "keys " << keys_count << " from " << last << " to " << second;
    }
  }
}

TEST(MapSeek, PastTheLastKeyFinishes) {
  TestMap m;
  for (const char* k : {"1", "12", "123", "2"}) put(*m, k);
  String a = String::adopt(make("1"));
  MapIterator it{};
  SequenceCleanup cleanup(it);
  map_walk_start(it, *m, a);
  map_next(it);
  ASSERT_EQ(text(it.entry->key), "1");
  String b = String::adopt(make("3"));
  map_walk_seek(it, b);
  map_next(it);
  EXPECT_EQ(it.head.state, 0);
}

}  // namespace
}  // namespace korva::test
