// digitword-dict's summary on standard error: what a run read, wrote and dropped, and a line for
// each reason a word was dropped (in the order of Drop), worded in one table (reason_text) by the
// settings the run had.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/dict/choice.h"
#include "tools/dict/drop.h"

namespace dict {

// How the words are chosen over the word limit.
enum class Choice { kCover, kSample, kFirst };

// The settings a reason's words name.
struct SummaryTerms {
  std::size_t min_length = 0, max_length = 0, one_word_keys = 0;
  std::uint64_t max_words = 0, seed = 0;
  Capitals capitals = Capitals::kFirst;
  Choice choice = Choice::kCover;
  bool ignore_case = false;
};

// What a run did, for the summary and the exit status.
struct Tally {
  std::array<std::size_t, static_cast<std::size_t>(Drop::kCount)> dropped{};
  std::size_t read = 0, written = 0, converted = 0;
  bool input_failed = false, output_failed = false;
};

// The words of one reason (not kNone or kCount).
std::string reason_text(Drop reason, const SummaryTerms& terms);

// The summary's lines, each beginning "`name`: " or two spaces; `kept` is the number of words
// that were to be written (named when the output failed).
std::string summary(const char* name, const Tally& t, const SummaryTerms& terms, std::size_t kept);

}  // namespace dict
