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
  dict::Converted line_;  // each line's word, its capacity kept from line to line
  dict::LineSplitter splitter_;
  std::size_t read_ = 0;
};

// A 64-bit hash of the bytes fed, in pieces of any size, as 16 hexadecimal digits: what tells
// one version of a list (and a whole cached dictionary) from another.
class Digest {
 public:
  void feed(std::string_view piece);
  std::string text() const;

 private:
  void mix(std::uint64_t word);
  std::uint64_t h_ = 0x243f6a8885a308d3ull;
  std::uint64_t length_ = 0;
  unsigned char tail_[8] = {};
  std::size_t tail_size_ = 0;
};

// The start of the names a list's dictionary is cached under: cache_prefix(), then a hash of
// the list's own digest and the conversion's version, then '-'. The bytes of the list make the
// name, not its file's times: a list that changes in any way gets a new one.
std::string cache_key(std::string_view absolute_path, const std::string& list_digest);
// The whole name: the key, the digest of the dictionary itself (Digest::text), ".dict". A cached file is used
// only when its bytes still have that digest (a file cut short or changed is converted again).
std::string cache_entry(const std::string& key, std::string_view dictionary);
// The part of the name that every version of the list at that path shares: the list's own file
// name (letters, digits, '-', '_' and '.' kept), a hash of its path made absolute, and '-'. The
// cache's older versions of a list are the other files that start with it.
std::string cache_prefix(std::string_view absolute_path);

// The version of the conversion in cache_key: raised when the conversion or the dictionary
// format changes what a list becomes.
inline constexpr std::uint32_t kConversionVersion = 2;

}  // namespace words
