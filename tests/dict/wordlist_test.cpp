// digitword-dict's conversion: one table of lines and what each becomes (or why it is dropped),
// the line splitting, the sample, and the default choice of words by digit key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/dict/choice.h"
#include "tools/dict/convert.h"
#include "tools/dict/reservoir.h"
#include "tools/dict/word_lines.h"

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
    {"Utf8SharpS",
     "Stra\xC3\x9F"
     "e",
     "Strasse", Drop::kNone},
    {"Utf8CapitalSharpS", "GRO\xE1\xBA\x9E", "GROSS", Drop::kNone},
    {"Latin1Umlauts", "M\xFCller\xE4\xF6", "Mu\"llera\"o\"", Drop::kNone},
    {"Latin1CapitalUmlautFirst", "\xC4rger", "A\"rger", Drop::kNone},
    {"Latin1SharpS", "Fu\xDF", "Fuss", Drop::kNone},
    {"Utf8Accents", "caf\xC3\xA9 ", "cafe", Drop::kNone},
    {"Utf8ManyAccents", "\xC3\x80\xC3\xA7\xC3\xB1\xC3\xB8\xC5\x81\xC5\xA1\xC5\xBE\xC4\x9F",
     "AcnoLszg", Drop::kNone},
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
    {"ControlCharacter",
     "a\x01"
     "b",
     "", Drop::kBlank},
    {"Latin1Control",
     "a\x85"
     "b",
     "", Drop::kBlank},
    {"Apostrophe", "it's", "", Drop::kSymbol},
    {"Point", "z.B", "", Drop::kSymbol},
    {"TypographicApostrophe", "it\xE2\x80\x99s", "", Drop::kSymbol},
    {"Latin1Symbol",
     "a\xD7"
     "b",
     "", Drop::kSymbol},
    {"Ligature", "\xC3\x86sop", "", Drop::kNoAscii},
    {"Latin1Ligature", "\xE6sop", "", Drop::kNoAscii},
    {"Greek", "\xCE\xB1\xCE\xB2", "", Drop::kNoAscii},
    {"Cyrillic", "Moskva\xD0\xB0", "", Drop::kNoAscii},
    {"CombiningMarkFirst",
     "\xCC\x81"
     "a",
     "", Drop::kNoAscii},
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
  EXPECT_EQ(r.drop, c.drop) << static_cast<int>(r.drop);
  if (c.drop == Drop::kNone) {
    EXPECT_EQ(r.changed, c.out != c.in);
  }
  // Converting into a result that held another line gives the same.
  dict::Converted reused{"Mu\"ller-Lu\"denscheid", Drop::kDigit, true};
  dict::convert(c.in, reused);
  EXPECT_EQ(reused.word, r.word);
  EXPECT_EQ(reused.drop, r.drop);
  EXPECT_EQ(reused.changed, r.changed);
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

// A line that is a word as it stands is taken whole, with its letters and capitals counted;
// one byte that no word holds, at any place of a line of any length, makes it no such line.
TEST(Conversion, WordLinesOfEveryLengthAndTheirCounts) {
  const char bytes[] = {'-', '"',    'A',    'Z', 'a',  'z',    '@',    '[',    '`',
                        '{', '\x02', '\x0D', ' ', '\'', '\x7F', '\x80', '\xC3', '\xFF'};
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char b : bytes) {
        std::string line;
        for (std::size_t i = 0; i < length; ++i) line.push_back(i % 3 == 1 ? 'Q' : 'm');
        line[at] = b;
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        const bool word = letter(line[0]) && std::all_of(line.begin(), line.end(), [&](char c) {
                            return letter(c) || c == '-' || c == '"';
                          });
        const dict::Converted r = dict::convert(line);
        if (!word) {
          EXPECT_TRUE(r.drop != Drop::kNone || r.changed) << line;
          continue;
        }
        EXPECT_EQ(r.drop, Drop::kNone) << line;
        EXPECT_EQ(r.word, line);
        EXPECT_FALSE(r.changed);
        EXPECT_EQ(r.letters, dict::letter_count(line)) << line;
        EXPECT_EQ(r.capitals, dict::capital_count(line)) << line;
        EXPECT_EQ(r.first_capital, line[0] <= 'Z') << line;
      }
    }
  }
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
  // Long lines, and bytes that are CR and LF with bit 0x80 set (no line end).
  EXPECT_EQ(dict::split_lines("abcdefghijk\rlmnopqrstuvwx\n\x8A\x8D\x0B\x0C"
                              "0123456789ABCDEF\r\nG\n\r"),
            (V{"abcdefghijk", "lmnopqrstuvwx",
               "\x8A\x8D\x0B\x0C"
               "0123456789ABCDEF",
               "G"}));
  // A byte order mark alone is an empty file; with a line end it is one empty line.
  EXPECT_EQ(dict::split_lines("\xEF\xBB\xBF"), V{});
  EXPECT_EQ(dict::split_lines("\xEF\xBB\xBF\n"), V{""});
  EXPECT_EQ(dict::split_lines("\xEF\xBB\xBF"
                              "Fee\n"),
            V{"Fee"});
}

// A stream cut into pieces of any size splits into the same lines as the whole text: line ends
// of two bytes and the byte order mark may be cut in two.
TEST(Lines, PiecesOfAnySizeSplitAsTheWhole) {
  const std::string texts[] = {std::string("\xEF\xBB\xBF") + "Fee\r\nso\n\rda\r\r\nan\n\nOde",
                               "a\r\nb\n\rc\rd\ne\r", "\xEF\xBB\xBF", "\xEF\xBB\xBF\n", "x"};
  for (const std::string& text : texts) {
    std::vector<std::string> whole;
    for (std::string_view l : dict::split_lines(text)) whole.emplace_back(l);
    for (std::size_t size = 1; size <= text.size(); ++size) {
      std::vector<std::string> got;
      dict::LineSplitter splitter([&](std::string_view line, bool too_long) {
        EXPECT_FALSE(too_long);
        got.emplace_back(line);
      });
      for (std::size_t at = 0; at < text.size(); at += size) {
        splitter.feed(std::string_view(text).substr(at, size));
      }
      splitter.finish();
      EXPECT_EQ(got, whole) << "pieces of " << size;
    }
  }
}

// A line longer than the longest one looked at is handed over once as too long, and the lines
// around it as they are.
TEST(Lines, OverlongLineIsReportedNotHeld) {
  std::vector<std::pair<std::string, bool>> got;
  dict::LineSplitter splitter([&](std::string_view line, bool too_long) {
    got.emplace_back(line, too_long);
  });
  splitter.feed("Fee\nab");
  const std::string piece(1 << 20, 'x');
  for (std::size_t n = 0; n <= dict::kMaxLineBytes; n += piece.size()) splitter.feed(piece);
  splitter.feed("cd\r");
  splitter.feed("\nso");
  splitter.finish();
  using G = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(got, (G{{"Fee", false}, {"", true}, {"so", false}}));
}

// The bound is exact, also where the line's end comes in the piece that would pass it: a line
// of kMaxLineBytes is handed over whole, one byte more is too long.
TEST(Lines, OverlongLineBoundIsExact) {
  for (const std::size_t extra : {0, 1}) {
    std::vector<std::pair<std::size_t, bool>> got;
    dict::LineSplitter splitter([&](std::string_view line, bool too_long) {
      got.emplace_back(line.size(), too_long);
    });
    const std::string piece(1 << 20, 'x');
    std::size_t fed = 0;
    for (; fed + piece.size() < dict::kMaxLineBytes; fed += piece.size()) splitter.feed(piece);
    splitter.feed(std::string(dict::kMaxLineBytes - fed + extra, 'x') + "\nso");
    splitter.finish();
    using G = std::vector<std::pair<std::size_t, bool>>;
    EXPECT_EQ(got, (G{{extra ? 0 : dict::kMaxLineBytes, extra == 1}, {2, false}})) << extra;
  }
}

// Positions a reservoir keeps of `total` words, one word per position (its number as text).
std::vector<std::uint64_t> kept_positions(std::size_t total, std::size_t want, std::uint64_t seed,
                                          bool first = false) {
  dict::Reservoir r(want, seed, first);
  for (std::size_t i = 0; i < total; ++i) r.offer(std::to_string(i), i % 3 == 0);
  std::vector<std::uint64_t> positions;
  for (const dict::Reservoir::Kept& k : r.take()) {
    EXPECT_EQ(k.word, std::to_string(k.position));
    EXPECT_EQ(k.changed, k.position % 3 == 0);
    positions.push_back(k.position);
  }
  return positions;
}

TEST(Sample, KeepsExactlyTheWantedCountInOrderAndRepeatsPerSeed) {
  const std::vector<std::uint64_t> a = kept_positions(1000, 100, 7);
  EXPECT_EQ(a.size(), 100u);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  EXPECT_EQ(std::adjacent_find(a.begin(), a.end()), a.end());
  EXPECT_EQ(kept_positions(1000, 100, 7), a);
  EXPECT_NE(kept_positions(1000, 100, 8), a);
  using P = std::vector<std::uint64_t>;
  EXPECT_EQ(kept_positions(5, 9, 1), (P{0, 1, 2, 3, 4}));
  EXPECT_EQ(kept_positions(5, 5, 1), (P{0, 1, 2, 3, 4}));
  EXPECT_EQ(kept_positions(0, 5, 1), P{});
  EXPECT_EQ(kept_positions(10, 3, 1, true), (P{0, 1, 2}));
  // Pinned (worked out apart from this code): splitmix64 from seed 1 and the replacement rule
  // are fixed, so seed 1 picks these on every machine.
  EXPECT_EQ(kept_positions(10, 3, 1), (P{2, 6, 7}));
}

// Over many seeds every position is chosen about equally often (an even sample, not the front
// or the back).
TEST(Sample, EveryPositionEquallyLikely) {
  constexpr std::size_t kTotal = 20, kWant = 5, kSeeds = 20000;
  std::vector<std::size_t> hits(kTotal, 0);
  for (std::uint64_t s = 0; s < kSeeds; ++s) {
    for (std::uint64_t p : kept_positions(kTotal, kWant, s)) ++hits[p];
  }
  const double expected = double(kSeeds) * kWant / kTotal;  // 5000
  for (std::size_t i = 0; i < kTotal; ++i) {
    EXPECT_NEAR(double(hits[i]), expected, expected * 0.06) << "position " << i;
  }
}

TEST(Words, KeyCapitalsAndFoldedForm) {
  EXPECT_EQ(dict::digit_key("Mu\"ller-Tor"), "578802482");
  EXPECT_EQ(dict::letter_count("Mu\"ller-Tor"), 9u);
  EXPECT_EQ(dict::letter_count("a-\"-"), 1u);
  EXPECT_EQ(dict::digit_key("jnqrwxdsyftamcivbkulopghze"), "11122233344556667778889990");
  EXPECT_EQ(dict::capital_count("McDonald-AG"), 4u);
  EXPECT_EQ(dict::fold_case("McDo\"nald-AG"), "mcdo\"nald-ag");
  struct Row {
    const char* word;
    bool all, first, none;
  };
  const Row rows[] = {{"haus", true, true, true},       {"Haus", true, true, false},
                      {"A", true, true, false},         {"EU", true, false, false},
                      {"McDonald", true, false, false}, {"iPod", true, false, false},
                      {"O\"l", true, true, false}};
  for (const Row& r : rows) {
    EXPECT_EQ(dict::capitals_allowed(r.word, dict::Capitals::kAll), r.all) << r.word;
    EXPECT_EQ(dict::capitals_allowed(r.word, dict::Capitals::kFirst), r.first) << r.word;
    EXPECT_EQ(dict::capitals_allowed(r.word, dict::Capitals::kNone), r.none) << r.word;
  }
  dict::Capitals c = dict::Capitals::kAll;
  EXPECT_TRUE(dict::parse_capitals("none", c));
  EXPECT_EQ(c, dict::Capitals::kNone);
  EXPECT_TRUE(dict::parse_capitals("first", c));
  EXPECT_EQ(c, dict::Capitals::kFirst);
  EXPECT_FALSE(dict::parse_capitals("First", c));
  EXPECT_FALSE(dict::parse_capitals("", c));
  EXPECT_EQ(c, dict::Capitals::kFirst);
}

using Offer = dict::Cover::Offer;

// Offers the words in turn and returns what was kept, in input order, joined by spaces.
std::string cover(std::size_t want, std::size_t one_word_keys,
                  const std::vector<std::string>& words, std::vector<Offer>* offers = nullptr) {
  dict::Cover c(want, one_word_keys);
  for (const std::string& w : words) {
    // A word over the bound is refused, as a reader ahead of the choice may take for granted.
    const std::size_t letters = dict::letter_count(w);
    const bool over = letters > one_word_keys && letters > c.refused_above();
    const Offer o = c.offer(w, w == "Ode");
    if (over) {
      EXPECT_EQ(o, Offer::kNotChosen) << w;
    }
    if (offers != nullptr) offers->push_back(o);
  }
  std::string out;
  for (const dict::Cover::Kept& k : c.take()) {
    EXPECT_EQ(k.changed, k.word == "Ode");
    out += (out.empty() ? "" : " ") + k.word;
  }
  return out;
}

// Keys: Ode 830, ma 55, Fee 400, so 38, am 55 (the second word of 55), da 35.
TEST(Cover, OneWordPerKeyShortestKeysFirstThenSecondWords) {
  const std::vector<std::string> words = {"Ode", "ma", "Fee", "so", "am", "da"};
  EXPECT_EQ(cover(3, 0, words), "ma so da");
  EXPECT_EQ(cover(5, 0, words), "Ode ma Fee so da");
  EXPECT_EQ(cover(6, 0, words), "Ode ma Fee so am da");
  EXPECT_EQ(cover(1, 0, words), "ma");
  std::vector<Offer> offers;
  EXPECT_EQ(cover(75000, 2, words, &offers), "Ode ma Fee so da");
  EXPECT_EQ(offers, (std::vector<Offer>{Offer::kKept, Offer::kKept, Offer::kKept, Offer::kKept,
                                        Offer::kKeyTaken, Offer::kKept}));
}

// Words that differ only in case are one word: at its first form's place, in the form with the
// fewest capitals (the first of those). A one-word key keeps the word of its first line with
// the fewest capitals.
TEST(Cover, CaseVariantsAndOneWordKeysKeepTheFewestCapitals) {
  struct Row {
    std::size_t want, one_word_keys;
    std::vector<std::string> words;
    const char* kept;
  };
  // Keys: fee 400; so 38; ma, am 55; As, md 53; E-m, Em 05; t 4; house 98730; Xy, rd 23; gh 99;
  // ij 61; a 5.
  const Row rows[] = {
      {10, 0, {"FEE", "so", "Fee", "fee", "FeE"}, "fee so"},
      // A later form with as many capitals is no better.
      {10, 0, {"Fee", "so", "fEe"}, "Fee so"},
      // ma is the first line without capitals, and MA its first form.
      {10, 2, {"MA", "so", "Am", "ma", "am"}, "ma so"},
      {10, 1, {"MA", "Am", "ma", "am"}, "ma am"},
      // md is the key's first line without capitals; as comes later.
      {10, 2, {"As", "md", "as"}, "md"},
      {10, 2, {"As", "as", "md"}, "as"},
      {10, 2, {"md", "As"}, "md"},
      // AS gets a form with as many capitals as Md, but on a later line.
      {10, 2, {"AS", "Md", "As"}, "Md"},
      // em takes the key, and stands where its first form Em came.
      {10, 2, {"E-m", "t", "Em", "house", "em"}, "t em house"},
      {10, 2, {"E-m", "t", "house", "em"}, "t house em"},
      // A form that gains nothing on the key's word leaves it.
      {10, 2, {"Xy", "rd", "RD", "xY", "xy"}, "rd"},
      // The one-word keys' words rank first, by key length and place, wherever their place
      // moves: rd takes Xy's key at line 4, after gh and ij.
      {2, 2, {"Xy", "gh", "ij", "rd"}, "gh ij"},
      {2, 2, {"Xy", "gh", "ij", "xy"}, "xy gh"},
      // The short key's word, pushed out by a shorter key, lets no later word of its key in.
      {1, 2, {"Ma", "a", "am"}, "a"},
  };
  for (const Row& r : rows) {
    std::string words;
    for (const std::string& w : r.words) words += " " + w;
    EXPECT_EQ(cover(r.want, r.one_word_keys, r.words), r.kept)
        << "want " << r.want << ", one word up to " << r.one_word_keys << ":" << words;
  }
  std::vector<Offer> offers;
  EXPECT_EQ(cover(10, 0, {"FEE", "so", "Fee", "fee", "FeE"}, &offers), "fee so");
  EXPECT_EQ(offers, (std::vector<Offer>{Offer::kKept, Offer::kKept, Offer::kDuplicate,
                                        Offer::kDuplicate, Offer::kDuplicate}));
  offers.clear();
  EXPECT_EQ(cover(10, 2, {"Em", "E-m", "em", "EM", "e-M"}, &offers), "em");
  EXPECT_EQ(offers, (std::vector<Offer>{Offer::kKept, Offer::kKeyTaken, Offer::kDuplicate,
                                        Offer::kDuplicate, Offer::kKeyTaken}));
}

// The choice worked out on the whole input at once, as choice.h states it: case variants made
// one word (first place, fewest capitals, the first of those), a one-word key's word that of its
// first line with the fewest capitals, every other word ranked by (its round, key length,
// place); the `want` lowest, in input order.
std::string cover_of_whole(std::size_t want, std::size_t one_word_keys,
                           const std::vector<std::string>& words) {
  struct Word {
    std::size_t place;
    std::string form;
  };
  std::vector<Word> merged;
  std::map<std::string, std::size_t> by_folded;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto [at, fresh] = by_folded.emplace(dict::fold_case(words[i]), merged.size());
    if (fresh) {
      merged.push_back({i, words[i]});
    } else if (dict::capital_count(words[i]) < dict::capital_count(merged[at->second].form)) {
      merged[at->second].form = words[i];
    }
  }
  // Per key: its words so far; a one-word key's first line with the fewest capitals.
  std::map<std::string, std::size_t> rounds, best;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string key = dict::digit_key(words[i]);
    if (key.size() > one_word_keys) continue;
    const auto [at, fresh] = best.emplace(key, i);
    if (!fresh && dict::capital_count(words[i]) < dict::capital_count(words[at->second]))
      at->second = i;
  }
  for (auto& [key, line] : best) line = by_folded[dict::fold_case(words[line])];
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>> ranks;
  for (std::size_t m = 0; m < merged.size(); ++m) {
    const std::string key = dict::digit_key(merged[m].form);
    if (key.size() <= one_word_keys) {
      if (best[key] == m) ranks.emplace_back(0, key.size(), merged[m].place, m);
    } else {
      ranks.emplace_back(rounds[key]++, key.size(), merged[m].place, m);
    }
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.resize(std::min(want, ranks.size()));
  std::sort(ranks.begin(), ranks.end(),
            [](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });
  std::string out;
  for (const auto& r : ranks) out += (out.empty() ? "" : " ") + merged[std::get<3>(r)].form;
  return out;
}

// A stream of random words, case variants, repeats and marks among them, against the choice
// worked out on the whole input.
TEST(Cover, StreamingChoiceEqualsTheWholeInputRanked) {
  std::mt19937 rng(12345);
  // Six letters give keys enough that the limit falls in round 0; two letters (five digits:
  // a, b; c, d; ...) give few keys with many words each, so that it falls in a later round.
  for (std::size_t letters : {6u, 2u}) {
    for (std::size_t want : {1u, 7u, 50u, 400u}) {
      for (std::size_t one_word_keys : {0u, 1u, 2u, 3u}) {
        std::vector<std::string> words;
        while (words.size() < 2000) {
          std::string w;
          const std::size_t n = 1 + rng() % (letters == 2 ? 4 : 5);
          for (std::size_t i = 0; i < n; ++i) {
            char c = static_cast<char>('a' + rng() % letters);
            if (rng() % 4 == 0) c = static_cast<char>(c - 'a' + 'A');
            w.push_back(c);
            if (rng() % 16 == 0) w.push_back(rng() % 2 ? '-' : '"');
          }
          words.push_back(w);
        }
        const std::string shown = std::to_string(letters) + " letters, want " +
                                  std::to_string(want) + ", one word up to " +
                                  std::to_string(one_word_keys);
        EXPECT_EQ(cover(want, one_word_keys, words), cover_of_whole(want, one_word_keys, words))
            << shown;
        // Long keys first, each word with a long tail of marks: nearly every word pushes the
        // last one out, and the space of the words pushed out is taken back many times over.
        for (std::string& w : words) w.append(rng() % 400, '-');
        std::stable_sort(words.begin(), words.end(),
                         [](const std::string& a, const std::string& b) {
                           return dict::digit_key(a).size() > dict::digit_key(b).size();
                         });
        EXPECT_EQ(cover(want, one_word_keys, words), cover_of_whole(want, one_word_keys, words))
            << "long keys first; " << shown;
      }
    }
  }
}

}  // namespace
