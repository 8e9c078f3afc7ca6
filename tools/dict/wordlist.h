// digitword-dict's conversion of word lists into dictionary lines that digitword accepts.
//
// A dictionary line begins with an ASCII letter, then holds only ASCII letters, '-' and '"';
// a file has at most 75,000 lines and at least one. Word lists in the wild are UTF-8 or
// ISO-8859-1, carry umlauts, accents, apostrophes, digits and blanks; this turns what can be
// written in those letters into such a line and names the reason for every word it cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/dictionary_format.h"
#include "tools/dict/kept.h"

namespace dict {

// The most lines digitword accepts in one dictionary.
inline constexpr std::size_t kMaxWords = dictionary_format::kMaxWords;
// The longest line digitword can read (the longest string value).
inline constexpr std::size_t kMaxWordBytes = dictionary_format::kMaxWordBytes;
// The longest input line that is looked at: four times the longest word, more than any blanks
// and combining marks around a word that fits could take. A longer line is dropped as too long
// without being held whole, so one endless line cannot fill the memory.
inline constexpr std::size_t kMaxLineBytes = 4 * kMaxWordBytes;

// Why a word is not written. The order is the order of the summary.
enum class Drop : std::uint8_t {
  kNone,       // written
  kEmpty,      // nothing left after the blanks around it are removed
  kNotLetter,  // begins with '-' or '"'
  kDigit,      // holds a digit
  kBlank,      // holds a blank or control character inside
  kSymbol,     // holds punctuation or a symbol (an apostrophe, a point, a slash, ...)
  kNoAscii,    // holds a letter with no ASCII form (a ligature, a non-Latin script, ...)
  kTooLong,    // longer than a line digitword can read
  kShort,      // fewer letters than the minimum length
  kLong,       // more letters than the maximum length
  kCapitals,   // a capital where none is allowed (abbreviations, names)
  kExcluded,   // in a list of words never to keep
  kDuplicate,  // the same converted word came before (with duplicate removal, or chosen)
  kKeyTaken,   // its digit key is short and has its one word already
  kOverLimit,  // past the word limit, not in the sample, or not chosen
  kCount
};

// The summary's text of a reason (the ones with a number give it themselves).
std::string_view drop_reason(Drop d);

// The letters of a dictionary word: its length without '-' and '"'.
std::size_t letter_count(std::string_view word);

struct Converted {
  std::string word;  // the dictionary line (empty when dropped)
  Drop drop = Drop::kNone;
  bool changed = false;  // the line differs from the input (accents, umlauts, sharp s)
};

// Converts one input line (its line end removed). The line is read as UTF-8 when it is valid
// UTF-8, else as ISO-8859-1. Blanks and tabs around the word are removed. ä ö ü Ä Ö Ü (also as
// a vowel followed by a combining diaeresis) become the vowel followed by '"', ß becomes "ss"
// (capital ẞ "SS"), other accented Latin letters their base letter (other combining accents are
// removed); '-' and '"' stay.
Converted convert(std::string_view line);

// Splits a file into lines as digitword reads them: a line ends at CR, LF, CR LF or LF CR; the
// last line needs no line end; an empty file has no lines. A UTF-8 byte order mark at the start
// is removed.
std::vector<std::string_view> split_lines(std::string_view text);

// The same splitting over a stream that comes in pieces of any size: feed() the pieces in order,
// then finish(). Each line is handed to the sink as soon as its end is seen (a view that lasts
// only for that call); a line longer than kMaxLineBytes is handed over once, empty, with
// `too_long` set, and is not held. What is held between pieces is at most one line.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view line, bool too_long)>;
  explicit LineSplitter(Sink sink) : sink_(std::move(sink)) {}
  void feed(std::string_view piece);
  void finish();

 private:
  // The start of a line whose end has not come yet. It grows by realloc, which moves a large
  // block without a copy where the system can, and never past kMaxLineBytes, so holding the
  // longest line takes no more than its own length.
  class Held {
   public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { release(); }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }
    void append(std::string_view s);  // std::bad_alloc when memory runs out
    void clear() { size_ = 0; }
    void release();

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
  };
  void emit(std::string_view line);
  Sink sink_;
  Held partial_;
  char skip_ = 0;          // the second half of a two-byte line end to skip, or 0
  bool first_ = true;      // no line handed over yet (a byte order mark may start the file)
  bool too_long_ = false;  // the partial line passed kMaxLineBytes and is being skipped
};

// A sample of at most `want` words over a stream of unknown length, kept in input order.
//
// Reservoir sampling (Algorithm R): the first `want` words fill the slots; word i after them
// (counting from 0) takes a slot chosen uniformly among i + 1 places, and is thrown away when
// that place is not a slot. After any number of words every subset of `want` of them is equally
// likely, so the sample is even over the whole input whatever its length, and what is held is
// the `want` kept words and their positions, never the input. Positions put the sample back in
// input order at the end. The choices come from a fixed generator (splitmix64) with integer
// arithmetic only, so one seed gives the same words on every machine. With `first` set it keeps
// the first `want` words instead.
class Reservoir {
 public:
  using Kept = dict::Kept;
  Reservoir(std::size_t want, std::uint64_t seed, bool first);
  // Offers the next word of the stream.
  void offer(std::string_view word, bool changed);
  std::uint64_t offered() const { return offered_; }
  // The kept words in input order; the reservoir is empty afterwards.
  std::vector<Kept> take();

 private:
  std::uint64_t below(std::uint64_t n);
  std::size_t want_;
  std::uint64_t state_;
  bool first_;
  std::uint64_t offered_ = 0;
  std::vector<Kept> slots_;
};

}  // namespace dict
