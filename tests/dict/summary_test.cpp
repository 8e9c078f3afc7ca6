// digitword-dict's summary in process: every reason's words under the settings they name, and
// the lines of a whole summary.
#include <gtest/gtest.h>

#include <string>

#include "tools/dict/summary.h"

namespace {

using dict::Choice;
using dict::Drop;

// Rows that share a reason differ only in the terms they name, so a change of wording between them
// comes from those settings.
TEST(DictSummary, ReasonWords) {
  dict::SummaryTerms t;
  t.min_length = 3;
  t.max_length = 9;
  t.one_word_keys = 2;
  t.max_words = 500;
  t.seed = 7;
  // Copied once the numbers are set, so each variant keeps the limits 3, 9, 2, 500 and seed 7 and
  // differs from t only in the fields assigned below.
  dict::SummaryTerms none = t, sample = t, first = t, first_folded = t;
  none.capitals = dict::Capitals::kNone;
  sample.choice = Choice::kSample;
  first.choice = Choice::kFirst;
  first_folded.choice = Choice::kFirst;
  first_folded.ignore_case = true;
  struct Case {
    Drop reason;
    // A reference, not a copy: the terms above must outlive the table.
    const dict::SummaryTerms& terms;
    const char* text;
  };
  // Under t, whose choice stays at its default, duplicates read "letter case aside" though
  // ignore_case is not set here; with kFirst that wording needs ignore_case.
  const Case cases[] = {
      {Drop::kEmpty, t, "empty line"},
      {Drop::kNotLetter, t, "does not begin with a letter"},
      {Drop::kDigit, t, "holds a digit"},
      {Drop::kBlank, t, "holds a blank or control character"},
      {Drop::kSymbol, t, "holds punctuation or a symbol"},
      {Drop::kNoAscii, t, "holds a letter with no ASCII form"},
      {Drop::kTooLong, t, "longer than 16777215 bytes"},
      {Drop::kShort, t, "fewer than 3 letters"},
      {Drop::kLong, t, "more than 9 letters"},
      {Drop::kCapitals, t, "a capital after the first letter"},
      {Drop::kCapitals, none, "a capital letter"},
      {Drop::kExcluded, t, "in an exclude list"},
      {Drop::kDuplicate, t, "duplicate (letter case aside)"},
      {Drop::kDuplicate, first, "duplicate"},
      {Drop::kDuplicate, first_folded, "duplicate (letter case aside)"},
      {Drop::kKeyTaken, t, "second word of a key of up to 2 digits"},
      {Drop::kOverLimit, t, "not among the 500 chosen (one word per digit key, shortest first)"},
      {Drop::kOverLimit, sample, "not in the even sample of 500 (seed 7)"},
      {Drop::kOverLimit, first, "after the first 500"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dict::reason_text(c.reason, c.terms), c.text) << static_cast<int>(c.reason);
  }
}

// The total of 5 dropped is the sum of the per-reason counts, 2 + 3, and reasons that dropped
// nothing get no line.
TEST(DictSummary, Lines) {
  dict::Tally tally;
  tally.read = 10;
  tally.written = 4;
  tally.converted = 1;
  tally.dropped[static_cast<std::size_t>(Drop::kDigit)] = 2;
  tally.dropped[static_cast<std::size_t>(Drop::kOverLimit)] = 3;
  dict::SummaryTerms terms;
  terms.max_words = 5;
  // This choice picks the "after the first" wording for kOverLimit; its 5 is max_words, while the
  // 3 after the colon is the tally's count.
  terms.choice = Choice::kFirst;
  EXPECT_EQ(dict::summary("digitword-dict", tally, terms, 5),
            "digitword-dict: read 10, wrote 4 (1 converted), dropped 5\n"
            "  holds a digit: 2\n"
            "  after the first 5: 3\n");
  // Only the flag changes, and the last argument now shows as "4 of 5": 5 words to write and 5
  // dropped make up the 10 read.
  tally.output_failed = true;
  EXPECT_EQ(dict::summary("digitword-dict", tally, terms, 5),
            "digitword-dict: read 10, wrote 4 of 5 (1 converted), dropped 5\n"
            "  holds a digit: 2\n"
            "  after the first 5: 3\n");
}

}  // namespace
