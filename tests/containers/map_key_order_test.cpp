// The map's key order on any bytes: keys of every length class (immediate, short hunks around
// the eight-byte steps of the compare, long hunks) and bytes 0, 1, the digits, 0x7F, 0x80, 0xFF,
// sharing long prefixes. Walks, finds and prefix walks must agree with byte-wise unsigned order
// (std::string's), a proper prefix first.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/containers/map_support.h"

namespace korva::test {
namespace {

const std::string kBytes = std::string(
    "\x00\x01"
    "09\x7F\x80\xFF",
    7);

std::string random_key(std::mt19937& rng, const std::vector<std::string>& stems) {
  static const std::uint32_t kLengths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,   14,  15, 16,
                                           17, 23, 24, 25, 62, 63, 64, 70, 255, 256, 300};
  // A stem's first characters (mostly all but the last one or two), then random bytes.
  std::uint32_t n = kLengths[rng() % std::size(kLengths)];
  std::uint32_t shared = rng() % 4 == 0 ? rng() % n : n - 1 - rng() % (n < 2 ? 1 : 2);
  std::string k = stems[rng() % stems.size()].substr(0, shared);
  while (k.size() < n) k.push_back(kBytes[rng() % kBytes.size()]);
  return k;
}

struct KeySet {
  TestMap m;
  std::set<std::string> model;
  std::vector<std::string> stems;

  explicit KeySet(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 8; ++i) {
      std::string s;
      for (int j = 0; j < 300; ++j) s.push_back(kBytes[rng() % kBytes.size()]);
      stems.push_back(s);
    }
    for (int i = 0; i < count; ++i) {
      std::string k = random_key(rng, stems);
      put(*m, k);
      model.insert(k);
    }
  }
};

TEST(MapKeyOrder, WalksAndFindsFollowByteOrder) {
  for (int count : {600, 4000}) {  // a root key block, then a tree index
    KeySet ks(count, static_cast<std::uint32_t>(count));
    ASSERT_EQ(ks.m->count, ks.model.size());
    EXPECT_EQ(walk(*ks.m, ""), std::vector<std::string>(ks.model.begin(), ks.model.end()));
    std::mt19937 rng(count + 1);
    for (int trial = 0; trial < 3000; ++trial) {
      std::string probe = random_key(rng, ks.stems);
      FindResult f = find(*ks.m, probe);
      auto at = ks.model.lower_bound(probe);
      bool present = at != ks.model.end() && *at == probe;
      ASSERT_EQ(f.found, present) << testing::PrintToString(probe);
      if (f.entry && !present && at != ks.model.end()) {
        // A miss inside a block names the first key after the probe.
        EXPECT_EQ(text(f.entry->key), *at);
      }
      if (present) {
        EXPECT_EQ(text(f.entry->key), probe);
      }
    }
  }
}

TEST(MapKeyOrder, PrefixWalksFollowByteOrder) {
  KeySet ks(3000, 77);
  std::mt19937 rng(78);
  auto expected_from = [&](const std::string& start) {
    std::vector<std::string> keys;
    for (auto p = ks.model.lower_bound(start);
         p != ks.model.end() && p->compare(0, start.size(), start) == 0; ++p)
      keys.push_back(*p);
    return keys;
  };
  for (int trial = 0; trial < 600; ++trial) {
    // A start from a stem, of a length around the steps of the compare.
    static const std::uint32_t kStarts[] = {1, 2, 3, 4, 6, 7, 8, 9, 15, 16, 17, 63, 64};
    std::string start =
        ks.stems[rng() % ks.stems.size()].substr(0, kStarts[rng() % std::size(kStarts)]);
    ASSERT_EQ(walk(*ks.m, start), expected_from(start)) << testing::PrintToString(start);
  }
}

}  // namespace
}  // namespace korva::test
