// Integer constants: values, positions, the syntax test, and every refusal with its report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/format/integer_constant.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace korva {
namespace {

using test::make;
using test::run_captured;

// Table-driven tests that feed constant text to the integer parsers and compare both the 64-bit
// value and the position where reading stopped. The parse helper carries most cases into
// integer_korva_cell, while the binary, octal and hexadecimal parsers are also called directly.
// Refusals run inside run_captured, because a refused constant ends the run instead of returning a
// value. The yes-or-no test is_korva_integer has its own table, since it accepts some texts that
// the parser refuses.
constexpr std::uint64_t kAllOnes = ~0ull;
// Bit 63 alone: the pattern of the lowest signed 64-bit value, so it is the largest magnitude a
// minus sign may take.
constexpr std::uint64_t kTop = 1ull << 63;

// Position 0 means the whole text must be the constant. A position from 1 up starts at that
// character and lets other text follow.
CellResult parse(const std::string& s, std::int32_t position = 0) {
  String t = String::adopt(make(s));
  return integer_korva_cell(t, position);
}

TEST(IntegerConstant, Values) {
  struct Case {
    std::string text;
    std::uint64_t value;
  };
  // Values are compared as unsigned bit patterns, so "-1" and "~0" both expect all ones. Leading
  // zeros do not count towards the size limit: the hexadecimal case with more than sixteen digits
  // still gives 1.
  for (const Case& c : std::vector<Case>{
           {"0", 0},
           {"007", 7},
           {"1_000", 1000},
           {"1__000", 1000},
           {"18446744073709551615", kAllOnes},
           {"-9223372036854775808", kTop},
           {"-1", kAllOnes},
           {"~0", kAllOnes},
           {"~5", ~5ull},
           {"+5", 5},
           {"#FF", 255},
           {"#ff", 255},
           {"#_F_F", 255},
           {"#FFFFFFFFFFFFFFFF", kAllOnes},
           {"#0000000000000000001", 1},
           {"-#8000000000000000", kTop},
           {"-#1", kAllOnes},
           {"~#F", ~0xFull},
           {"8#777", 511},
           {"8#1777777777777777777777", kAllOnes},
           {"2#1011", 11},
           {"2#" + std::string(64, '1'), kAllOnes},
           {"2#__1_0", 2},
           {"-2#101", 0 - 5ull},
       }) {
    CellResult r = parse(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    // Positions count from 1, so the end is one past the last character: "1_000" has five
    // characters and returns 6.
    EXPECT_EQ(r.position, static_cast<std::int32_t>(c.text.size()) + 1) << c.text;
  }
}

TEST(IntegerConstant, PositionMode) {
  struct Case {
    std::string text;
    std::int32_t start;
    std::uint64_t value;
    // Position of the first character not consumed. In "x=42;" the digits stand at 3 and 4, so the
    // result is 5, the semicolon.
    std::int32_t after;
  };
  for (const Case& c : std::vector<Case>{{"x=42;", 3, 42, 5},
                                         {"x=#1F;", 3, 31, 6},
                                         {"-7,", 1, 0 - 7ull, 3},
                                         {"a2#101b", 2, 5, 7},
                                         {"8#17x", 1, 15, 5},
                                         {"99", 2, 9, 3},
                                         {"1_2", 1, 12, 4}}) {
    CellResult r = parse(c.text, c.start);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.position, c.after) << c.text;
  }
}

// The marker is left out of these texts because the caller has already passed it. In "x17y" the
// octal parser starts at 2, reads 1 and 7 as 15, and stops at 4.
TEST(IntegerConstant, SubParsersTakeTheDigitsAfterTheMarker) {
  String ff = String::adopt(make("F_F"));
  String bits = String::adopt(make("101"));
  String oct = String::adopt(make("x17y"));
  EXPECT_EQ(integer_hexadecimal_cell(ff, 0).value, 255u);
  EXPECT_EQ(integer_binary_cell(bits, 0).value, 5u);
  CellResult r = integer_octal_cell(oct, 2);
  EXPECT_EQ(r.value, 15u);
  EXPECT_EQ(r.position, 4);
}

struct Refusal {
  std::string text;
  const char* message;
  bool with_text;  // the constant is the exception text
  const char* method;
  // The line printed in the report, compared exactly, so moving a raise in the parser means
  // updating this table.
  int line;
};

// Where two complaints could apply, the table fixes which one wins: "1__x" reports the underscore,
// not the junk. Only 2 and 8 are radix prefixes here, so "16#FF" reads 16 and then meets junk.
TEST(IntegerConstant, RefusalsAreErrorsWithTheirReports) {
  const char* kKorva = "Korva$Integer.Korva..Cell";
  const char* kBin = "Korva$Integer.Binary..Cell";
  const char* kOct = "Korva$Integer.Octal..Cell";
  const char* kHex = "Korva$Integer.Hexadecimal..Cell";
  const std::vector<Refusal> cases = {
      {"_1", "Missing or invalid integer constant.", false, kKorva, 63},
      {"", "Missing or invalid integer constant.", false, kKorva, 63},
      {"-", "Missing or invalid integer constant.", false, kKorva, 63},
      {"x", "Missing or invalid integer constant.", false, kKorva, 63},
      {"1_", "Trailing underscore on an integer constant.", true, kKorva, 74},
      {"1__x", "Trailing underscore on an integer constant.", true, kKorva, 74},
      {"18446744073709551616", "An integer decimal constant is too big.", true, kKorva, 84},
      {"184467440737095516150", "An integer decimal constant is too big.", true, kKorva, 84},
      {"~18446744073709551616", "An integer decimal constant is too big.", true, kKorva, 84},
      {"-9223372036854775809", "An integer decimal constant is too big.", true, kKorva, 80},
      {"-#8000000000000001", "A negative integer constant is too big.", true, kKorva, 94},
      {"12x", "Junk after an integer constant.", true, kKorva, 104},
      {"16#FF", "Junk after an integer constant.", true, kKorva, 104},
      {"2#_", "Trailing underscore on an integer constant.", false, kBin, 34},
      {"8#7_", "Trailing underscore on an integer constant.", false, kOct, 34},
      {"#F_", "Trailing underscore on an integer constant.", false, kHex, 38},
      {"2#" + std::string(65, '1'), "A binary constant is too big.", false, kBin, 38},
      {"8#2000000000000000000000", "An octal constant is too big.", false, kOct, 38},
      {"#10000000000000000", "A Hexadecimal constant is too big.", false, kHex, 55},
      {"#", "No digits in an integer constant.", false, kHex, 61},
      {"#x", "No digits in an integer constant.", false, kHex, 61},
      {"8#8", "No digits in an integer constant.", false, kOct, 45},
      {"2#", "No digits in an integer constant.", false, kBin, 45},
      {"#FG", "Junk after an integer constant.", false, kHex, 62},
      {"8#7x", "Junk after an integer constant.", false, kOct, 46},
      {"2#12", "Junk after an integer constant.", false, kBin, 46},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.text);
    test::Outcome o = run_captured([&] { parse(c.text); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, -4);
    // When with_text is false the report is built with an empty text, so a constant printed there
    // would fail the comparison.
    EXPECT_EQ(o.out, test::error_report(c.with_text ? c.text : "", c.message, c.method, c.line));
  }
}

// This test is looser than the parser about trailing underscores: "12_" and "2#_" pass. A leading
// sign or "~" passes only with allow_prefix, and digits must still follow it.
TEST(IntegerConstant, SyntaxTest) {
  struct Case {
    std::string text;
    bool allow_prefix;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{
           {"12_", false, true},   {"-5", false, false},    {"#", false, false},
           {"2#", false, false},   {"2#102", false, false}, {"8#17", false, true},
           {"2#1_0", false, true}, {"-2#101", true, true},  {"~#F", true, true},
           {"-x", true, false},    {"", false, false},      {"-", true, false},
           {"8#", false, false},   {"8#8", false, false},   {"#fF_0", false, true},
           {"#G", false, false},   {"16#FF", false, false}, {"0", false, true},
           {"+7", true, true},     {"+7", false, false},    {"_1", false, false},
           {"1 2", false, false},  {"2#_", false, true},    {"~", true, false},
       }) {
    String t = String::adopt(make(c.text));
    EXPECT_EQ(is_korva_integer(t, c.allow_prefix), c.expected)
        << c.text << " prefix " << c.allow_prefix;
  }
}

}  // namespace
}  // namespace korva
