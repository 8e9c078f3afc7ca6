// String operations: results in canonical form, operands untouched, faults with their exact
// reports, and no allocation when the operands and the result fit in the word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_ops.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace korva {
namespace {

using korva_run::append_a;
using test::make;
using test::run_captured;
using test::text;

// Frame descriptor for the tests where a runtime error has to name its caller. The reports
// expected there spell it Digitword, so the name changes case between this descriptor and the
// printed text.
constinit MethodDescriptor kCaller{"DIGITWORD", 2};

// Checks text and layout: empty word, immediate word, or a hunk with the header its length
// calls for and zero bytes after the text up to the end of its last cell.
void expect_canonical(Str s, const std::string& expected) {
  // A fatal assertion leaves only this helper, so a wrong text skips the layout checks below while
  // the calling test goes on.
  ASSERT_EQ(text(s), expected);
  std::uint32_t n = static_cast<std::uint32_t>(expected.size());
  if (n == 0) {
    EXPECT_EQ(s.w, 0u);
  } else if (n <= 3) {
    // The whole word is compared, so the bytes an immediate of one or two characters leaves unused
    // must match what make_immediate puts there.
    EXPECT_EQ(s.w, make_immediate(reinterpret_cast<const std::uint8_t*>(expected.data()), n).w);
  } else {
    // Four characters or more must live in a hunk. The check is fatal because the loads below
    // would otherwise read through a word that is no address.
    ASSERT_TRUE(s.is_pointer());
    std::uint32_t header = load32(s.hunk());
    // Text starts after one length byte in a short hunk, and after a full four-byte cell in a long
    // one.
    std::uint32_t offset = n <= 255 ? 1 : 4;
    // In a short hunk only the low byte of the first cell is the length; the other three are
    // already text, hence the mask. A long hunk keeps its length in the upper 24 bits with a zero
    // low byte, so 256 is stored as 65536.
    if (n <= 255)
      EXPECT_EQ(header & 0xFFu, n);
    else
      EXPECT_EQ(header, n << 8);
    // Runs from the first byte after the text to the next multiple of four. For n = 5 it checks
    // bytes 6 and 7; for n = 7 or n = 300 the text ends on a cell boundary and the loop does
    // nothing.
    for (std::uint32_t b = offset + n; b % 4 != 0; ++b)
      EXPECT_EQ(load8(s.hunk() + b), 0) << "padding byte " << b;
  }
}

// A string value built from text, owned by the test.
String owned(const std::string& s) { return String::adopt(make(s)); }

// What an operand looks like; compared before and after an operation.
struct Snapshot {
  // Comparing the word as well as the bytes shows a string that was moved to another hunk with
  // equal contents.
  std::uint32_t word;
  std::string bytes;
};
// For a hunk the text is replaced by its raw cells, so a changed header or padding byte counts as
// a difference too.
Snapshot snap(Str s) {
  Snapshot r{s.w, text(s)};
  if (s.is_pointer()) {
    std::uint32_t n = s.length();
    // Length header plus text: one byte more up to 255 characters, four bytes more beyond that.
    std::uint32_t size = n <= 255 ? n + 1 : n + 4;
    // Rounds up to whole cells: 6 characters take 7 bytes and span 8, while 256 characters take
    // 260 and span 260.
    std::uint32_t span = (size + 3) / 4 * 4;
    r.bytes.assign(reinterpret_cast<const char*>(bytes(s.hunk())), span);
  }
  return r;
}
// Reads the hunk again, so the string must still own its storage when this is called.
void expect_same(const Snapshot& before, Str s) {
  Snapshot after = snap(s);
  EXPECT_EQ(before.word, after.word);
  EXPECT_EQ(before.bytes, after.bytes);
}

// ---- concatenation ---------------------------------------------------------------------------

struct AppendCase {
  std::string left, right;
};

TEST(Append, ResultsAreCanonicalAndOperandsUnchanged) {
  const std::string s255(255, 'q'), s254(254, 'r'), s300(300, 's');
  // The sums sit on the layout limits: 2 + 1 still fits in the word, 3 + 1 is the first hunk, 254
  // + 1 the longest short hunk and 255 + 1 the first long one. The remaining pairs vary where the
  // right text lands within a cell and which form each operand has.
  const std::vector<AppendCase> cases = {
      {"ab", "c"},       {"a", "b"},         {"ab", "cd"},      {"abc", "d"},       {"abcd", "efg"},
      {"x", "abcdefgh"}, {"abcdefgh", "yz"}, {"abcd", "efgh"},  {"abcde", "fghij"}, {s254, "x"},
      {s255, "x"},       {"x", s255},        {s255, s255},      {s300, "abc"},      {"abc", s300},
      {s300, s300},      {s254, "abcd"},     {"abcdefg", s254},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.left.size()) + " + " + std::to_string(c.right.size()));
    String l = owned(c.left), r = owned(c.right);
    Snapshot sl = snap(l), sr = snap(r);
    // append_a takes the right operand first, so this call builds left followed by right.
    String result = String::adopt(append_a(r, l));
    expect_canonical(result, c.left + c.right);
    expect_same(sl, l);
    expect_same(sr, r);
  }
}

TEST(Append, FourCharacterResultHeaderCell) {
  String r = String::adopt(append_a(imm("cd"), imm("ab")));
  // Cells are little-endian: the low byte holds the length 4, then come a, b and c. The d falls
  // into the next cell and is not part of this value.
  EXPECT_EQ(load32(r.get().hunk()), 4u + 256u * 'a' + 65536u * 'b' + 16777216u * 'c');
}

TEST(Append, ShortPlusOneIsALongHunkOf256) {
  String l = owned(std::string(255, 'a'));
  String r = String::adopt(append_a(imm("b"), l));
  // 256 shifted left by eight. The zero low byte is what tells a long hunk from a short one.
  EXPECT_EQ(load32(r.get().hunk()), 65536u);
  EXPECT_EQ(text(r), std::string(255, 'a') + "b");
}

struct AppendFault {
  const char* name;
  // right_pointer is looked at only when right_empty is false; it picks a hunk or an immediate for
  // the right operand.
  bool left_empty, right_empty, right_pointer;
  std::string message;
  // Line number expected inside the printed report, not a line of this test.
  int line;
};

TEST(Append, EmptyOperandFaultsInCheckOrder) {
  // With both operands empty the report is the one for the right side, so the right operand is
  // tested before the left. An empty left gives the same message from two places, 148 when the
  // right is a hunk and 246 when it is an immediate.
  const std::vector<AppendFault> cases = {
      {"pointer right, empty left", true, false, true, "NYI:  Appending to a null string.", 148},
      {"empty right", false, true, false, "NYI:  Right append is null.", 194},
      {"both empty", true, true, false, "NYI:  Right append is null.", 194},
      {"immediate right, empty left", true, false, false, "NYI:  Appending to a null string.", 246},
  };
  for (const AppendFault& c : cases) {
    SCOPED_TRACE(c.name);
    test::Outcome o = run_captured([&] {
      String l = owned(c.left_empty ? "" : "left");
      // Five characters force a hunk and one character stays in the word, which selects the path
      // through append_a.
      String r = owned(c.right_empty ? "" : (c.right_pointer ? "right" : "r"));
      append_a(r, l);
    });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out, test::fault_report("", c.message, "Korva_Run$Append.A", c.line));
  }
}

TEST(Append, ResultOf2To24CharactersIsAFault) {
  String big = owned(std::string(kMaxStringLength, 'z'));
  // The largest length that must still succeed: three characters fewer than the limit, plus three.
  // The temporary left operand lives until the end of the full expression, so it outlasts the
  // append.
  String exact = String::adopt(append_a(imm("abc"), owned(std::string(kMaxStringLength - 3, 'y'))));
  EXPECT_EQ(exact.length(), kMaxStringLength);
  const std::string message = "FAULT: Append result => 2^24 characters.";
  struct Case {
    // These are plain words that own nothing; big and four, declared outside the loop, keep the
    // hunks alive.
    Str left, right;
    int line;
  };
  String four = owned("abcd");
  // One case for each mix of forms: hunk with hunk, immediate left with hunk right, and hunk left
  // with immediate right. Each reports its own line, so the limit is checked separately on the
  // three paths.
  for (const Case& c : {Case{big, four, 77}, Case{imm("x"), big, 151}, Case{big, imm("x"), 225}}) {
    test::Outcome o = run_captured([&] { append_a(c.right, c.left); });
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out, test::fault_report("", message, "Korva_Run$Append.A", c.line));
  }
}

TEST(Concat, EmptyOperandGivesAFreshCopyOfTheOther) {
  String hello = owned("hello");
  // Unlike append_a, concat accepts an empty operand. The result is adopted as a separate owner,
  // so it must not be the hunk that hello already owns.
  String a = String::adopt(korva_run::concat(Str(), hello, 5));
  String b = String::adopt(korva_run::concat(hello, Str(), 5));
  EXPECT_NE(a.get().w, hello.get().w);
  EXPECT_NE(b.get().w, hello.get().w);
  expect_canonical(a, "hello");
  expect_canonical(b, "hello");
  // An immediate has no hunk to copy, so the same word comes back and needs no owner.
  EXPECT_EQ(korva_run::concat(imm("ab"), Str(), 5).w, imm("ab").w);
  EXPECT_EQ(korva_run::concat(Str(), Str(), 5).w, 0u);
  String c = String::adopt(korva_run::concat(imm("ab"), imm("cd"), 5));
  expect_canonical(c, "abcd");
}

// ---- head, tail, character at ------------------------------------------------------------------

struct SliceCase {
  std::string source;
  int n;
  std::string head, tail;
};

TEST(HeadTail, Table) {
  const std::string s300 = std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c');
  // A count at or past the length gives the whole string as head and an empty tail; zero gives the
  // reverse. Cutting 300 characters at 44 leaves a tail of 256, a long hunk, and at 45 one of 255,
  // a short hunk. Cuts at 255 and 256 do the same for the head, and 297 leaves a tail that fits in
  // the word.
  const std::vector<SliceCase> cases = {
      {"abcdef", 3, "abc", "def"},
      {"abcdef", 6, "abcdef", ""},
      {"abcdef", 7, "abcdef", ""},
      {"abcdef", 0, "", "abcdef"},
      {"abcdef", 2, "ab", "cdef"},
      {"abcdef", 4, "abcd", "ef"},
      {"abcde", 10, "abcde", ""},
      {"abc", 2, "ab", "c"},
      {"abc", 1, "a", "bc"},
      {"abc", 3, "abc", ""},
      {"abc", 5, "abc", ""},
      {"abc", 0, "", "abc"},
      {"", 2, "", ""},
      {s300, 44, s300.substr(0, 44), s300.substr(44)},
      {s300, 45, s300.substr(0, 45), s300.substr(45)},
      {s300, 255, s300.substr(0, 255), s300.substr(255)},
      {s300, 256, s300.substr(0, 256), s300.substr(256)},
      {s300, 297, s300.substr(0, 297), "ccc"},
  };
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.source.size()) + " by " + std::to_string(c.n));
    String s = owned(c.source);
    Snapshot before = snap(s);
    String h = String::adopt(korva_run::head(s, c.n, 1));
    String t = String::adopt(korva_run::tail(s, c.n, 1));
    expect_canonical(h, c.head);
    expect_canonical(t, c.tail);
    expect_same(before, s);
    // Even a head or tail that covers the whole source must be a new hunk, since source and result
    // are owned separately. An empty other half is the zero word and differs from the source
    // anyway.
    if (s.get().is_pointer() && (h.get().is_pointer() || t.get().is_pointer())) {
      EXPECT_NE(h.get().w, s.get().w);
      EXPECT_NE(t.get().w, s.get().w);
    }
  }
}

TEST(HeadTail, NegativeCountIsRuntimeCode12OnTheCallersLine) {
  for (bool head : {true, false}) {
    test::Outcome o = run_captured([&] {
      // The frame must be open before the failing call, because the report names the method on it.
      // The 7 passed as last argument comes back as the reported line.
      MethodFrame frame(kCaller);
      String s = owned("abcdef");
      if (head)
        korva_run::head(s, -1, 7);
      else
        korva_run::tail(s, -1, 7);
    });
    EXPECT_EQ(o.status, 12);
    EXPECT_EQ(o.out, test::error_report("", "FAULT:  Function index under 0.", "Digitword", 7));
  }
}

// Indexes start at 1. Reading past the end gives 0 instead of an error, while an index of 0 ends
// the run with code 13.
TEST(CharAt, EveryFormAndPastTheEnd) {
  String s300 = owned(std::string(299, 'x') + "y");
  String s6 = owned("abcdef");
  EXPECT_EQ(korva_run::char_at(imm("abc"), 1, 1), 'a');
  EXPECT_EQ(korva_run::char_at(imm("abc"), 3, 1), 'c');
  EXPECT_EQ(korva_run::char_at(imm("abc"), 4, 1), 0);
  EXPECT_EQ(korva_run::char_at(Str(), 1, 1), 0);
  EXPECT_EQ(korva_run::char_at(s6, 6, 1), 'f');
  EXPECT_EQ(korva_run::char_at(s6, 7, 1), 0);
  // The only y is the last of 300 characters, so a wrong text offset in the long hunk would return
  // x or 0.
  EXPECT_EQ(korva_run::char_at(s300, 300, 1), 'y');
  EXPECT_EQ(korva_run::char_at(s300, 301, 1), 0);
  test::Outcome o = run_captured([] {
    MethodFrame frame(kCaller);
    korva_run::char_at(imm("abc"), 0, 9);
  });
  EXPECT_EQ(o.status, 13);
  EXPECT_EQ(o.out, test::error_report("", "FAULT:  Function index <= 0.", "Digitword", 9));
}

// ---- middle ----------------------------------------------------------------------------------

TEST(Middle, SlicesOfAbcdef) {
  struct Case {
    int a, b;
    std::string expected;
  };
  String s = owned("abcdef");
  Snapshot before = snap(s);
  // Both ends are 1-based and inclusive, and a first index above the second reads backwards. From
  // 9 down to 2 starts at the last character and gives fedcb; from 2 up to 9 stops there. From 7
  // up to 9 lies wholly past the end and is empty, not clamped to f.
  for (const Case& c : {Case{2, 4, "bcd"}, Case{4, 2, "dcb"}, Case{9, 2, "fedcb"}, Case{7, 9, ""},
                        Case{2, 9, "bcdef"}, Case{1, 6, "abcdef"}, Case{6, 1, "fedcba"},
                        Case{3, 3, "c"}, Case{6, 9, "f"}, Case{1, 4, "abcd"}, Case{5, 2, "edcb"}}) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    String r = String::adopt(korva_run::middle_long(s, c.a, c.b));
    expect_canonical(r, c.expected);
  }
  expect_same(before, s);
}

TEST(Middle, ImmediateAndEmptySources) {
  // Going down from 3 in a two-character word starts at position 2, so only b remains.
  EXPECT_EQ(korva_run::middle_long(imm("ab"), 3, 2).w, imm("b").w);
  EXPECT_EQ(korva_run::middle_long(imm("abc"), 3, 1).w, imm("cba").w);
  EXPECT_EQ(korva_run::middle_long(imm("abc"), 2, 2).w, imm("b").w);
  EXPECT_EQ(korva_run::middle_long(imm("abc"), 4, 5).w, 0u);
  EXPECT_EQ(korva_run::middle_long(Str(), 1, 1).w, 0u);
  EXPECT_EQ(korva_run::middle_head(imm("abc"), 1, 9).w, imm("abc").w);
}

TEST(Middle, LongSlicesKeepTheirDirection) {
  std::string src;
  // A repeating alphabet makes neighbouring characters differ, so a slice that is shifted by one
  // or runs the wrong way cannot match.
  for (int i = 0; i < 40000; ++i) src += static_cast<char>('a' + i % 26);
  String s = owned(src);
  String fwd = String::adopt(korva_run::middle_long(s, 1, 40000));
  expect_canonical(fwd, src);
  String rev = String::adopt(korva_run::middle_long(s, 40000, 2));
  // The backward range stops at position 2, so the reversed text leaves out the first source
  // character: 39999 characters in total.
  expect_canonical(rev, std::string(src.rbegin(), src.rend() - 1));
  String part = String::adopt(korva_run::middle_long(s, 5, 260));
  // Positions 5 to 260 are 256 characters, the shortest long hunk; substr counts from 0, hence the
  // 4.
  expect_canonical(part, src.substr(4, 256));
}

// ---- case mapping and text access ------------------------------------------------------------

TEST(CaseMapping, LettersOnlyEveryForm) {
  struct Case {
    std::string source, up, lo;
  };
  // 150 + 2 + 148 makes 300 characters, a long hunk. The byte E9 lies outside ASCII and must pass
  // through both mappings unchanged.
  const std::string mixed300 = std::string(150, 'a') + "Z\xE9" + std::string(148, 'Q');
  const std::string up300 = std::string(150, 'A') + "Z\xE9" + std::string(148, 'Q');
  const std::string lo300 = std::string(150, 'a') + "z\xE9" + std::string(148, 'q');
  // The characters @ [ ` { sit directly before and after the two ASCII letter ranges, so a range
  // test that is off by one would alter them.
  for (const Case& c :
       {Case{"a1b", "A1B", "a1b"}, Case{"A-B", "A-B", "a-b"}, Case{"", "", ""}, Case{"z", "Z", "z"},
        Case{"@[`{", "@[`{", "@[`{"}, Case{"HeLLo World", "HELLO WORLD", "hello world"},
        Case{mixed300, up300, lo300}}) {
    String s = owned(c.source);
    Snapshot before = snap(s);
    String up = String::adopt(korva_run::up_s(s));
    String lo = String::adopt(korva_run::lo_s(s));
    expect_canonical(up, c.up);
    expect_canonical(lo, c.lo);
    expect_same(before, s);
  }
}

TEST(DoString, LengthAndTextOfEveryForm) {
  // Three bytes are enough because a word holds at most three characters; longer text is not
  // copied here.
  std::uint8_t scratch[3] = {0, 0, 0};
  korva_run::TextAccess t = korva_run::do_string(imm("ab"), scratch);
  EXPECT_EQ(t.length, 2u);
  EXPECT_EQ(t.text, scratch);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(scratch), 2), "ab");
  EXPECT_EQ(korva_run::do_string(Str(), scratch).length, 0u);
  String s = owned("abcdef");
  t = korva_run::do_string(s, scratch);
  EXPECT_EQ(t.length, 6u);
  // For a hunk the returned pointer leads straight into the string's own storage, after the
  // one-byte header here and after the four-byte one below. It is good only while the string keeps
  // that hunk.
  EXPECT_EQ(t.text, bytes(s.get().hunk() + 1));
  String l = owned(std::string(256, 'k'));
  t = korva_run::do_string(l, scratch);
  EXPECT_EQ(t.length, 256u);
  EXPECT_EQ(t.text, bytes(l.get().hunk() + 4));
}

// ---- library methods ---------------------------------------------------------------------------

TEST(HasPrefix, IgnoresCase) {
  struct Case {
    std::string s, prefix;
    bool expected;
  };
  // [ and { differ by the same single bit as an upper and lower case letter, so the pair [b and {B
  // fails if case is ignored by masking that bit without checking for letters. The last pair
  // compares 299 characters inside a long hunk.
  for (const Case& c :
       {Case{"Hello", "hE", true}, Case{"he", "hello", false}, Case{"Hello", "HELLO", true},
        Case{"Hello", "Help", false}, Case{"abcdef", "ABCD", true}, Case{"abcdef", "abcdeg", false},
        Case{"", "a", false}, Case{"a", "a", true}, Case{"[b", "{B", false},
        Case{std::string(300, 'x'), std::string(299, 'X'), true}}) {
    String s = owned(c.s), p = owned(c.prefix);
    Snapshot bs = snap(s), bp = snap(p);
    EXPECT_EQ(has_prefix(s, p), c.expected) << c.s << " / " << c.prefix;
    expect_same(bs, s);
    expect_same(bp, p);
  }
}

TEST(HasPrefix, EmptyPrefixIsAFault) {
  // An empty prefix ends the run, whereas an empty string tested against a non-empty prefix simply
  // gives false.
  test::Outcome o = run_captured([] { has_prefix(imm("abc"), Str()); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, test::fault_report("", "FAULT: Prefix can not be empty.",
                                      "Korva$Has.Prefix..String", 11));
}

TEST(IsAlpha, AsciiLettersOnly) {
  for (std::uint8_t c : std::initializer_list<std::uint8_t>{'A', 'M', 'Z', 'a', 'q', 'z'})
    EXPECT_TRUE(is_alpha(c)) << int(c);
  // Holds the neighbours of both letter ranges, and C1 and E1, which are A and a with the top bit
  // set. The element type is spelled out because a braced list mixing characters and integers has
  // no single type to deduce.
  for (std::uint8_t c : std::initializer_list<std::uint8_t>{0, '0', '9', '@', '[', '`', '{', ' ',
                                                            0x7F, 0xC1, 0xE1, 0xFF})
    EXPECT_FALSE(is_alpha(c)) << int(c);
}

TEST(StringToC, CopiesAndTerminates) {
  for (const std::string& s :
       {std::string(), std::string("ab"), std::string("abcdef"), std::string(300, 'w')}) {
    // Room for the text, the terminator and one guard byte. The guard must still be AA afterwards,
    // which shows that exactly size + 1 bytes were written.
    std::vector<std::uint8_t> buf(s.size() + 2, 0xAA);
    String v = owned(s);
    string_to_c(v, buf.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), s.size()), s);
    EXPECT_EQ(buf[s.size()], 0);
    EXPECT_EQ(buf[s.size() + 1], 0xAA);
  }
}

TEST(StringToC, ZeroCharacterIsAFaultAfterTheCharactersBeforeIt) {
  std::uint8_t buf[8];
  std::memset(buf, 0xAA, sizeof buf);
  // The explicit length keeps the embedded zero and the cd after it; without it the string would
  // end at ab.
  const std::string s("ab\0cd", 5);
  test::Outcome o = run_captured([&] {
    String v = owned(s);
    string_to_c(v, buf);
  });
  EXPECT_EQ(o.status, -1);
  // The expected report is built from all five characters, including the zero, besides the fault
  // message.
  EXPECT_EQ(o.out, test::fault_report(s, "FAULT: Cannot encode a zero in a C string.",
                                      "Korva$String.To.C", 13));
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 'b');
  // Characters are copied up to the zero and the fault comes before anything is stored for it, so
  // the third byte keeps its fill.
  EXPECT_EQ(buf[2], 0xAA);
}

// ---- system paths ------------------------------------------------------------------------------

TEST(SystemPath, SlashesTurnedAndBufferGivenBackWithItsSize) {
  struct Case {
    std::string path, expected;
    // For a path in a hunk this is the length plus 2, so 14 characters take 16 bytes. The
    // immediate paths of one and three characters both take 6. Classes are 16 bytes wide: 16 falls
    // in class 0 and 17 in class 1, which is why paths of 14 and 15 characters are both listed.
    std::uint32_t size;  // bytes taken from the allocator
  };
  const std::string long_path = std::string(150, 'd') + "/" + std::string(149, 'f');
  const std::string long_expected = std::string(150, 'd') + "\\" + std::string(149, 'f');
  for (const Case& c :
       {Case{"a/b/c", "a\\b\\c", 7}, Case{"a/b", "a\\b", 6}, Case{"/", "\\", 6},
        Case{"x\\y/z.txt", "x\\y\\z.txt", 11}, Case{"abc/def/ghi/jk", "abc\\def\\ghi\\jk", 16},
        Case{"abc/def/ghi/jkl", "abc\\def\\ghi\\jkl", 17},
        Case{std::string(40, '/'), std::string(40, '\\'), 42},
        Case{long_path, long_expected, 302}}) {
    String p = owned(c.path);
    Snapshot before = snap(p);
    Addr buf = korva_run::system_path(p);
    ASSERT_NE(buf, 0u);
    // Reads up to the terminating zero, so it has to happen before the buffer is given back.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(buf))), c.expected);
    // The path is passed along with the buffer, so it must still be alive at this point.
    korva_run::free_system_path(p, buf);
    // The block is back on top of the class list of the size it was taken with.
    EXPECT_EQ(korva_run::hunk_allocator_stats().class_head[(c.size - 1) / 16], buf);
    expect_same(before, p);
  }
  // An empty path yields address 0 and no buffer.
  EXPECT_EQ(korva_run::system_path(Str()), 0u);
}

// ---- no allocation in the word ---------------------------------------------------------------

// Every list head and the big-hunk totals agree.
bool same_state(const korva_run::HunkAllocatorState& a, const korva_run::HunkAllocatorState& b) {
  return std::equal(std::begin(a.class_head), std::end(a.class_head), std::begin(b.class_head)) &&
         a.piece_head == b.piece_head && a.chunk_head == b.chunk_head &&
         a.big_first == b.big_first && a.big_last == b.big_last && a.big_total == b.big_total;
}

TEST(Immediate, OperationsOnWordsAllocateNothing) {
  // Taken before the first operation so that the loop's whole effect on the allocator lies between
  // the two states.
  korva_run::HunkAllocatorState before = korva_run::hunk_allocator_stats();
  for (int i = 0; i < 100; ++i) {
    // Results are compared as whole words and not adopted, since an immediate owns no storage.
    EXPECT_EQ(append_a(imm("c"), imm("ab")).w, imm("abc").w);
    EXPECT_EQ(korva_run::concat(imm("a"), imm("bc"), 1).w, imm("abc").w);
    EXPECT_EQ(korva_run::concat(Str(), imm("abc"), 1).w, imm("abc").w);
    EXPECT_EQ(korva_run::head(imm("abc"), 2, 1).w, imm("ab").w);
    EXPECT_EQ(korva_run::tail(imm("abc"), 1, 1).w, imm("bc").w);
    EXPECT_EQ(korva_run::middle_long(imm("abc"), 3, 1).w, imm("cba").w);
    EXPECT_EQ(korva_run::up_s(imm("a1b")).w, imm("A1B").w);
    EXPECT_EQ(korva_run::lo_s(imm("A-B")).w, imm("a-b").w);
    EXPECT_EQ(korva_run::char_at(imm("abc"), 2, 1), 'b');
    EXPECT_TRUE(has_prefix(imm("abc"), imm("AB")));
  }
  korva_run::HunkAllocatorState after = korva_run::hunk_allocator_stats();
  EXPECT_TRUE(same_state(before, after));
  // And the same check sees an allocation.
  String s = String::adopt(append_a(imm("cd"), imm("ab")));
  // Four characters need a hunk, and s still owns it while the state is read, so the difference is
  // visible.
  korva_run::HunkAllocatorState later = korva_run::hunk_allocator_stats();
  EXPECT_FALSE(same_state(after, later));
}

}  // namespace
}  // namespace korva
