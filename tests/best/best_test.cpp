// digitword-best's filters in process: which lines are number lines and how they rank, the best
// lines of each run (ties, lines in between, line ends, long lines, any cut of the input), and
// the phone number normaliser.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/best/best_lines.h"
#include "tools/best/line_writer.h"
#include "tools/best/phone_filter.h"
#include "tools/best/phone_number.h"
#include "tools/common/line_splitter.h"

namespace {

// The filter's output for `input`, read in pieces of `chunk` bytes (all at once by default)
// through a splitter of `buffer` bytes; `finishes` lists the offsets at which one input ends
// and the next begins.
std::string best_of(const std::string& input, std::uint64_t keep, std::size_t chunk = 0,
                    std::size_t buffer = tools::LineSplitter::kBufferBytes,
                    const std::vector<std::size_t>& finishes = {}) {
  tools::StringSink sink;
  best::Writer out(sink);
  best::BestFilter filter(out, keep);
  tools::LineSplitter splitter(filter, buffer);
  std::size_t at = 0;
  std::vector<std::size_t> ends = finishes;
  ends.push_back(input.size());
  for (std::size_t end : ends) {
    while (at < end) {
      const std::size_t n = chunk == 0 ? end - at : std::min(chunk, end - at);
      splitter.feed(std::string_view(input).substr(at, n));
      at += n;
    }
    splitter.finish();
  }
  filter.finish();
  EXPECT_TRUE(out.flush());
  return sink.text;
}

struct RankCase {
  const char* line;
  bool number;
  std::uint32_t digits, elements;
  const char* phone;
};

const RankCase kRanks[] = {
    {"5-138: an so", true, 0, 2, "5-138"},
    {"75138: 7 an so", true, 1, 3, "75138"},
    {"7: 7", true, 1, 1, "7"},
    {"4003: Fee 3", true, 1, 2, "4003"},
    {"0/1-2: Mu\"ller-Lu\"denscheid 5 a", true, 1, 3, "0/1-2"},
    {"12345678901234567890123456789012345678901234567890: a", true, 0, 1,
     "12345678901234567890123456789012345678901234567890"},
    // Fifty-one characters are no phone line.
    {"123456789012345678901234567890123456789012345678901: a", false, 0, 0, ""},
    {"ERROR:  Phone number is too long. line = 3", false, 0, 0, ""},
    {"FAULT:  Integer overflow.", false, 0, 0, ""},
    {"/-: a", false, 0, 0, ""},    // no digit before ": "
    {": a", false, 0, 0, ""},      // nothing before it
    {"5:a", false, 0, 0, ""},      // no space after the colon
    {"5: ", false, 0, 0, ""},      // no element
    {"5: a  b", false, 0, 0, ""},  // two spaces
    {"5: a ", false, 0, 0, ""},    // a space at the end
    {"5:  a", false, 0, 0, ""},    // a space at the start
    {"5: 12", false, 0, 0, ""},    // two digits in a row are no element
    {"5: a1", false, 0, 0, ""},    // a digit inside a word
    {"5: -a", false, 0, 0, ""},    // a word begins with a letter
    {"5: a\tb", false, 0, 0, ""},  // a tab
    {"5: a\r", false, 0, 0, ""},   // a CR that is no line end
    {"5 5: a", false, 0, 0, ""},   // a space in the phone line
};

TEST(BestRank, NumberLinesAndTheirRank) {
  for (const RankCase& c : kRanks) {
    std::string_view phone;
    std::uint32_t digits = 99, elements = 99;
    const bool number = best::BestFilter::rank(c.line, phone, digits, elements);
    EXPECT_EQ(number, c.number) << c.line;
    if (!number || !c.number) continue;
    EXPECT_EQ(digits, c.digits) << c.line;
    EXPECT_EQ(elements, c.elements) << c.line;
    EXPECT_EQ(phone, c.phone) << c.line;
  }
}

// What digitword prints for 5-138 (twice in a row in the phone file), 4003, 7 and 75138 with the
// words an a n so s o Ode d e Fee.
const std::string kOutput =
    "5-138: a n s o\r\n5-138: a n d o\r\n5-138: a n so\r\n5-138: an s o\r\n5-138: an d o\r\n"
    "5-138: an so\r\n"
    "5-138: a n s o\r\n5-138: a n d o\r\n5-138: a n so\r\n5-138: an s o\r\n5-138: an d o\r\n"
    "5-138: an so\r\n"
    "4003: Fee s\r\n4003: Fee d\r\n"
    "7: 7\r\n"
    "75138: 7 a n s o\r\n75138: 7 a n d o\r\n75138: 7 a n so\r\n75138: 7 an s o\r\n"
    "75138: 7 an d o\r\n75138: 7 an so\r\n";

TEST(BestFilter, KeepsTheBestOfEachRunBestFirstTiesInOrder) {
  // A number on two lines in a row of the phone file is one run of twelve lines.
  EXPECT_EQ(best_of(kOutput, 1), "5-138: an so\r\n4003: Fee s\r\n7: 7\r\n75138: 7 an so\r\n");
  EXPECT_EQ(best_of(kOutput, 3),
            "5-138: an so\r\n5-138: an so\r\n5-138: a n so\r\n"
            "4003: Fee s\r\n4003: Fee d\r\n"
            "7: 7\r\n"
            "75138: 7 an so\r\n75138: 7 a n so\r\n75138: 7 an s o\r\n");
  EXPECT_EQ(best_of(kOutput, 0), "");
  // Numbers of one length are runs of their own too.
  EXPECT_EQ(best_of("12: a b\n12: c\n34: d\n34: e f\n1-2: g\n", 1), "12: c\n34: d\n1-2: g\n");
}

TEST(BestFilter, MoreThanTheRunHoldsIsTheRunRanked) {
  const std::string in = "9: a b c\n9: 9 a\n9: a b\n9: d e f\n9: x\n9: 9 b\n";
  EXPECT_EQ(best_of(in, 100), "9: x\n9: a b\n9: a b c\n9: d e f\n9: 9 a\n9: 9 b\n");
  // Later lines that tie with the worst kept one do not replace it.
  EXPECT_EQ(best_of(in, 2), "9: x\n9: a b\n");
  EXPECT_EQ(best_of(in, 4), "9: x\n9: a b\n9: a b c\n9: d e f\n");
}

// Other lines stand where they stood and end the run before them, so a number on both sides
// of one is two runs.
TEST(BestFilter, OtherLinesPassThroughWhereTheyStand) {
  const std::string in =
      "header\n1: a b\n1: c\nERROR:  Reserved message 2.\r\n1: d e\n1: f g h\n1: i\n"
      "\n2: 2\n   \n2: 2 a\n";
  EXPECT_EQ(best_of(in, 1),
            "header\n1: c\nERROR:  Reserved message 2.\r\n1: i\n\n2: 2\n   \n2: 2 a\n");
}

// Every line keeps its own line end: LF, CR LF, and none for the last line. A line without one
// that is written before another gets the line end the input used before it.
TEST(BestFilter, LineEndsKeptAsRead) {
  EXPECT_EQ(best_of("3: a b\r\n3: c\n3: d e f\r\n", 3), "3: c\n3: a b\r\n3: d e f\r\n");
  EXPECT_EQ(best_of("3: a b\r\n3: c", 2), "3: c\r\n3: a b\r\n");
  EXPECT_EQ(best_of("3: a b\n3: c", 2), "3: c\n3: a b\n");
  EXPECT_EQ(best_of("3: a b\r\n3: c d e", 2), "3: a b\r\n3: c d e");
  EXPECT_EQ(best_of("3: c", 1), "3: c");
  EXPECT_EQ(best_of("3: c\r\n3: a b", 1), "3: c\r\n");
  EXPECT_EQ(best_of("x\r\ny", 1), "x\r\ny");
  EXPECT_EQ(best_of("", 1), "");
}

// A file's last line is not joined with the next file's first one: a number runs on across
// files, and a line without a line end is ended before the next one.
TEST(BestFilter, InputsFollowOneAnother) {
  const std::size_t buffer = tools::LineSplitter::kBufferBytes;
  EXPECT_EQ(best_of("3: a b\r\n3: c d3: e\n", 3, 0, buffer, {14}), "3: e\n3: a b\r\n3: c d");
  EXPECT_EQ(best_of("3: a b\r\n3: cx: y\n", 3, 0, buffer, {12}), "3: c\r\n3: a b\r\nx: y\n");
  EXPECT_EQ(best_of("note5: a\n", 1, 0, buffer, {4}), "note\r\n5: a\n");
  // The line end read before it, not one read after it.
  EXPECT_EQ(best_of("x\n5: a5: b c\r\n", 2, 0, buffer, {6}), "x\n5: a\n5: b c\r\n");
}

// The same bytes cut anywhere give the same output, also through a buffer smaller than a line:
// a number line longer than the buffer is held and ranked, another line is written in pieces.
TEST(BestFilter, AnyCutOfTheInputGivesTheSameOutput) {
  const std::string word(300, 'w');
  const std::string other(300, '#');
  const std::string in = kOutput + "75138: 7 " + word + "\r\n" + other + "\r\n" + "75138: " + word +
                         "\r\n75138: 7 a b c\r\n75138: 7 " + word;
  const std::string expected =
      "5-138: an so\r\n5-138: an so\r\n4003: Fee s\r\n4003: Fee d\r\n7: 7\r\n75138: 7 " + word +
      "\r\n75138: 7 an so\r\n" + other + "\r\n75138: " + word + "\r\n75138: 7 " + word;
  EXPECT_EQ(best_of(in, 2), expected);
  for (std::size_t buffer : {std::size_t{65}, std::size_t{100}, std::size_t{301}}) {
    for (std::size_t chunk = 1; chunk <= 67; ++chunk) {
      ASSERT_EQ(best_of(in, 2, chunk, buffer), expected) << buffer << " " << chunk;
    }
  }
}

// A number line too long to hold is written as it is, and ends the run before it.
TEST(BestFilter, NumberLineTooLongToHoldPassesThrough) {
  const std::string huge = "5: " + std::string(best::BestFilter::kMaxHeldLine, 'a');
  const std::string in = "5: x\n5: a b\n" + huge + "\n5: c d e\n";
  const std::string out = best_of(in, 1, 1 << 16, 4096);
  EXPECT_TRUE(out == "5: x\n" + huge + "\n5: c d e\n") << out.size();
}

// ---- phone numbers

struct PhoneCase {
  const char* in;
  best::Phone::Result result;
  const char* out;  // the number, or what is wrong
};

using R = best::Phone::Result;
const PhoneCase kPhones[] = {
    {"(212) 555-0123", R::kNumber, "212-555-0123"},
    {"+49 30 1234567", R::kNumber, "49-30-1234567"},
    {"030 123 45 67", R::kNumber, "030-123-45-67"},
    {"030/1234567", R::kNumber, "030/1234567"},
    {"089/4711-0815", R::kNumber, "089/4711-0815"},
    {"+1 (800) 356-9377", R::kNumber, "1-800-356-9377"},
    {"(+49) (0)30 / 12 34 567", R::kNumber, "49-30/12-34-567"},
    // A "(0)" right after the country code is the trunk prefix, not dialled after it.
    {"+49 (0)30 1234-567", R::kNumber, "49-30-1234-567"},
    {"+49(0)30 1234567", R::kNumber, "49-30-1234567"},
    {"+49 (0)", R::kNumber, "49"},
    {"+44 20 (0)7946", R::kNumber, "44-20-0-7946"},
    {"030 (0) 1234", R::kNumber, "030-0-1234"},
    {"+49 (00)30", R::kNumber, "49-00-30"},
    {"212.555.0123", R::kNumber, "212-555-0123"},
    {"  \t0171 2345678\t ", R::kNumber, "0171-2345678"},
    {"-- 7 --", R::kNumber, "7"},
    {"030\xC2\xA0"
     "123\xE2\x80\xAF"
     "45\xE2\x80\x93"
     "67\xE2\x88\x92"
     "8",
     R::kNumber, "030-123-45-67-8"},
    // Fifty characters with the separators keep them; one more, and they go.
    {"123456 123456 123456 123456 123456 123456 12345678", R::kNumber,
     "123456-123456-123456-123456-123456-123456-12345678"},
    {"12345 123456 123456 123456 123456 123456 123456 123", R::kNumber,
     "12345123456123456123456123456123456123456123"},
    // Over 50 characters with the separators, 50 digits without them.
    {"12345 12345 12345 12345 12345 12345 12345 12345 12345 12345", R::kNumber,
     "12345123451234512345123451234512345123451234512345"},
    {"", R::kBlank, ""},
    {" \t\xC2\xA0 ", R::kBlank, ""},
    {"()", R::kBad, "no digit"},
    {"+", R::kBad, "no digit"},
    {"123456789012345678901234567890123456789012345678901", R::kBad, "more than 50 digits"},
    {"call 030 1234", R::kBad, "'c' cannot be part of a phone number"},
    {"030 1234 ext. 5", R::kBad, "'e' cannot be part of a phone number"},
    {"030,1234", R::kBad, "',' cannot be part of a phone number"},
    {"030\x01", R::kBad, "the byte 0x01 cannot be part of a phone number"},
    {"030 1234\r040 5678", R::kBad, "a CR inside the line (only LF and CR LF end a line here)"},
    {"\xC3\xA9", R::kBad, "the byte 0xc3 cannot be part of a phone number"},
    {"49+30", R::kBad, "'+' stands only before the first digit"},
    {"++49", R::kBad, "a second '+' (one '+' stands before the country code)"},
};

TEST(BestPhones, Normalise) {
  for (const PhoneCase& c : kPhones) {
    const best::Phone p = best::normalise_phone(c.in);
    EXPECT_EQ(p.result, c.result) << c.in;
    EXPECT_EQ(c.result == R::kBad ? p.why : p.number, c.out) << c.in;
    if (c.result == R::kNumber) {
      EXPECT_LE(p.number.size(), 50u) << c.in;
    }
  }
}

std::vector<std::pair<std::uint64_t, std::string>> g_reports;
void collect(void*, std::uint64_t line, const std::string& why) {
  g_reports.emplace_back(line, why);
}

// Lines are counted per input; line ends stay as read; a byte order mark at the start goes;
// a line too long for the buffer is one bad line.
TEST(BestPhones, FilterCountsAndReports) {
  g_reports.clear();
  tools::StringSink sink;
  best::Writer out(sink);
  best::PhoneFilter phones(out, &collect, nullptr);
  tools::LineSplitter splitter(phones, 100);
  splitter.feed(
      "\xEF\xBB\xBF"
      "030 1234\r\n\nx\n0301234\n" +
      std::string(150, '1') + "\n7");
  splitter.finish();
  phones.next_input();
  splitter.feed(
      "\xEF\xBB\xBF"
      "9\n(5)");
  splitter.finish();
  // A file of nothing but a byte order mark has no line; one with a line end after it has one.
  for (const char* bom_only : {"\xEF\xBB\xBF", "\xEF\xBB\xBF\n"}) {
    phones.next_input();
    splitter.feed(bom_only);
    splitter.finish();
  }
  ASSERT_TRUE(out.flush());
  EXPECT_EQ(sink.text, "030-1234\r\n0301234\n7\n9\n5");
  const std::vector<std::pair<std::uint64_t, std::string>> reports = {
      {3, "'x' cannot be part of a phone number"}, {5, "a line too long to be a phone number"}};
  EXPECT_EQ(g_reports, reports);
  EXPECT_EQ(phones.read, 9u);
  EXPECT_EQ(phones.written, 5u);
  EXPECT_EQ(phones.changed, 3u);
  EXPECT_EQ(phones.blank, 2u);
  EXPECT_EQ(phones.bad, 2u);
}

}  // namespace
