// The argument scanner: comma fields, quotes that protect commas, the omitted-value marker, raw
// mode, and the text routines it is built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/args/arguments.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

using test::make;
using test::text;

// Every argument the scanner yields for the elements (after a program path), until the end.
std::vector<std::string> scan_all(const std::vector<const char*>& elements, bool raw = false) {
  std::vector<const char*> argv{"prog"};
  argv.insert(argv.end(), elements.begin(), elements.end());
  open_argument(static_cast<std::int32_t>(argv.size()), argv.data());
  std::vector<std::string> got;
  // Carries the unread part of an element from one call to the next, so it must outlive the loop
  // body and start out empty.
  String remainder;
  // The limit turns a scanner that fails to reach its end into a wrong result instead of a test
  // that hangs.
  for (int guard = 0; guard < 100; ++guard) {
    String arg = next_argument(remainder, raw);
    // An empty string can serve as the end sign because an omitted value comes back as the marker
    // ",", not as empty text.
    if (arg.empty()) break;
    got.push_back(text(arg));
  }
  return got;
}

struct ScanCase {
  std::vector<const char*> elements;
  bool raw;
  std::vector<std::string> expected;
};

TEST(Scanner, FieldsQuotesAndOmittedValues) {
  // A comma at the end adds no field: "a," yields only a, and a lone "," yields one marker. A
  // quote protects commas until the same quote closes it, so the apostrophe in "x,'y" does not
  // matter. A quote left open protects the rest of the element.
  const ScanCase cases[] = {
      {{"a,b"}, false, {"a", "b"}},
      {{",b"}, false, {",", "b"}},
      {{"a,"}, false, {"a"}},
      {{"a,,b"}, false, {"a", ",", "b"}},
      {{"'a,b'"}, false, {"'a,b'"}},
      {{""}, false, {","}},
      {{","}, false, {","}},
      {{"\"x,'y\",z"}, false, {"\"x,'y\"", "z"}},
      {{"'never closed,b"}, false, {"'never closed,b"}},
      {{"x,'y"}, true, {"x,'y"}},
      {{"a,b", "", "c"}, false, {"a", "b", ",", "c"}},
      {{}, false, {}},
  };
  for (const ScanCase& c : cases) {
    std::string label = c.elements.empty() ? "(none)" : c.elements[0];
    EXPECT_EQ(scan_all(c.elements, c.raw), c.expected) << label;
  }
}

TEST(Scanner, NextElementIsReadOnlyAfterTheLastField) {
  const char* argv[] = {"prog", "a,b", "c"};
  open_argument(3, argv);
  String remainder;
  EXPECT_EQ(text(next_argument(remainder, false)), "a");
  // The cursor counts elements taken from argv, not fields delivered. It stays at 1 while b waits
  // in the remainder and moves to 2 only when that is used up and c still lies ahead.
  EXPECT_EQ(argument_cursor().next, 1);
  EXPECT_EQ(text(remainder), "b");
  EXPECT_EQ(text(next_argument(remainder, false)), "b");
  EXPECT_EQ(argument_cursor().next, 2);
  EXPECT_TRUE(remainder.empty());
  // Raw mode takes the whole of the next element.
  EXPECT_EQ(text(next_argument(remainder, true)), "c");
  EXPECT_EQ(argument_cursor().next, 3);
  // At the end: the empty string, and the remainder is left alone.
  remainder = String::adopt(make("kept"));
  EXPECT_TRUE(next_argument(remainder, false).empty());
  EXPECT_EQ(text(remainder), "kept");
}

TEST(Scanner, RawModeTakesTheRestOfAPartlyReadElement) {
  const char* argv[] = {"prog", "a,x,'y"};
  open_argument(2, argv);
  String remainder;
  EXPECT_EQ(text(next_argument(remainder, false)), "a");
  // Raw mode starts with the remainder if there is one, before it turns to a new element. No field
  // is cut off, and the open quote is passed on as it is.
  EXPECT_EQ(text(next_argument(remainder, true)), "x,'y");
  EXPECT_TRUE(next_argument(remainder, false).empty());
}

TEST(Scanner, CToStringKeepsEveryByte) {
  const std::string cases[] = {
      "", "ab", "abc", "abcd", std::string("\xE9\xFF\x01 z", 5), std::string(300, 'q')};
  for (const std::string& c : cases) {
    String s = c_to_string(c.c_str());
    EXPECT_EQ(text(s), c);
    EXPECT_EQ(s.length(), c.size());
    // Texts of one to three bytes are held in the string value itself. The empty string is not
    // counted as immediate, which is why the lower bound is tested too.
    EXPECT_EQ(s.get().is_immediate(), c.size() >= 1 && c.size() <= 3);
  }
}

TEST(Scanner, CToStringRefusesTextTooLongForAStringValue) {
  std::string huge(kMaxStringLength + 1, 'x');
  test::Outcome o = test::run_captured([&] { c_to_string(huge.c_str()); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nFAULT: Append result => 2^24 characters.\r\n( Korva_Run$Append.A @ 225)  "
            "Terminating after a program fault exception occured.\r\n");
  // Skipping one character leaves exactly kMaxStringLength of them, the longest text that is still
  // accepted.
  String longest = c_to_string(huge.c_str() + 1);
  EXPECT_EQ(longest.length(), kMaxStringLength);
}

TEST(Scanner, SplitAtFirstDelimiterOutsideQuotes) {
  struct Case {
    const char* in;
    char delimiter;
    const char* left;
    const char* rest;
  };
  // The delimiter stays at the front of the rest, so "a=b=c" becomes "a" and "=b=c". When none is
  // found outside quotes, the whole text goes left and the source becomes empty.
  const Case cases[] = {
      {"a=b=c", '=', "a", "=b=c"},
      {"'a=b'=c", '=', "'a=b'", "=c"},
      {"\"it's=\"=x", '=', "\"it's=\"", "=x"},
      {"'x=y", '=', "'x=y", ""},
      {"abc", '=', "abc", ""},
      {"", ',', "", ""},
      {",", ',', "", ","},
  };
  for (const Case& c : cases) {
    String s = String::adopt(make(c.in));
    // The old text must be replaced even when the left part is empty, as for ",".
    String left = String::adopt(make("old"));
    split_quote_left(s, left, static_cast<std::uint8_t>(c.delimiter));
    EXPECT_EQ(text(left), c.left) << c.in;
    EXPECT_EQ(text(s), c.rest) << c.in;
  }
}

TEST(Scanner, TrimOneLeadingOccurrence) {
  struct Case {
    const char* in;
    const char* lead;
    const char* out;
  };
  // A single occurrence goes, so ",,b" keeps its second comma. A lead that is longer than the
  // text, does not match at the start, or is empty changes nothing.
  const Case cases[] = {
      {",,b", ",", ",b"},  {"abcd", "abc", "d"}, {"ab", "abc", "ab"},
      {"xab", "a", "xab"}, {"abc", "", "abc"},   {"", ",", ""},
  };
  for (const Case& c : cases) {
    String s = String::adopt(make(c.in));
    String lead = String::adopt(make(c.lead));
    trim_lead(s, lead);
    EXPECT_EQ(text(s), c.out) << c.in << " / " << c.lead;
  }
}

}  // namespace
}  // namespace korva
