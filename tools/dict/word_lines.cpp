// digitword-dict's reading of word lists into lines (see word_lines.h).
#include "tools/dict/word_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace dict {
namespace {

// The place of the first CR or LF in `s` from `i`, or its size: eight bytes at a time, where
// the first zero byte of x ^ CR or x ^ LF (the lowest high bit of the test) is exact.
std::size_t line_end(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      const std::uint64_t cr = x ^ ('\r' * kOnes), lf = x ^ ('\n' * kOnes);
      const std::uint64_t m = (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
      if (m != 0) return i + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }
  }
  while (i < s.size() && !dictionary_format::is_line_end(s[i])) ++i;
  return i;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into `text`. The splitter hands over views of its one piece, except
  // for a last line without a line end, which it has copied: that one is the end of `text`.
  std::vector<std::string_view> lines;
  const char* const begin = text.data();
  LineSplitter splitter([&](std::string_view line, bool) {
    const std::less<const char*> before;
    const bool inside = !before(line.data(), begin) && !before(begin + text.size(), line.data());
    lines.push_back(inside ? line : text.substr(text.size() - line.size()));
  });
  splitter.feed(text);
  splitter.finish();
  return lines;
}

void LineSplitter::Held::append(std::string_view s) {
  if (s.empty()) return;
  if (size_ + s.size() > capacity_) {
    // Doubling, but not past the bound unless the line itself does.
    const std::size_t want = std::max(std::min(2 * capacity_, kMaxLineBytes), size_ + s.size());
    void* grown = std::realloc(data_, want);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = want;
  }
  std::memcpy(data_ + size_, s.data(), s.size());
  size_ += s.size();
}

void LineSplitter::Held::release() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void LineSplitter::emit(std::string_view line) {
  if (first_) {
    first_ = false;
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  }
  sink_(line, false);
}

void LineSplitter::feed(std::string_view piece) {
  std::size_t i = 0;
  const std::size_t n = piece.size();
  if (skip_ != 0 && n > 0) {
    if (piece[0] == skip_) i = 1;
    skip_ = 0;
  }
  std::size_t start = i;
  while (i < n) {
    i = line_end(piece, i);
    if (i == n) break;
    const char c = piece[i];
    if (too_long_) {
      too_long_ = false;
      first_ = false;
      sink_({}, true);
    } else if (partial_.empty()) {
      emit(piece.substr(start, i - start));
    } else if (partial_.size() + (i - start) > kMaxLineBytes) {
      partial_.release();
      first_ = false;
      sink_({}, true);
    } else {
      partial_.append(piece.substr(start, i - start));
      emit(partial_.view());
      partial_.clear();
    }
    const char pair = dictionary_format::line_end_pair(c);
    if (i + 1 < n) {
      i += piece[i + 1] == pair ? 2 : 1;
    } else {
      skip_ = pair;  // the pair may begin the next piece
      ++i;
    }
    start = i;
  }
  if (start < n && !too_long_) {
    // A line that would pass the bound is given up before it is appended, so what is held never
    // passes kMaxLineBytes (a string that grew past it would take up to twice as much).
    if (partial_.size() + (n - start) > kMaxLineBytes) {
      too_long_ = true;
      partial_.release();
    } else {
      partial_.append(piece.substr(start));
    }
  }
}

void LineSplitter::finish() {
  if (too_long_) {
    too_long_ = false;
    sink_({}, true);
  } else if (!partial_.empty()) {
    // A file of nothing but a byte order mark has no lines.
    if (!(first_ && partial_.view() == "\xEF\xBB\xBF")) emit(partial_.view());
  }
  partial_.release();
  skip_ = 0;
  first_ = true;
}

}  // namespace dict
