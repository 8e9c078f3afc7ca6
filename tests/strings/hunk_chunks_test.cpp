// Short hunks compared eight bytes at a time: agreement over a prefix and the common prefix,
// across the chunk boundaries (positions 7, 8, 15, 16) and the zero padding after the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/hunk_chunks.h"
#include "runtime/core/strings/string_value.h"

namespace korva {
namespace {

// Both texts need at least four characters: up to three are stored as an immediate, which has no
// hunk for the test to read.
struct ChunkCase {
  const char* a;
  const char* b;
  std::uint32_t common;  // leading characters a and b share
};

class ShortHunkChunks : public ::testing::TestWithParam<ChunkCase> {};

// Tries each length up to the shorter text, so agreement must hold up to the shared prefix and
// fail from the first differing character on.
TEST_P(ShortHunkChunks, CommonPrefixAndAgreement) {
  const ChunkCase& c = GetParam();
  String a =
      String::adopt(korva_run::make_string(c.a, static_cast<std::uint32_t>(std::strlen(c.a))));
  String b =
      String::adopt(korva_run::make_string(c.b, static_cast<std::uint32_t>(std::strlen(c.b))));
  // A short hunk starts with its length byte, so "abcd" and "abcdefghijkl" differ there (4 against
  // 12) and must still share 4 characters.
  const std::uint32_t limit = a.length() < b.length() ? a.length() : b.length();
  const std::uint8_t* ha = bytes(a.get().hunk());
  const std::uint8_t* hb = bytes(b.get().hunk());
  EXPECT_EQ(short_hunks_common_prefix(ha, hb, limit), c.common);
  for (std::uint32_t n = 1; n <= limit; ++n) {
    EXPECT_EQ(short_hunks_agree(ha, hb, n), n <= c.common) << "n = " << n;
  }
}

// The length byte leaves room for seven characters in the first chunk. A common prefix of 6 or 14
// puts the difference in the last byte of a chunk, and 7 or 15 puts it in the first byte of the
// next.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortHunkChunks,
    ::testing::Values(ChunkCase{"abcd", "abcd", 4}, ChunkCase{"abcd", "xbcd", 0},
                      ChunkCase{"abcdefg", "abcdefx", 6}, ChunkCase{"abcdefgh", "abcdefgx", 7},
                      ChunkCase{"abcdefghijklmno", "abcdefghijklmnx", 14},
                      ChunkCase{"abcdefghijklmnop", "abcdefghijklmnoX", 15},
                      ChunkCase{"abcdefghijklmnopq", "abcdefghijklmnopqrst", 17},
                      ChunkCase{"abcd", "abcdefghijkl", 4}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) {
      // The index keeps the names unique, as gtest requires: two cases have a common prefix of 4.
      return "Case" + std::to_string(info.index) + "_Common" + std::to_string(info.param.common);
    });

// The texts differ only in characters 8 to 11, which lie in the second chunk, so a fold applied to
// the first chunk alone would still report a difference.
TEST(ShortHunkChunks, FoldAppliesToEveryChunk) {
  String a = String::adopt(korva_run::make_string("abcdefghijkl", 12));
  String b = String::adopt(korva_run::make_string("abcdefghIJKL", 12));
  const std::uint8_t* ha = bytes(a.get().hunk());
  const std::uint8_t* hb = bytes(b.get().hunk());
  EXPECT_FALSE(short_hunks_agree(ha, hb, 12));
  auto clear_case_bit = [](std::uint64_t c) { return c & ~0x2020202020202020ull; };
  EXPECT_TRUE(short_hunks_agree(ha, hb, 12, clear_case_bit));
}

TEST(ImmediateLayout, DecodeAndBuild) {
  const Str ab = imm("ab");
  EXPECT_EQ(imm_length(ab), 2u);
  EXPECT_EQ(imm_chars(ab), 0x61620000u);
  EXPECT_EQ(pack_immediate(0x61620000u, 2).w, ab.w);
  EXPECT_EQ(pack_immediate(0, 0).w, 0u);
  // The top byte stays 0 where a short hunk has its length, and the characters follow as they do
  // in a hunk.
  EXPECT_EQ(imm_chunk0(imm("abc")), 0x0061626300000000ull);
  String abcd = String::adopt(korva_run::make_string("abcd", 4));
  EXPECT_EQ(hunk_head_chars(abcd.get()), 0x61626300u);
  std::string long_text(300, 'q');
  long_text[0] = 'x';
  String big = String::adopt(korva_run::make_string(long_text.data(), 300));
  // A long hunk's text starts at byte 4 instead of byte 1, yet its first three characters come out
  // in the same form, with the low byte 0.
  EXPECT_EQ(hunk_head_chars(big.get()), 0x78717100u);
  EXPECT_EQ(imm_char_mask(0), 0u);
  EXPECT_EQ(imm_char_mask(2), 0xFFFF0000u);
  // Comparing whole words also checks the length bits, for a source in each of the three forms.
  EXPECT_EQ(leading_immediate(imm("abc"), 2).w, imm("ab").w);
  EXPECT_EQ(leading_immediate(abcd.get(), 3).w, imm("abc").w);
  EXPECT_EQ(leading_immediate(big.get(), 1).w, imm("x").w);
  EXPECT_EQ(chunk0_length(hunk_chunk(bytes(abcd.get().hunk()), 0)), 4u);
  // A first byte of 0 marks a long hunk; a short one holds 4 to 255 there.
  EXPECT_EQ(chunk0_length(hunk_chunk(bytes(big.get().hunk()), 0)), 0u);
}

// The common prefix of any two strings (immediates, short and long hunks, mixed), and the copies
// in fixed-size moves: the text lands exactly, whatever they write behind it.
TEST(StringChunks, CommonPrefixOfEveryFormAndCopiesInFixedMoves) {
  const std::string long_a(300, 'a');
  std::string long_b = long_a;
  long_b[280] = 'b';
  struct Case {
    std::string a, b;
    std::uint32_t common;
  };
  // Pairs such as "abcd" and the 300-character text mix layouts whose texts start at different
  // offsets, so their chunks don't line up.
  const Case cases[] = {{"", "abc", 0},
                        {"ab", "abc", 2},
                        {"abc", "abd", 2},
                        {"ab", "abcdefgh", 2},
                        {"abcdefgh", "abcdefgx", 7},
                        {"bcde", long_a, 0},
                        {"abcd", long_a, 1},
                        {"aaaa", long_a, 4},
                        {long_a, long_b, 280}};
  for (const Case& c : cases) {
    String a =
        String::adopt(korva_run::make_string(c.a.data(), static_cast<std::uint32_t>(c.a.size())));
    String b =
        String::adopt(korva_run::make_string(c.b.data(), static_cast<std::uint32_t>(c.b.size())));
    EXPECT_EQ(common_prefix_length(a, b), c.common) << c.a.size() << " / " << c.b.size();
    // The swapped call puts the other form first, and the result must not depend on the order.
    EXPECT_EQ(common_prefix_length(b, a), c.common) << c.b.size() << " / " << c.a.size();
  }
  for (const std::string& text :
       {std::string("ab"), std::string("abc"), std::string("abcdefg"), std::string("abcdefgh"),
        std::string("abcdefghijklmnopq"), long_a}) {
    String s =
        String::adopt(korva_run::make_string(text.data(), static_cast<std::uint32_t>(text.size())));
    // The longest text has 300 characters, which leaves 40 bytes for moves that write past its
    // end.
    std::uint8_t out[340];
    std::memset(out, '#', sizeof out);
    copy_text_padded(s, s.length(), out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), text.size()), text);
    // Only short hunks qualify: an immediate has no hunk, and a longer text has no one-byte
    // length. The copy includes that length byte, so the text is expected from out + 1.
    if (s.get().is_pointer() && text.size() <= 255) {
      // Refilling wipes the first copy, so its leftovers can't satisfy the checks below.
      std::memset(out, '#', sizeof out);
      copy_short_hunk(bytes(s.get().hunk()), s.length(), out);
      EXPECT_EQ(out[0], text.size());
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), text.size()), text);
    }
  }
}

}  // namespace
}  // namespace korva
