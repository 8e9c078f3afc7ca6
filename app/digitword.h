// The application's methods: ROOT and its help, the dictionary loader and the encoder.
//
// The dictionary is a Map (key = digit key of a word, value = a heap of the words with that key
// in file order). The encoder finds its entries through PARTIAL, a resumable sequence over the
// digit index (digit_index.h) that DIGITWORD builds from the loaded map and owns beside it.
//
// PartialRecord (a sequence record, 20 bytes):
//   0  head       state (1 not started, 2 an entry is ready, 0 exhausted), first, private
//                 (a PartialFrame)
//   8  entry      Ptr32  output: the map entry yielded last
//   12 index      Ptr32  input: the digit index of the dictionary map
//   16 remaining  Str    input: the digits from the search position on (borrowed)
// PartialFrame (process heap, allocated by the first call, freed when the sequence ends):
//   0  cursor     DigitCursor  node of the digit index reached and digits consumed
#pragma once

#include <cstdint>

#include "formats/dictionary_format.h"
#include "app/digit_index.h"
#include "runtime/containers/map.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/strings/string_value.h"

namespace app {

extern constinit korva::MethodDescriptor kRoot;
extern constinit korva::MethodDescriptor kHelpDigitword;
extern constinit korva::MethodDescriptor kDigitword;
extern constinit korva::MethodDescriptor kLoadDictionary;
extern constinit korva::MethodDescriptor kEncodePhone;
extern constinit korva::MethodDescriptor kPartial;

// The 26 digits of the letters a..z.
using dictionary_format::kLetterCodes;
inline constexpr std::int32_t kDictionaryLimit = dictionary_format::kMaxWords;
static_assert(dictionary_format::kMaxWordBytes == korva::kMaxStringLength,
              "the longest word of the format is the longest string");
// kPhoneLimit, the most digits of a phone number, is the digit index's (digit_index.h).

// ROOT: help without arguments; otherwise binds CODE and PHONE and calls DIGITWORD.
void root(std::int32_t argc, char** argv, char** envp);
// HELP.DIGITWORD: the three help lines.
void help_digitword();

// DIGITWORD: loads the dictionary, then encodes every line of the phone file.
void digitword(korva::String& code_path, korva::String& phone_path);

// What a run of DIGITWORD did, for a caller that passes a record in (the tests of the search's
// bounds): phone lines encoded, ENCODE.PHONE levels entered, positions PARTIAL was asked at and
// the digit steps of those walks (the walks of the reversed keys included), and the lines
// planned backwards.
struct SearchCounts {
  std::uint64_t lines;
  std::uint64_t levels;
  std::uint64_t asks;
  std::uint64_t steps;
  std::uint64_t backwards;
};

// DIGITWORD with its counts written to `counts` at the end of an orderly run.
void digitword(korva::String& code_path, korva::String& phone_path, SearchCounts* counts);

// DIGITWORD's dictionary and search between the lines of the phone file: the dictionary loaded
// once (LOAD.DICTIONARY with the digit index, then DIGITWORD's check that it holds a word), and
// each line worded by word_line exactly as DIGITWORD words it. DIGITWORD holds one while it reads
// its phone file; engine.h holds one for callers that hand it lines one at a time. Every raise
// is DIGITWORD's, with its texts and lines; the destructor drains the map.
class DictionarySearch {
 public:
  explicit DictionarySearch(korva::Str code_path);
  ~DictionarySearch();
  DictionarySearch(const DictionarySearch&) = delete;
  DictionarySearch& operator=(const DictionarySearch&) = delete;
  // One line of the phone file, the `line_number`-th (it names the line in reports): its checks,
  // then every encoding printed.
  void word_line(korva::Str line, std::int32_t line_number);
  // The same for the line's n bytes where they lie (the reader's buffer).
  void word_line(const std::uint8_t* text, std::uint32_t n, std::int32_t line_number);
  const SearchCounts& counts() const;
  // The digit index of the loaded dictionary, for callers that look up its words themselves.
  const DigitIndex& index() const;

 private:
  struct State;
  State* state_;
};

// LOAD.DICTIONARY: drains and clears the map, then files every word of the file under its
// digit key. Returns the length of the shortest digit key (0 for an empty file); the length of
// the longest word (in characters) goes to *longest_word when it is given. When `index` is
// given, it is cleared and, once the map is complete, holds the digit index over it (empty for
// an empty file).
std::int32_t load_dictionary(korva::Map& map, korva::Str path,
                             std::uint32_t* longest_word = nullptr, DigitIndex* index = nullptr);

struct PartialRecord {
  korva::SequenceHead head;
  korva::Ptr32<korva::MapEntry> entry;
  korva::Ptr32<DigitIndex> index;
  korva::Str remaining;
};
static_assert(sizeof(PartialRecord) == 20);

struct PartialFrame {
  DigitCursor cursor;
};

// `index` lies inside the region (it is held in a 32-bit field).
inline void partial_start(PartialRecord& p, DigitIndex& index, korva::Str remaining) {
  p.index = korva::Ptr32<DigitIndex>(&index);
  p.remaining = remaining;
  p.entry = korva::Ptr32<korva::MapEntry>();
  korva::sequence_start(p.head);
}

// PARTIAL: advances to the next map entry whose key is a prefix of the remaining digits, in
// ascending key order; state 0 when there is none. A safe method and a general handler.
void partial(PartialRecord& p);

// PARTIAL as a function that returns the list: the entries the sequence would yield for the
// n remaining digits (at most kPhoneLimit), in its order, with their key lengths, into `out`;
// returns their number. Same method frame, safe method and general handler. *steps receives
// the digit steps of the walk.
std::uint32_t partial_entries(const DigitIndex& index, const std::uint8_t* digits, std::uint32_t n,
                              DigitMatch* out, std::uint32_t* steps);

}  // namespace app
