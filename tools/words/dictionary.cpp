// digitword-words' dictionary from a word list (see dictionary.h).
#include "tools/words/dictionary.h"

#include <cstring>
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
        if (filter_.check(line, too_long, line_) == dict::Drop::kNone)
          choice_.offer(line_.word, line_.changed);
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

// ---- the cache's names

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

std::string cache_key(std::string_view absolute_path, const std::string& list_digest) {
  return cache_prefix(absolute_path) + hash_of({list_digest, std::to_string(kConversionVersion)}) +
         "-";
}

std::string cache_entry(const std::string& key, std::string_view dictionary) {
  Digest d;
  d.feed(dictionary);
  return key + d.text() + ".dict";
}

// ---- Digest: eight bytes at a time, each multiplied and rotated into the state, the length and
// a final avalanche at the end (fast enough to read a list of megabytes on every run).

namespace {

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t avalanche(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// Eight bytes as the machine holds them (the cache is the machine's own, so its byte order
// need not be fixed).
std::uint64_t word_at(const unsigned char* b) {
  std::uint64_t w;
  std::memcpy(&w, b, sizeof w);
  return w;
}

}  // namespace

void Digest::mix(std::uint64_t w) {
  w *= 0x87c37b91114253d5ull;
  w = rotl(w, 31);
  w *= 0x4cf5ad432745937full;
  h_ ^= w;
  h_ = rotl(h_, 27) * 5 + 0x52dce729;
}

void Digest::feed(std::string_view piece) {
  length_ += piece.size();
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  std::size_t n = piece.size();
  while (tail_size_ > 0 && tail_size_ < 8 && n > 0) {
    tail_[tail_size_++] = *p++;
    --n;
  }
  if (tail_size_ == 8) {
    mix(word_at(tail_));
    tail_size_ = 0;
  }
  for (; n >= 8; p += 8, n -= 8) mix(word_at(p));
  for (; n > 0; --n) tail_[tail_size_++] = *p++;
}

std::string Digest::text() const {
  std::uint64_t h = h_;
  std::uint64_t last = 0;
  for (std::size_t i = tail_size_; i > 0; --i) last = (last << 8) | tail_[i - 1];
  h ^= avalanche(last ^ 0x9e3779b97f4a7c15ull);
  h = avalanche(h ^ length_);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(h >> shift) & 15];
  return text;
}

}  // namespace words
