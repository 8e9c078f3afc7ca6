// Forms: the examples of integer, character and string pictures character for character, the
// scanner's summaries, and every fault with its report, text, line and status.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/format/forms.h"
#include "runtime/core/strings/string_ops.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace korva_run {
namespace {

using korva::String;
using korva::test::make;
using korva::test::run_captured;
using korva::test::text;

// Reports are compared byte for byte, so the carriage return counts as much as the line feed. It
// serves the expected texts that are spelled out by hand instead of coming from fault_report.
const std::string kEol = "\r\n";

// The result of make goes straight into a String, so the tests never hold the raw value
// themselves.
String owned(const std::string& s) { return String::adopt(make(s)); }

// Formats one value and copies the result out as a std::string, so that cases can be compared with
// plain literals. The form sits in a local for the whole call. A picture that faults never gets as
// far as the adopt, which is why such calls are wrapped in run_captured.
std::string word(std::int32_t value, const std::string& form) {
  String f = owned(form);
  String r = String::adopt(form_word(value, f));
  return text(r);
}

using korva::test::fault_report;

// ---- the examples table ------------------------------------------------------------------------

struct Row {
  // Doubles as the text expected at the head of the fault report when a result is null.
  const char* picture;
  const char* results[5];  // for 0, 5, -5, 1234, 1234567; null = a fault
};

// A value that does not fit its picture turns the whole field into stars. Unsigned pictures read
// -5 as 4294967291, ten digits, so DDDD gives "****" for it just as it does for 1234567, while D#
// widens and prints all ten.
TEST(FormWord, ExamplesTable) {
  // The order must match the columns of Row::results, because both are read with the same index.
  const std::int32_t values[5] = {0, 5, -5, 1234, 1234567};
  // A single sign stays at the left edge and a run of signs floats to the digits: -5 is "-   5"
  // under MDDDD but "   -5" under MMMMD. A comma left of the first digit becomes a blank under D
  // and stays under Z. In DDDT the T zeroes the last digit, so 1234 gives "1230"; 0 and 5 have no
  // digit before the T and fault, while -5 is already too wide and gives stars.
  const std::vector<Row> rows = {
      {"", {"0", "5", "-5", "1234", "1234567"}},
      {"DDDD", {"   0", "   5", "****", "1234", "****"}},
      {"D5", {"    0", "    5", "*****", " 1234", "*****"}},
      {"MDDDD", {"    0", "    5", "-   5", " 1234", "*****"}},
      {"MMMMD", {"    0", "    5", "   -5", " 1234", "*****"}},
      {"SDDDD", {"+   0", "+   5", "-   5", "+1234", "*****"}},
      {"SSSSD", {"   +0", "   +5", "   -5", "+1234", "*****"}},
      {"ZZZD", {"0000", "0005", "****", "1234", "****"}},
      {"NDDD", {"  0", "  5", "****", "1234", "****"}},
      {"D,DDD,DDD", {"        0", "        5", "*********", "    1,234", "1,234,567"}},
      {"Z,ZZZ", {"0,000", "0,005", "*****", "1,234", "*****"}},
      {"DDDT", {nullptr, nullptr, "****", "1230", "****"}},
      {"HHHH", {"   0", "   5", "****", " 4D2", "****"}},
      {"hhhh", {"   0", "   5", "****", " 4d2", "****"}},
      {"H#", {"0", "5", "FFFFFFFB", "4D2", "12D687"}},
      {"O#", {"0", "5", "37777777773", "2322", "4553207"}},
      {"SD#", {"+0", "+5", "-5", "+1234", "+1234567"}},
      {"=$D#", {"$0", "$5", "$4294967291", "$1234", "$1234567"}},
  };
  for (const Row& row : rows) {
    for (int i = 0; i < 5; ++i) {
      // Names the picture and the value, since a failure inside the double loop would otherwise
      // not tell which cell of the table it came from.
      SCOPED_TRACE(std::string("picture \"") + row.picture + "\" value " +
                   std::to_string(values[i]));
      if (row.results[i]) {
        EXPECT_EQ(word(values[i], row.picture), row.results[i]);
      } else {
        // The formatted text is dropped because the call is expected to end in a fault, which
        // run_captured turns into a status and the captured output.
        korva::test::Outcome o = run_captured([&] { word(values[i], row.picture); });
        EXPECT_EQ(o.status, -1);
        // The complete output must match, so the method name and the number 177 are part of what
        // is checked.
        EXPECT_EQ(o.out, fault_report(row.picture, "Truncate before first digit.",
                                      "Korva_Run$Format.Cell", 177));
      }
    }
  }
}

TEST(FormWord, FurtherPictures) {
  // Pairs one value with one picture, unlike Row, so a case can use a value that matters to a
  // single picture.
  struct Case {
    std::int32_t value;
    const char* picture;
    const char* expected;
  };
  // INT_MIN is here because its magnitude, 2147483648, does not fit a signed 32-bit integer. DDZ#Z
  // keeps the two leading digits and rounds the rest: 1234 gives 1200, 1251 gives 1300, and 1250,
  // exactly half, stays at 1200. With 123456 the field grows and the result is 120000. A lone $ or
  // * fills all the blank places, as in "$$$$5", whereas a run of $ floats, as in "   $5".
  for (const Case& c : std::vector<Case>{
           {52, "", "52"},
           {-52, "", "-52"},
           {-1, "", "-1"},
           {INT_MAX, "", "2147483647"},
           {INT_MIN, "", "-2147483648"},
           {0x40A10B, "H#", "40A10B"},
           {-1, "H#", "FFFFFFFF"},
           {52, "=#H#", "#34"},
           {0, "=#H#", "#0"},
           {INT_MIN, "=#H#", "#80000000"},
           {-52, "DDD", "***"},
           {-5, "D#", "4294967291"},
           {5, "$DDDD", "$$$$5"},
           {1234, "$DDDD", "$1234"},
           {5, "$$$$D", "   $5"},
           {1234, "$$$$D", "$1234"},
           {5, "***D", "***5"},
           {1234, "*DDDD", "*1234"},
           {5, "*DDDD", "****5"},
           {5, "#DDD", "###5"},
           {5, "D.DD", " . 5"},
           {5, "(DDD)", "(  5)"},
           {99999, "D,DDD", "*****"},
           {5, " 3D#", "   5"},
           {5, "=-2D#", "--5"},
           {1234, "DDZ#Z", "1200"},
           {1251, "DDZ#Z", "1300"},
           {1250, "DDZ#Z", "1200"},
           {123456, "DDZ#Z", "120000"},
           {5, "DDZ#Z", "  05"},
           {12, "DDDT", "  10"},
           {1234, "ND#", "1234"},
           {5, "ND#", "5"},
           {-1234, "MMMMD", "-1234"},
           {12345, "MMMMD", "*****"},
           {12345, "SSSSD", "*****"},
           {5, "SSDDD", " +  5"},
           {123, "$$$,DDD", "   $123"},
           {1234, "$$$,DDD", " $1,234"},
           {5, "*D,DDD", "*****5"},
           {5, "D5D", "     5"},
           {5, "MD#", "5"},
           {-5, "b#", "11111111111111111111111111111011"},
           {1234, "h#", "4d2"},
           {255, "o3", "377"},
           {7, "D=x3", "7xxx"},
           {7, "D0", "70"},
       }) {
    EXPECT_EQ(word(c.value, c.picture), c.expected)
        << "picture \"" << c.picture << "\" value " << c.value;
  }
}

// The same byte reads differently by form: -1 prints as "-1" under the empty form and as 255 under
// D#.
TEST(FormByte, EmptyFormIsSignedDecimalUnsignedPicturesSeeTheByte) {
  // Byte counterpart of word. The parameter is a std::int8_t, so the cases stay within -128 to
  // 127.
  auto byte = [](std::int8_t v, const std::string& form) {
    String f = owned(form);
    return text(String::adopt(form_byte(v, f)));
  };
  EXPECT_EQ(byte(0, ""), "0");
  EXPECT_EQ(byte(25, ""), "25");
  EXPECT_EQ(byte(-1, ""), "-1");
  // The value is not widened to 32 bits first: that would give 4294967295 instead of 255.
  EXPECT_EQ(byte(-1, "D#"), "255");
  EXPECT_EQ(byte(-128, "H#"), "80");
  // 256 - 2 is 254, three digits in a field of four, hence the leading blank.
  EXPECT_EQ(byte(-2, "DDDD"), " 254");
  EXPECT_EQ(byte(65, "C"), "A");
}

// ---- character pictures ------------------------------------------------------------------------

TEST(FormWord, CharacterPictures) {
  struct Case {
    std::int32_t value;
    const char* picture;
    const char* expected;
  };
  // Values count modulo 256, so 256 acts as 0 and 'x' + 512 as 'x'. A control code prints as a
  // caret and the character 64 above it: 5 gives "^E", or "^e" under L. Codes 30 and 31 depart
  // from that and give "^>" and "^?". From 127 up, the cases show the caret followed by the
  // decimal code, as in "^200".
  for (const Case& c : std::vector<Case>{
           {'a', "C", "a"},          {'a', "U", "A"},          {'A', "L", "a"},
           {'A', "c", "A"},          {'1', "U", "1"},          {0, "C", "^@"},
           {5, "C", "^E"},           {5, "L", "^e"},           {29, "C", "^]"},
           {30, "C", "^>"},          {31, "C", "^?"},          {27, "L", "^["},
           {127, "C", "^127"},       {200, "U", "^200"},       {256, "C", "^@"},
           {'x' + 512, "C", "x"},    {'x', "=[C=]", "[x]"},    {'x', " 2C 3", "  x   "},
           {'x', "C=!3zzz", "x!!!"}, {'x', "=C=(C=)", "C(x)"},
       }) {
    EXPECT_EQ(word(c.value, c.picture), c.expected)
        << "picture \"" << c.picture << "\" value " << c.value;
  }
}

// ---- the scanner --------------------------------------------------------------------------------

TEST(FormatInteger, Summaries) {
  struct Case {
    const char* picture;
    // Expected summary, with its values in the order of the checks below: radix, place, positions,
    // rounding, lead, is_signed.
    FormSummary s;
  };
  // Place counts the digit positions right of # or N and is -1 without either: NDDD has 3, D# has
  // 0, DDZ#Z has 1. The first S, $ or leading # is not counted as a position, but M and * are, so
  // SDDDD has 4 positions and MDDDD has 5. Literals such as " 3" add nothing. The picture "5"
  // passes the scanner and faults later, in format_cell.
  for (const Case& c : std::vector<Case>{
           {"DDDD", {10, -1, 4, 0, 0, false}},  {"MDDDD", {10, -1, 5, 0, 1, true}},
           {"MMMMD", {10, -1, 5, 0, 4, true}},  {"SDDDD", {10, -1, 4, 0, 1, true}},
           {"SSSSD", {10, -1, 4, 0, 4, true}},  {"$$$$D", {10, -1, 4, 0, 4, false}},
           {"$DDDD", {10, -1, 4, 0, 1, false}}, {"***D", {10, -1, 4, 0, 3, false}},
           {"#DDD", {10, -1, 3, 0, 1, false}},  {"NDDD", {10, 3, 4, 0, 0, false}},
           {"ZZZD", {10, -1, 4, 0, 0, false}},  {"DDZ#Z", {10, 1, 4, 2, 0, false}},
           {"DDDT", {10, -1, 4, 0, 0, false}},  {"D#", {10, 0, 1, 0, 0, false}},
           {"hhhh", {16, -1, 4, 0, 0, false}},  {"O#", {8, 0, 1, 0, 0, false}},
           {"B8", {2, -1, 8, 0, 0, false}},     {"D,DDD", {10, -1, 4, 0, 0, false}},
           {"5", {10, -1, 1, 0, 0, false}},     {"*", {10, -1, 1, 0, 1, false}},
           {" 3D", {10, -1, 1, 0, 0, false}},
       }) {
    SCOPED_TRACE(c.picture);
    String f = owned(c.picture);
    // The scanner takes the form by reference and may replace it, so it works on this separate Str
    // while f keeps the original for comparison.
    Str form = f;
    FormSummary s = format_integer(form);
    // A form that is not empty must come back as the very same word; the replacement is reserved
    // for the empty one.
    EXPECT_EQ(form.w, f.get().w);
    EXPECT_EQ(s.radix, c.s.radix);
    EXPECT_EQ(s.place, c.s.place);
    EXPECT_EQ(s.positions, c.s.positions);
    EXPECT_EQ(s.rounding, c.s.rounding);
    EXPECT_EQ(s.lead, c.s.lead);
    EXPECT_EQ(s.is_signed, c.s.is_signed);
  }
}

// The scanner writes the default picture back through its reference, so that the caller goes on
// with MD# and not with an empty form.
TEST(FormatInteger, EmptyFormBecomesMDHash) {
  Str form;
  FormSummary s = format_integer(form);
  EXPECT_EQ(form.w, korva::imm("MD#").w);
  EXPECT_EQ(s.radix, 10);
  EXPECT_EQ(s.place, 0);
  // M counts as a position along with D, while the # sets place to 0 and adds no position.
  EXPECT_EQ(s.positions, 2);
  EXPECT_EQ(s.lead, 1);
  EXPECT_TRUE(s.is_signed);
}

// ---- faults -----------------------------------------------------------------------------------

struct FaultCase {
  std::string picture;
  std::int32_t value;
  const char* message;
  const char* method;
  // Line number printed in the report. Some faults share message and method and differ in this
  // number alone, as HD (74) and DH (82) do.
  int line;
};

// The scanner runs before the cell formatter, so a scanner fault wins when a picture has both
// kinds. Each case runs through word, the same path as a normal conversion.
TEST(FormWord, FaultsEndAsProgramFaultsWithTheFormAsText) {
  const char* kEq = "Korva_Run$Equal.Space";
  const char* kScan = "Korva_Run$Format.Integer";
  const char* kCell = "Korva_Run$Format.Cell";
  // The first picture is split into two literals because a hex escape would take the D as one more
  // digit. Repeat counts are kept modulo 256, so D256 counts as 0 and faults. In 5H the leading
  // digit already settles on decimal, so the H is a mixed radix.
  const std::vector<FaultCase> cases = {
      {"=\x01"
       "D",
       5, "A literal is not a printable character.", kEq, 28},
      {"=", 5, "A literal is not a printable character.", kEq, 28},
      {" 25D", 5, "The repeat count for a literal is over 24.", kEq, 46},
      {"D256", 5, "Repeat value is 0.", kScan, 59},
      {"HD", 5, "Mixed radix in a form.", kScan, 74},
      {"DH", 5, "Mixed radix in a form.", kScan, 82},
      {"5H", 5, "Mixed radix in a form.", kScan, 82},
      {"DO", 5, "Mixed radix.", kScan, 90},
      {"DB", 5, "Mixed radix.", kScan, 98},
      {"DZD", 5, "Decimals can not be rounded.", kScan, 75},
      {"HZH", 5, "Hex numbers can not be rounded.", kScan, 83},
      {"OZO", 5, "Octals can not be rounded.", kScan, 91},
      {"BZB", 5, "Binary numbers can not be rounded.", kScan, 99},
      {"TD", 5, "T left of radix digit.", kScan, 106},
      {"DZT", 5, "T truncate right of Z rounding.", kScan, 107},
      {"DZN", 5, "N mixed with Z rounding.", kScan, 114},
      {"DTZ", 5, "Z round is to the right of T truncation.", kScan, 119},
      {"D#Z", 5, "Z round is to the right of T truncation.", kScan, 119},
      {"S", 5, "A form has no radix characters.", kScan, 155},
      {" ", 5, "A form has no radix characters.", kScan, 155},
      {"DDDT", 5, "Truncate before first digit.", kCell, 177},
      {"DS", 5, "Can't mix lead character types.", kCell, 184},
      {"$SD", 5, "Can't mix lead character types.", kCell, 184},
      {"DM", 5, "Can't mix lead character types.", kCell, 209},
      {"*MD", 5, "Can't mix lead character types.", kCell, 209},
      {"S*D", 5, "Can't mix lead character types.", kCell, 277},
      {"S#D", 5, "Can't mix lead character types.", kCell, 295},
      {"*$D", 5, "Can't mix lead character types.", kCell, 312},
      {"D=", 5, "Literal missing at end of the form.", kCell, 354},
      {"5", 5, "Missing a character before a repeat count.", kCell, 85},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.picture);
    korva::test::Outcome o = run_captured([&] { word(c.value, c.picture); });
    // Shows that the call ended the program and did not return with some other text.
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out, fault_report(c.picture, c.message, c.method, c.line));
  }
}

// These faults need a summary that contradicts its picture, so format_cell is called directly. For
// SD the scanner would report a signed form, and here is_signed is false.
TEST(FormatCell, BookkeepingFaultsOfInconsistentSummaries) {
  struct Case {
    const char* picture;
    FormSummary s;
    const char* message;
    int line;
  };
  // Each summary breaks one thing: the sign flag for S and M, a lead of 0 despite the $, 0
  // positions for $$D. D256 reaches the formatter's own check of the repeat count, number 92,
  // which the scanner's check at 59 otherwise comes before.
  for (const Case& c : std::vector<Case>{
           {"SD", {10, -1, 1, 0, 1, false}, "No signs in a form.", 187},
           {"MD", {10, -1, 2, 0, 1, false}, "No signs in a form.", 212},
           {"$D", {10, -1, 1, 0, 0, false}, "No dollar signs in a form.", 313},
           {"$$D", {10, -1, 0, 0, 2, false}, "Place is 0.", 336},
           {"D256", {10, -1, 1, 0, 0, false}, "Repeat value is 0.", 92},
       }) {
    SCOPED_TRACE(c.picture);
    korva::test::Outcome o = run_captured([&] {
      String f = owned(c.picture);
      format_cell(5, f, c.s);
    });
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out, fault_report(c.picture, c.message, "Korva_Run$Format.Cell", c.line));
  }
}

// Runs in a real child process, where the exit status keeps just the low eight bits: the -1 seen
// in the captured runs becomes 255.
TEST(FormWord, FaultEndsTheProcessWithStatus255) {
  korva::test::Outcome o = korva::test::run_forked([] { word(5, "DH"); });
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, fault_report("DH", "Mixed radix in a form.", "Korva_Run$Format.Integer", 82));
}

// ---- radix digits and powers --------------------------------------------------------------------

TEST(FormatRadix, DigitsAndBadRadix) {
  struct Case {
    std::uint64_t value;
    std::uint8_t radix;
    const char* expected;
  };
  // Digits above 9 are capital letters, so 35 in radix 36 is "Z" and 36 is "10". The ~0ull cases
  // need the full unsigned 64-bit range: a signed reading would print -1.
  for (const Case& c : std::vector<Case>{{0, 2, "0"},
                                         {5, 2, "101"},
                                         {255, 16, "FF"},
                                         {35, 36, "Z"},
                                         {36, 36, "10"},
                                         {511, 8, "777"},
                                         {~0ull, 10, "18446744073709551615"},
                                         {~0ull, 16, "FFFFFFFFFFFFFFFF"},
                                         {1234, 10, "1234"}}) {
    EXPECT_EQ(text(String::adopt(format_radix(c.value, c.radix))), c.expected);
  }
  // 0 and 1 lie below the valid range and 37 is the first value above it. 200 still fits a
  // std::uint8_t, so the report shows the number as it was passed.
  for (int radix : {0, 1, 37, 200}) {
    korva::test::Outcome o =
        run_captured([&] { format_radix(5, static_cast<std::uint8_t>(radix)); });
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out, fault_report(std::to_string(radix), "Radix must be 2 through 36.",
                                  "Korva_Run$Format.Radix", 38));
  }
}

// Results wrap at 64 bits without a fault, so a caller gets no sign that a power was too large.
TEST(ToCell, PowersModulo2To64) {
  EXPECT_EQ(to_cell(10, 0), 1u);
  // Zero to the power of zero counts as 1, like any other base with exponent 0.
  EXPECT_EQ(to_cell(0, 0), 1u);
  EXPECT_EQ(to_cell(10, 1), 10u);
  EXPECT_EQ(to_cell(10, 3), 1000u);
  EXPECT_EQ(to_cell(3, 5), 243u);
  // The largest power of ten that fits in 64 unsigned bits; it is already beyond the signed range.
  EXPECT_EQ(to_cell(10, 19), 10000000000000000000ull);
  EXPECT_EQ(to_cell(2, 63), 1ull << 63);
  // 2^64 is exactly the modulus, so nothing is left.
  EXPECT_EQ(to_cell(2, 64), 0u);
  // The last power of three below 2^64; the next one wraps.
  EXPECT_EQ(to_cell(3, 40), 12157665459056928801ull);
  EXPECT_EQ(to_cell(3, 41), 18026252303461234787ull);  // 3^41 - 2^64
}

// ---- literal runs ------------------------------------------------------------------------------

TEST(EqualSpace, RunsAppendToTheLiteral) {
  struct Case {
    const char* form;
    // Positions count from 1, so 1 is the first character of the form.
    std::int32_t start;
    const char* before;
    // Where scanning must stop: the first character that is not part of the literal run.
    std::int32_t position;
    std::string literal;
  };
  // In " =x3=y" the run is a blank, three x and a y, six characters of form, so the position ends
  // at 7. A count has at most two digits: " 123" yields 12 blanks and stops on the 3. A 0 is not
  // taken as a count, so " 0D" yields one blank and stops on the 0. Where no run starts, as at D
  // or in the empty form, position and literal stay as they were.
  for (const Case& c : std::vector<Case>{
           {" =x3=y", 1, "ab", 7, "ab xxxy"},
           {"=a24D", 1, "", 5, std::string(24, 'a')},
           {" 0D", 1, "", 2, " "},
           {" 123", 1, "", 4, std::string(12, ' ')},
           {"D", 1, "", 1, ""},
           {"C =.", 2, "", 5, " ."},
           {"", 1, "q", 1, "q"},
       }) {
    SCOPED_TRACE(c.form);
    String f = owned(c.form);
    String lit = owned(c.before);
    // A copy, because equal_space moves the position forward through a reference and the case is
    // const.
    std::int32_t pos = c.start;
    equal_space(f, pos, lit);
    EXPECT_EQ(pos, c.position);
    EXPECT_EQ(text(lit), c.literal);
  }
}

// ---- string forms ------------------------------------------------------------------------------

std::string str(const std::string& s, const std::string& form) {
  // Both operands are held in locals until the result has been copied out.
  String v = owned(s), f = owned(form);
  String r = String::adopt(form_string(v, f));
  return text(r);
}

TEST(FormString, PicturesOnHelloWorld) {
  struct Case {
    const char* picture;
    const char* expected;
  };
  // Each of C, L and U takes one character of the string, and X skips one. A # repeats the picture
  // character before it until the string runs out, so C#C adds nothing more. A count adds further
  // copies of the picture character itself, not of the text: in CX2L the C gives "H", X2 skips the
  // e and adds one "X", and L gives "l". A count of 0 removes the last character, so CCC0 gives
  // "He".
  for (const Case& c : std::vector<Case>{{"L#", "hello world"},
                                         {"U#", "HELLO WORLD"},
                                         {"ULL", "Hel"},
                                         {"CX2L", "HXl"},
                                         {"UC#", "HeLLo World"},
                                         {"CC=#", "He#"},
                                         {"L;L", "h;e"},
                                         {"X#", ""},
                                         {"", "HeLLo World"},
                                         {"CCCCCCCCCCCCCCCC", "HeLLo World"},
                                         {"X5U", "XXXXE"},
                                         {"xxxxxu#", " WORLD"},
                                         {"C#C", "HeLLo World"},
                                         {"C#3", "HeLLo World##"},
                                         {"=", ""},
                                         {"CCC0", "He"}}) {
    EXPECT_EQ(str("HeLLo World", c.picture), c.expected) << c.picture;
  }
}

TEST(FormString, RepeatCountsAndOtherPictures) {
  struct Case {
    const char* s;
    const char* form;
    // A std::string and not a pointer, because the long results are built at run time.
    std::string expected;
  };
  // A form that starts with a digit or # repeats the whole string: #10 is hexadecimal, so 16
  // copies, and 1_0 is 10. Otherwise a count follows its picture character and is kept modulo 256:
  // C300 acts as 44, which is "a" plus 43 C, and C256 acts as 0 and removes the "a". Characters
  // with no special meaning are copied even when the string is empty, as R is.
  for (const Case& c : std::vector<Case>{
           {"abcdefgh", "L5", "aLLLL"},
           {"abcdefgh", "L=-3L", "a---b"},
           {"ab", "3", "ababab"},
           {"a", "#10", std::string(16, 'a')},
           {"ab", "1_0", "abababababababababab"},
           {"a", "255", std::string(255, 'a')},
           {"a", "#FF", std::string(255, 'a')},
           {"ab", "0", ""},
           {"ab", "#FFFFFFFFFFFFFFFF", ""},
           {"", "5", ""},
           {"", "R", "R"},
           {"", "L", ""},
           {"", "U#", ""},
           {"ab", "C300", "a" + std::string(43, 'C')},
           {"ab", "C256", ""},
       }) {
    EXPECT_EQ(str(c.s, c.form), c.expected) << c.s << " / " << c.form;
  }
}

// Checks the stored representation and not just the text, since code that compares words depends
// on equal short strings having equal words.
TEST(FormString, ResultsAreCanonical) {
  String a = owned("a");
  String f3 = owned("3"), f4 = owned("4"), f255 = owned("255"), f128 = owned("128");
  // Three characters still fit in the word itself, so the result must equal the immediate string.
  EXPECT_EQ(form_string(a, f3).w, korva::imm("aaa").w);
  String four = String::adopt(form_string(a, f4));
  // An assertion that stops the test, because the next line reads through the pointer.
  ASSERT_TRUE(four.get().is_pointer());
  // The low byte holds the length 4 and the next three bytes hold the first three characters.
  EXPECT_EQ(korva::load32(four.get().hunk()), 4u + 256u * 'a' + 65536u * 'a' + 16777216u * 'a');
  String s255 = String::adopt(form_string(a, f255));
  // 255 is the largest length that fits in the single length byte.
  EXPECT_EQ(korva::load8(s255.get().hunk()), 255);
  String ab = owned("ab");
  String s256 = String::adopt(form_string(ab, f128));
  // Two characters times 128 make 256, too long for one byte: the low byte is 0 and the length
  // moves to the three bytes above it.
  EXPECT_EQ(korva::load32(s256.get().hunk()), 256u << 8);
  // The empty form is a fresh copy.
  String hello = owned("hello");
  String copy = String::adopt(form_string(hello, Str()));
  // Different words mean different storage. This needs a string too long for the word itself,
  // since two short strings with the same text would have the same word.
  EXPECT_NE(copy.get().w, hello.get().w);
  EXPECT_EQ(text(copy), "hello");
}

TEST(FormString, Faults) {
  struct Case {
    const char* form;
    // The full expected output. It is not always built by fault_report, because a fault in the
    // integer conversion prints another layout.
    std::string report;
    int status;
  };
  // Closing line of a fault raised while the count is converted to an integer, so it names that
  // conversion and not the string formatter.
  const std::string integer_closing =
      "( Korva$Integer.Korva..Cell @ 74)  Terminating after a fatal exception occured." + kEol;
  // The count is limited, not the length of the result: 256 and #100 are the same number and both
  // are one over the limit. The case 1_ ends inside the integer conversion and so has status -4
  // where the others have -1.
  for (const Case& c : std::vector<Case>{
           {"256",
            fault_report("256", "A string can only be repeated up to 255 times.",
                         "Korva_Run$Form.String", 39),
            -1},
           {"#100",
            fault_report("#100", "A string can only be repeated up to 255 times.",
                         "Korva_Run$Form.String", 39),
            -1},
           {"12x",
            fault_report("12x", "A string repeat count is not a valid integer.",
                         "Korva_Run$Form.String", 35),
            -1},
           {"#",
            fault_report("#", "A string repeat count is not a valid integer.",
                         "Korva_Run$Form.String", 35),
            -1},
           {"C#C#", fault_report("C#C#", "Only 1 # allowed in form.", "Korva_Run$Form.String", 87),
            -1},
           {"1_",
            kEol + "1_) ERROR: Trailing underscore on an integer constant." + kEol +
                integer_closing,
            -4},
       }) {
    SCOPED_TRACE(c.form);
    korva::test::Outcome o = run_captured([&] { str("ab", c.form); });
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.report);
  }
}

// X skips a character and writes nothing, so the count 0 has no last character to remove and the
// index falls below 0. With C0 there would be one to remove.
TEST(FormString, CountZeroOnAnEmptyResultIsRuntimeCode12) {
  korva::test::Outcome o = run_captured([] { str("ab", "X0"); });
  EXPECT_EQ(o.status, 12);
  // This report has neither the form's text nor a line number, so fault_report does not fit it.
  EXPECT_EQ(o.out, kEol + "FAULT:  Function index under 0." + kEol +
                       "( Korva_Run$Form.String)  Terminating after a fatal exception occured." +
                       kEol);
}

// ---- operands -----------------------------------------------------------------------------------

TEST(Forms, OperandsAndFormsUnchanged) {
  String form = owned("SD,DDD,DDD");
  String value = owned("HeLLo World");
  String picture = owned("L#");
  // The bytes are copied before the calls; a pointer into the hunk would later be compared with
  // itself.
  const std::string form_bytes(reinterpret_cast<const char*>(korva::bytes(form.get().hunk())), 12);
  // Twelve bytes cover the length byte and all eleven characters of the value.
  const std::string value_bytes(reinterpret_cast<const char*>(korva::bytes(value.get().hunk())),
                                12);
  String a = String::adopt(form_word(1234567, form));
  String b = String::adopt(form_string(value, picture));
  EXPECT_EQ(text(a), "+1,234,567");
  EXPECT_EQ(text(b), "hello world");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(korva::bytes(form.get().hunk())), 12),
            form_bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(korva::bytes(value.get().hunk())), 12),
            value_bytes);
  // The picture is short enough to sit in the word, so there is no hunk to compare and its text is
  // checked instead.
  EXPECT_EQ(text(picture), "L#");
}

}  // namespace
}  // namespace korva_run
