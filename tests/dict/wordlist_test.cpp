// digitword-dict's conversion: one table of lines and what each becomes (or why it is dropped),
// the line splitting, and the sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/dict/wordlist.h"

namespace {

using dict::Drop;

struct Case {
  const char* name;
  std::string in;
  std::string out;  // the dictionary line, empty when dropped
  Drop drop;
};

// \xNN below are ISO-8859-1 bytes where the line is not UTF-8, and UTF-8 sequences otherwise.
const Case kCases[] = {
    {"PlainWord", "Fee", "Fee", Drop::kNone},
    {"HyphenAndQuoteKept", "Bo\"o-te", "Bo\"o-te", Drop::kNone},
    {"Utf8Umlauts", "M\xC3\xBCller \xC3\x84rger \xC3\xB6", "", Drop::kBlank},
    {"Utf8UmlautWord", "\xC3\x84pfel\xC3\xB6\xC3\xBC", "A\"pfelo\"u\"", Drop::kNone},
    {"Utf8CapitalUmlauts", "X\xC3\x96\xC3\x9C", "XO\"U\"", Drop::kNone},
    {"Utf8SharpS", "Stra\xC3\x9F" "e", "Strasse", Drop::kNone},
    {"Utf8CapitalSharpS", "GRO\xE1\xBA\x9E", "GROSS", Drop::kNone},
    {"Latin1Umlauts", "M\xFCller\xE4\xF6", "Mu\"llera\"o\"", Drop::kNone},
    {"Latin1CapitalUmlautFirst", "\xC4rger", "A\"rger", Drop::kNone},
    {"Latin1SharpS", "Fu\xDF", "Fuss", Drop::kNone},
    {"Utf8Accents", "caf\xC3\xA9 ", "cafe", Drop::kNone},
    {"Utf8ManyAccents", "\xC3\x80\xC3\xA7\xC3\xB1\xC3\xB8\xC5\x81\xC5\xA1\xC5\xBE\xC4\x9F", "AcnoLszg",
     Drop::kNone},
    {"Latin1Accents", "na\xEFve\xE9", "naivee", Drop::kNone},
    {"CombiningDiaeresisMakesUmlaut", "Mu\xCC\x88ller", "Mu\"ller", Drop::kNone},
    {"CombiningAccentRemoved", "cafe\xCC\x81", "cafe", Drop::kNone},
    {"UnicodeHyphen", "Ost\xE2\x80\x90West", "Ost-West", Drop::kNone},
    {"BlanksAroundRemoved", " \tFee\t ", "Fee", Drop::kNone},
    {"Empty", "", "", Drop::kEmpty},
    {"OnlyBlanks", "  \t", "", Drop::kEmpty},
    {"BeginsWithHyphen", "-ismus", "", Drop::kNotLetter},
    {"BeginsWithQuote", "\"Fee", "", Drop::kNotLetter},
    {"Digit", "3D", "", Drop::kDigit},
    {"DigitInside", "B2B", "", Drop::kDigit},
    {"BlankInside", "New York", "", Drop::kBlank},
    {"ControlCharacter", "a\x01" "b", "", Drop::kBlank},
    {"Latin1Control", "a\x85" "b", "", Drop::kBlank},
    {"Apostrophe", "it's", "", Drop::kSymbol},
    {"Point", "z.B", "", Drop::kSymbol},
    {"TypographicApostrophe", "it\xE2\x80\x99s", "", Drop::kSymbol},
    {"Latin1Symbol", "a\xD7" "b", "", Drop::kSymbol},
    {"Ligature", "\xC3\x86sop", "", Drop::kNoAscii},
    {"Latin1Ligature", "\xE6sop", "", Drop::kNoAscii},
    {"Greek", "\xCE\xB1\xCE\xB2", "", Drop::kNoAscii},
    {"Cyrillic", "Moskva\xD0\xB0", "", Drop::kNoAscii},
    {"CombiningMarkFirst", "\xCC\x81" "a", "", Drop::kNoAscii},
    {"FirstFailureFromTheLeft", "a'3", "", Drop::kSymbol},
    // A broken UTF-8 sequence makes the whole line ISO-8859-1: C3 is Ã (A), the lone A9 a symbol.
    {"OverlongUtf8IsLatin1", "a\xC0\xAF", "", Drop::kSymbol},
    {"TruncatedUtf8IsLatin1", "M\xC3", "MA", Drop::kNone},
};

class Conversion : public testing::TestWithParam<Case> {};

TEST_P(Conversion, LineBecomesWordOrReason) {
  const Case& c = GetParam();
  dict::Converted r = dict::convert(c.in);
  EXPECT_EQ(r.word, c.out);
  EXPECT_EQ(r.drop, c.drop) << dict::drop_reason(r.drop);
  if (c.drop == Drop::kNone) {
    EXPECT_EQ(r.changed, c.out != c.in);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Conversion, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// Every written word passes digitword's dictionary rules: an ASCII letter first, then only
// letters, '-' and '"'. Checked over every one- and two-byte line.
TEST(Conversion, WrittenWordsObeyTheDictionaryRules) {
  auto valid = [](const std::string& w) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (w.empty() || !letter(w[0])) return false;
    for (char c : w) {
      if (!letter(c) && c != '-' && c != '"') return false;
    }
    return true;
  };
  std::size_t written = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = -1; b < 256; ++b) {
      std::string line(1, static_cast<char>(a));
      if (b >= 0) line.push_back(static_cast<char>(b));
      dict::Converted r = dict::convert(line);
      if (r.drop != Drop::kNone) {
        EXPECT_TRUE(r.word.empty());
        continue;
      }
      ++written;
      EXPECT_TRUE(valid(r.word)) << "line bytes " << a << " " << b << " gave " << r.word;
    }
  }
  EXPECT_GT(written, 52u * 55u);  // at least every ASCII letter alone and before a letter, - or "
}

TEST(Conversion, TooLongForALine) {
  std::string ss(dict::kMaxWordBytes / 2 + 2, '\xDF');  // each ß becomes two bytes
  ss[0] = 'a';
  EXPECT_EQ(dict::convert(ss).drop, Drop::kTooLong);
  EXPECT_EQ(dict::convert(std::string(dict::kMaxWordBytes, 'a')).drop, Drop::kNone);
}

TEST(Lines, LineEndsAsDigitwordReadsThem) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(dict::split_lines(""), V{});
  EXPECT_EQ(dict::split_lines("a"), V{"a"});
  EXPECT_EQ(dict::split_lines("a\n"), V{"a"});
  EXPECT_EQ(dict::split_lines("a\r\nb\n\rc\rd\ne"), (V{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(dict::split_lines("a\n\nb\r\r"), (V{"a", "", "b", ""}));
  EXPECT_EQ(dict::split_lines("\n"), V{""});
  EXPECT_EQ(dict::split_lines("\xEF\xBB\xBF" "Fee\n"), V{"Fee"});
}

TEST(Sample, KeepsExactlyTheWantedCountInOrderAndRepeatsPerSeed) {
  const std::vector<bool> a = dict::sample(1000, 100, 7);
  EXPECT_EQ(std::count(a.begin(), a.end(), true), 100);
  EXPECT_EQ(dict::sample(1000, 100, 7), a);
  EXPECT_NE(dict::sample(1000, 100, 8), a);
  EXPECT_EQ(dict::sample(5, 9, 1), std::vector<bool>(5, true));
  EXPECT_EQ(dict::sample(5, 5, 1), std::vector<bool>(5, true));
  EXPECT_EQ(dict::sample(0, 5, 1), std::vector<bool>{});
  // Pinned: the generator and the selection are fixed, so seed 1 picks these on every machine.
  EXPECT_EQ(dict::sample(10, 3, 1),
            (std::vector<bool>{false, false, false, true, false, false, true, true, false, false}));
}

// Over many seeds every position is chosen about equally often (an even sample, not the front).
TEST(Sample, EveryPositionEquallyLikely) {
  constexpr std::size_t kTotal = 20, kWant = 5, kSeeds = 20000;
  std::vector<std::size_t> hits(kTotal, 0);
  for (std::uint64_t s = 0; s < kSeeds; ++s) {
    const std::vector<bool> k = dict::sample(kTotal, kWant, s);
    for (std::size_t i = 0; i < kTotal; ++i) hits[i] += k[i];
  }
  const double expected = double(kSeeds) * kWant / kTotal;  // 5000
  for (std::size_t i = 0; i < kTotal; ++i) {
    EXPECT_NEAR(double(hits[i]), expected, expected * 0.06) << "position " << i;
  }
}

}  // namespace
