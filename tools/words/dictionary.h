// digitword-words' dictionary from a word list: whether a file is a dictionary digitword loads
// as it stands, the conversion that digitword-dict makes of a list by default, and the name a
// converted list is cached under. The bytes come in pieces from the caller; nothing here calls
// the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/dict/choice.h"
#include "tools/dict/convert.h"
#include "tools/dict/defaults.h"
#include "tools/dict/word_filter.h"
#include "tools/dict/word_lines.h"

namespace words {

// Whether the bytes fed are a dictionary digitword loads as it is: at least one line and at most
// dictionary_format::kMaxWords, every line a word (an ASCII letter, then letters, '-' and '"'),
// lines ended as digitword ends them. A byte order mark is no letter. Stops looking at the first
// line that is no word (done() is then true).
class ReadyCheck {
 public:
  void feed(std::string_view piece);
  bool done() const { return !ready_; }
  // After the last piece.
  bool ready() const { return ready_ && (lines_ > 0 || in_line_) && lines_ + in_line_ <= kMax; }

 private:
  static constexpr std::size_t kMax = dictionary_format::kMaxWords;
  void end_line();
  bool ready_ = true;
  bool in_line_ = false;    // a word has begun and not ended
  char skip_ = 0;           // the second byte of a two-byte line end to skip, or 0
  std::size_t lines_ = 0;   // words ended
  std::size_t length_ = 0;  // bytes of the word being read
};

// digitword-dict's conversion with no option: words converted (umlauts to the vowel and '"',
// accents dropped), a capital only as a word's first letter, and its default choice (one word
// per digit key, shortest keys first; keys of up to two digits keep one word) of at most
// dictionary_format::kMaxWords words, in input order. Streams: what is held is the choice.
class Conversion {
 public:
  Conversion();
  void feed(std::string_view piece) { splitter_.feed(piece); }
  // After the last piece: the dictionary's text (one word a line, LF), empty when no word was
  // left.
  std::string finish();
  std::size_t read() const { return read_; }

 private:
  dict::WordFilter filter_;  // digitword-dict's default rules
  dict::Cover choice_;
  dict::LineSplitter splitter_;
  std::size_t read_ = 0;
};

// The file name a converted list is cached under: cache_prefix(), then a hash of what makes it
// this version of the list: its size, its time of last change and the conversion's version,
// then ".dict". A list that changes gets a new name, so it is converted again.
std::string cache_name(std::string_view absolute_path, std::uint64_t size, std::int64_t changed);
// The part of the name that every version of the list at that path shares: the list's own file
// name (letters, digits, '-', '_' and '.' kept), a hash of its path made absolute, and '-'. The
// cache's older versions of a list are the other files that start with it.
std::string cache_prefix(std::string_view absolute_path);

// The version of the conversion in cache_name: raised when the conversion or the dictionary
// format changes what a list becomes.
inline constexpr std::uint32_t kConversionVersion = 1;

}  // namespace words
