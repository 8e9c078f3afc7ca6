// digitword-words' dictionary from a word list (see dictionary.h).
#include "tools/words/dictionary.h"

#include <initializer_list>

#include "formats/dictionary_format.h"

namespace words {

namespace df = dictionary_format;

// ---- ReadyCheck

void ReadyCheck::end_line() {
  if (!in_line_) {
    ready_ = false;  // an empty line is no word
    return;
  }
  in_line_ = false;
  length_ = 0;
  ++lines_;
}

void ReadyCheck::feed(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size() && ready_; ++i) {
    const char c = piece[i];
    if (skip_ != 0) {
      const char pair = skip_;
      skip_ = 0;
      if (c == pair) continue;
    }
    if (df::is_line_end(c)) {
      end_line();
      skip_ = df::line_end_pair(c);
      continue;
    }
    if (in_line_ ? !df::may_follow(c) : !df::is_letter(c)) {
      ready_ = false;
      break;
    }
    in_line_ = true;
    if (++length_ > df::kMaxWordBytes || lines_ >= kMax) ready_ = false;
  }
}

// ---- Conversion

Conversion::Conversion()
    : filter_(dict::FilterRules{}),
      choice_(dict::kMaxWords, dict::kDefaultOneWordKeys),
      splitter_([this](std::string_view line, bool too_long) {
        ++read_;
        dict::Converted c;
        if (filter_.check(line, too_long, c) == dict::Drop::kNone) choice_.offer(c.word, c.changed);
      }) {}

std::string Conversion::finish() {
  splitter_.finish();
  std::string text;
  for (const dict::Kept& k : choice_.take()) {
    text += k.word;
    text += '\n';
  }
  return text;
}

// ---- cache_name

namespace {

// FNV-1a over the parts, each followed by a zero byte, as 16 hexadecimal digits.
std::string hash_of(std::initializer_list<std::string_view> parts) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::string_view bytes : parts) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 1099511628211ull;
    }
    h *= 1099511628211ull;  // the zero byte
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(h >> shift) & 15];
  return text;
}

}  // namespace

std::string cache_prefix(std::string_view absolute_path) {
  std::string name;
  for (char c : absolute_path.substr(absolute_path.find_last_of("/\\") + 1)) {
    const bool plain =
        df::is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    name += plain ? c : '_';
  }
  if (name.empty()) name = "list";
  return name + "-" + hash_of({absolute_path}) + "-";
}

std::string cache_name(std::string_view absolute_path, std::uint64_t size, std::int64_t changed) {
  return cache_prefix(absolute_path) +
         hash_of({std::to_string(size), std::to_string(changed),
                  std::to_string(kConversionVersion)}) +
         ".dict";
}

}  // namespace words
