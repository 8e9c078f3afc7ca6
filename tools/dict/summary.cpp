// digitword-dict's summary (see summary.h).
#include "tools/dict/summary.h"

#include "tools/dict/convert.h"

namespace dict {

// Builds the run's summary as one string: summary() adds up the drop counts, writes the totals
// line, then walks the reasons in the order of Drop and asks reason_text() to word each one that
// occurred. The wording follows the settings in SummaryTerms, so a line names the limit or seed
// that was in force. Nothing is printed or kept here.
std::string reason_text(Drop reason, const SummaryTerms& terms) {
  const std::string max = std::to_string(terms.max_words);
  switch (reason) {
    case Drop::kEmpty: return "empty line";
    case Drop::kNotLetter: return "does not begin with a letter";
    case Drop::kDigit: return "holds a digit";
    case Drop::kBlank: return "holds a blank or control character";
    case Drop::kSymbol: return "holds punctuation or a symbol";
    case Drop::kNoAscii: return "holds a letter with no ASCII form";
    case Drop::kTooLong: return "longer than " + std::to_string(kMaxWordBytes) + " bytes";
    case Drop::kShort: return "fewer than " + std::to_string(terms.min_length) + " letters";
    case Drop::kLong: return "more than " + std::to_string(terms.max_length) + " letters";
    case Drop::kCapitals:
      return terms.capitals == Capitals::kNone ? "a capital letter"
                                               : "a capital after the first letter";
    case Drop::kExcluded: return "in an exclude list";
    case Drop::kDuplicate:
      // The default choice takes case variants for one word, whatever -i says.
      return terms.choice == Choice::kCover || terms.ignore_case ? "duplicate (letter case aside)"
                                                                 : "duplicate";
    case Drop::kKeyTaken:
      return "second word of a key of up to " + std::to_string(terms.one_word_keys) + " digits";
    case Drop::kOverLimit:
      switch (terms.choice) {
        case Choice::kFirst: return "after the first " + max;
        case Choice::kSample:
          return "not in the even sample of " + max + " (seed " + std::to_string(terms.seed) + ")";
        case Choice::kCover:
          return "not among the " + max + " chosen (one word per digit key, shortest first)";
      }
      // Reached only by a value outside the three choices; it ends in "?" instead of falling into
      // the cases below.
      break;
    case Drop::kNone:
    case Drop::kCount: break;
  }
  return "?";
}

std::string summary(const char* name, const Tally& t, const SummaryTerms& terms, std::size_t kept) {
  std::size_t total_dropped = 0;
  for (std::size_t n : t.dropped) total_dropped += n;
  std::string text = std::string(name) + ": read " + std::to_string(t.read) + ", wrote " +
                     std::to_string(t.written);
  // With 100 words kept and 40 written, a failed output reads "wrote 40 of 100".
  if (t.output_failed) text += " of " + std::to_string(kept);
  text += " (" + std::to_string(t.converted) + " converted), dropped " +
          std::to_string(total_dropped) + "\n";
  // Starts at 1 to pass over kNone, which is no reason. The total above does include that slot, so
  // it equals the sum of these lines only while dropped[0] stays 0.
  for (std::size_t d = 1; d < t.dropped.size(); ++d) {
    if (t.dropped[d] == 0) continue;
    text += "  " + reason_text(static_cast<Drop>(d), terms) + ": " + std::to_string(t.dropped[d]) +
            "\n";
  }
  return text;
}

}  // namespace dict
