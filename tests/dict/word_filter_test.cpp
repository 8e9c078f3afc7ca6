// digitword-dict's filter of a word list's lines in process: which rule drops a line's word, in
// their order, under each setting, and the exclude lists and duplicate removal, letter case
// aside or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/dict/word_filter.h"

namespace {

using dict::Drop;

struct Case {
  const char* line;
  bool too_long;
  Drop drop;
  const char* word;  // when kept
};

// Each line against one set of rules (its own filter, so no earlier line is seen before).
void check_each(const dict::FilterRules& rules, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    dict::WordFilter filter(rules);
    dict::Converted out;
    EXPECT_EQ(static_cast<int>(filter.check(c.line, c.too_long, out)), static_cast<int>(c.drop))
        << "'" << c.line << "'";
    if (c.drop == Drop::kNone) {
      EXPECT_EQ(out.word, c.word) << "'" << c.line << "'";
    }
  }
}

TEST(WordFilter, DefaultRules) {
  check_each(dict::FilterRules{}, {
                                      {"Haus", false, Drop::kNone, "Haus"},
                                      {"M\xC3\xBCller", false, Drop::kNone, "Mu\"ller"},
                                      {"a", false, Drop::kNone, "a"},
                                      {"Haus", true, Drop::kTooLong, ""},
                                      {"3D", false, Drop::kDigit, ""},
                                      {"it's", false, Drop::kSymbol, ""},
                                      {"NATO", false, Drop::kCapitals, ""},
                                      {"McDonald", false, Drop::kCapitals, ""},
                                  });
}

// The length rules count letters of the converted word ('-' and '"' are none, sharp s is two);
// a conversion's refusal comes before them, the length before the capitals.
TEST(WordFilter, LengthAndCapitalRules) {
  dict::FilterRules rules;
  rules.min_length = 3;
  rules.max_length = 4;
  rules.capitals = dict::Capitals::kNone;
  check_each(rules, {
                        {"abc", false, Drop::kNone, "abc"},
                        {"abcd", false, Drop::kNone, "abcd"},
                        {"ab", false, Drop::kShort, ""},
                        {"a-b", false, Drop::kShort, ""},
                        {"\xC3\x9F"
                         "a",
                         false, Drop::kNone, "ssa"},
                        {"abcde", false, Drop::kLong, ""},
                        {"Abc", false, Drop::kCapitals, ""},
                        {"AB", false, Drop::kShort, ""},
                        {"1ab", false, Drop::kDigit, ""},
                    });
  rules.capitals = dict::Capitals::kAll;
  check_each(rules, {{"NATO", false, Drop::kNone, "NATO"}});
}

// Exclude lists' lines are converted as the words are; duplicates are the same converted word.
TEST(WordFilter, ExcludedAndDuplicateWords) {
  for (const bool ignore_case : {false, true}) {
    dict::FilterRules rules;
    rules.unique = true;
    rules.ignore_case = ignore_case;
    rules.capitals = dict::Capitals::kAll;
    dict::WordFilter filter(rules);
    filter.exclude(
        "M\xFC"
        "ller");           // ISO-8859-1
    filter.exclude("3D");  // gives no word: passed over
    const Case cases[] = {
        {"Mu\"ller", false, Drop::kExcluded, ""},
        {"mu\"ller", false, ignore_case ? Drop::kExcluded : Drop::kNone, "mu\"ller"},
        {"Fee", false, Drop::kNone, "Fee"},
        {"Fee", false, Drop::kDuplicate, ""},
        {"FEE", false, ignore_case ? Drop::kDuplicate : Drop::kNone, "FEE"},
        {"D", false, Drop::kNone, "D"},
    };
    for (const Case& c : cases) {
      dict::Converted out;
      EXPECT_EQ(static_cast<int>(filter.check(c.line, c.too_long, out)), static_cast<int>(c.drop))
          << "'" << c.line << "' ignore_case " << ignore_case;
      if (c.drop == Drop::kNone) {
        EXPECT_EQ(out.word, c.word);
      }
    }
  }
}

}  // namespace
