// HAS.PREFIX against a plain model of its rule (the first characters of s equal the prefix
// after upper-casing 'a'..'z' only), for strings of every length class around the eight-byte
// steps of the compare and bytes next to the letters ('@', '[', '`', '{'), their high-bit twins
// (0xC1, 0xE1, 0xDA, 0xFA) and 0: a prefix that matches, or differs in one place.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/core/strings/string_ops.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

bool model(const std::string& s, const std::string& p) {
  if (p.size() > s.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (ascii_upper(static_cast<std::uint8_t>(s[i])) !=
        ascii_upper(static_cast<std::uint8_t>(p[i])))
      return false;
  return true;
}

TEST(HasPrefix, AgreesWithTheModel) {
  const std::string bytes = std::string(
      "aAzZ@[`{\xC1\xE1\xDA\xFA\x00"
      "5",
      14);
  static const std::size_t kLengths[] = {1,  2,  3,  4,  5,  7,   8,   9,   15,
                                         16, 17, 31, 32, 33, 254, 255, 256, 300};
  std::mt19937 rng(7);
  int agreed = 0, matched = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::size_t n = kLengths[rng() % std::size(kLengths)],
                m = kLengths[rng() % std::size(kLengths)];
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(bytes[rng() % bytes.size()]);
    // The prefix: s's first m characters with the case of letters flipped, then one change.
    std::string p;
    for (std::size_t i = 0; i < m; ++i) {
      char c = i < n ? s[i] : bytes[rng() % bytes.size()];
      if (rng() % 2 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) c ^= 0x20;
      p.push_back(c);
    }
    if (rng() % 2) p[rng() % m] = bytes[rng() % bytes.size()];
    String sv = String::adopt(test::make(s)), pv = String::adopt(test::make(p));
    bool want = model(s, p);
    ASSERT_EQ(has_prefix(sv, pv), want)
        << testing::PrintToString(s) << " / " << testing::PrintToString(p);
    ++agreed;
    matched += want;
  }
  // Both outcomes were exercised.
  EXPECT_GT(matched, 2000);
  EXPECT_LT(matched, agreed - 2000);
}

}  // namespace
}  // namespace korva
