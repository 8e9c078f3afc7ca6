// String values: equality, order, assignment and ownership, static constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_value.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

// Laid out by start-up, before any test runs.
StaticString g_static_short("static constant");
// More than 255 characters, so the hunk starts with a four-byte header instead of a one-byte
// count. The layout test below asserts that length, so a shorter text here would fail it.
StaticString g_static_long(std::string_view(
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
    "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901"
    "234567890123456789012345678901234567890123456789012345678901234567890123456789012345678"));
// Three characters fit in the value word itself, so this constant has no hunk and takes no room in
// the static segment.
StaticString g_static_three("abc");

// is_pointer() comes first because an immediate's word holds characters, not an address. The range
// is half open: the address just past the segment is outside.
bool in_static_segment(Str s) {
  return s.is_pointer() && s.hunk() >= space::kStaticBase &&
         s.hunk() < space::kStaticBase + space::kStaticSize;
}

// ---- equality ---------------------------------------------------------------------------------

TEST(StringEquality, Cases) {
  // The two differ in the last of 300 characters, so a comparison that stopped early would call
  // them equal.
  std::string long_a(300, 'x'), long_b(300, 'x');
  long_b.back() = 'y';
  // The 255 and 256 pair straddles the change of header: 255 is the largest length that fits a
  // one-byte count.
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"a", "a", true},
      {"abc", "abc", true},
      {"abcd", "abcd", true},
      {"abc", "abcd", false},
      {"abcd", "abce", false},
      {"abcd", "abcde", false},
      {"abcdefgh", "abcdefgi", false},
      {long_a, long_a, true},
      {long_a, long_b, false},
      {long_a, long_a + "x", false},
      {"", "a", false},
      {std::string(255, 'x'), std::string(256, 'x'), false},
  };
  for (const Case& c : cases) {
    Str a = test::make(c.a), b = test::make(c.b);
    EXPECT_EQ(equal(a, b), c.equal) << c.a.size() << " " << c.b.size();
    EXPECT_EQ(equal(b, a), c.equal);
    // Texts of up to three characters have no hunk, so only longer pairs are checked. Two make()
    // calls give two hunks even for the same text, which shows that equal() went by content and
    // not by the words.
    if (a.is_pointer() && b.is_pointer()) {
      EXPECT_NE(a.w, b.w);  // distinct hunks
    }
    string_release(a);
    string_release(b);
  }
}

// ---- order --------------------------------------------------------------------------------------

TEST(StringOrder, EdgeCasesInOrder) {
  // Strictly ascending, without duplicates: the loops below compare each entry with all later
  // ones, so a new entry must go in at its sorted place. Bytes order as unsigned (0x7F before
  // 0x80), a prefix comes before its extensions, and zero bytes count as characters: "ab", then
  // "ab\0", then "abc".
  const std::vector<std::string> ordered = {
      "",
      std::string(1, '\0'),
      std::string(3, '\0'),
      std::string(4, '\0'),
      "a",
      "ab",
      std::string("ab\0", 3),
      std::string("ab\0\0", 4),
      "abc",
      "abcd",
      "abcd" + std::string(300, 'a'),
      "abce",
      "abcf" + std::string(252, 'z'),  // 256 characters: a long hunk
      "b",
      "bcde",
      "b\x7F",
      "b\x80",
      "\x7F",
      "\x80",
      "\xFE\xFF\xFF\xFF",
      "\xFF",
      "\xFF\xFF",
      "\xFF\xFF\xFF",
      "\xFF\xFF\xFF\xFF",
      std::string(400, '\xFF'),
  };
  std::vector<Str> v;
  for (const auto& t : ordered) v.push_back(test::make(t));
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(compare(v[i], v[i]), 0) << i;
    for (std::size_t j = i + 1; j < v.size(); ++j) {
      EXPECT_LT(compare(v[i], v[j]), 0) << i << " < " << j;
      EXPECT_GT(compare(v[j], v[i]), 0) << j << " > " << i;
      EXPECT_TRUE(less(v[i], v[j]));
      EXPECT_FALSE(less(v[j], v[i]));
    }
  }
  // Equal text in distinct hunks compares equal.
  Str copy = test::make(ordered[10]);
  // Entry 10 is the 304-character text. An entry inserted before it shifts the index, and one of
  // three characters or fewer would leave no hunks to tell apart.
  EXPECT_EQ(compare(copy, v[10]), 0);
  string_release(copy);
  for (Str s : v) string_release(s);
}

// ---- String: ownership and assignment --------------------------------------------------------

TEST(StringAssign, SelfAssignmentLeavesTheHunk) {
  String a = String::adopt(test::make("abcdefgh"));
  Str before = a.get();
  // Source and target are the same hunk, so releasing the old value before reading the new one
  // would read a freed block.
  a.assign(a.get());
  EXPECT_EQ(a.get().w, before.w);
  String& alias = a;
  a = alias;  // copy-assignment from itself
  EXPECT_EQ(a.get().w, before.w);
  EXPECT_EQ(test::text(a), "abcdefgh");
}

TEST(StringAssign, SameClassReplacementReusesTheBlock) {
  String a = String::adopt(test::make("abcdefgh"));       // 9 bytes: class 0
  String b = String::adopt(test::make("ijklmnopqrstu"));  // 14 bytes: class 0
  Addr block = a.get().hunk();
  a.assign(b);
  // 9 and 14 bytes are the texts plus their count byte. Both fit the block a already owns, so the
  // address stays while the contents change.
  EXPECT_EQ(a.get().hunk(), block);
  EXPECT_EQ(test::text(a), "ijklmnopqrstu");
  // The text was copied into a's block; sharing b's hunk would make both owners release it.
  EXPECT_NE(a.get().w, b.get().w);
  EXPECT_TRUE(equal(a, b));
}

TEST(StringAssign, OtherClassReplacementFreesTheOldBlock) {
  String a = String::adopt(test::make("abcdefgh"));
  String b = String::adopt(test::make(std::string(40, 'w')));  // class 2
  Addr block = a.get().hunk();
  a.assign(b);
  EXPECT_NE(a.get().hunk(), block);
  // A freed block becomes the head of its class's free list. This holds only while no other class
  // 0 block is allocated or freed in between.
  EXPECT_EQ(korva_run::hunk_allocator_stats().class_head[0], block);
  EXPECT_EQ(test::text(a), std::string(40, 'w'));
}

TEST(StringAssign, ImmediateOrEmptyValueReleasesTheOldHunk) {
  // Neither value has a hunk, so a takes over the word as it is and its old block must still be
  // freed.
  for (Str v : {imm("xy"), Str()}) {
    String a = String::adopt(test::make("abcdefgh"));
    Addr block = a.get().hunk();
    a.assign(v);
    EXPECT_EQ(a.get().w, v.w);
    EXPECT_EQ(korva_run::hunk_allocator_stats().class_head[0], block);
  }
}

TEST(StringOwnership, CopyIsDeepAndMoveTransfers) {
  String a = String::adopt(test::make("hello world"));
  String b(a);
  EXPECT_NE(a.get().w, b.get().w);
  EXPECT_TRUE(equal(a, b));
  String c(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from String is empty
  EXPECT_EQ(test::text(c), "hello world");
  String d(Str(imm("ok")));
  EXPECT_EQ(d.get().w, imm("ok").w);
  Addr block = c.get().hunk();
  // b holds its own copy, so the block freed here is the one c took over from a.
  c.clear();
  EXPECT_EQ(korva_run::hunk_allocator_stats().class_head[0], block);
}

TEST(StringOwnership, StringCopyAndRelease) {
  // Four characters is the shortest text that needs a hunk. A plain Str has no destructor to rely
  // on here, so both s and its copy are released by hand.
  Str s = test::make("four");
  Str c = string_copy(s);
  EXPECT_NE(c.w, s.w);
  EXPECT_TRUE(equal(c, s));
  EXPECT_EQ(string_copy(imm("ab")).w, imm("ab").w);
  Addr block = c.hunk();
  string_release(c);
  EXPECT_EQ(korva_run::hunk_allocator_stats().class_head[0], block);
  string_release(imm("ab"));  // nothing to free
  string_release(Str());
  string_release(s);
}

// ---- static constants -------------------------------------------------------------------------

TEST(StaticStrings, LaidOutInTheStaticSegmentWithTheHunkLayout) {
  Str s = g_static_short;
  ASSERT_TRUE(in_static_segment(s));
  EXPECT_EQ(s.hunk() % 4, 0u);
  EXPECT_EQ(load8(s.hunk()), 15u);
  EXPECT_EQ(test::text(s), "static constant");
  Str l = g_static_long;
  auto n = static_cast<std::uint32_t>(g_static_long.text().size());
  ASSERT_GE(n, 256u);
  ASSERT_TRUE(in_static_segment(l));
  // The length sits above the low 8 bits, which are zero: 300 characters give 0x12C00.
  EXPECT_EQ(load32(l.hunk()), n << 8);
  EXPECT_EQ(test::text(l), std::string(g_static_long.text()));
  // Checks the zero padding from the end of the text up to the next multiple of four. With n = 257
  // that is offsets 261 to 263; when the text ends on a boundary, the loop checks nothing.
  for (Addr b = l.hunk() + 4 + n; (b & 3u) != 0; ++b) EXPECT_EQ(load8(b), 0u);
  EXPECT_EQ(g_static_three.value().w, imm("abc").w);
  // A constant is never released.
  Str before = g_static_short;
  // Must leave both the bytes and the word alone, since other users of the constant still point at
  // them.
  string_release(s);
  EXPECT_EQ(test::text(g_static_short), "static constant");
  EXPECT_EQ(g_static_short.value().w, before.w);
}

TEST(StaticStrings, ConstructedAfterLayoutPlacesItself) {
  // A function-local static is constructed when control first gets here, which is after the
  // start-up layout.
  static StaticString late("a late constant");
  ASSERT_TRUE(in_static_segment(late));
  EXPECT_EQ(test::text(late), "a late constant");
  // Equal to a heap copy of the same text, cell for cell.
  Str copy = test::make("a late constant");
  EXPECT_TRUE(equal(late, copy));
  string_release(copy);
}

TEST(StaticStrings, StaticTextIsImmediateOrInterned) {
  EXPECT_EQ(static_text("").w, 0u);
  // Characters fill the word from the top byte down, and the low byte is eight times the length:
  // ':' is 0x3A with 8, "ab" is 0x6162 with 0x10.
  EXPECT_EQ(static_text(":").w, 0x3A000008u);
  EXPECT_EQ(static_text("ab").w, 0x61620010u);
  Str a = static_text("Korva$Read.Text");
  ASSERT_TRUE(in_static_segment(a));
  EXPECT_EQ(test::text(a), "Korva$Read.Text");
  // The temporary string has its own buffer, so the same word can come back only if the lookup
  // goes by content and not by the caller's pointer.
  EXPECT_EQ(static_text(std::string("Korva$Read.Text")).w, a.w);
  EXPECT_NE(static_text("Korva$Read.Texts").w, a.w);
}

}  // namespace
}  // namespace korva
