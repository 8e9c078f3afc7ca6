// The tools' line splitter (see line_splitter.h).
#include "tools/common/line_splitter.h"

#include <algorithm>
#include <cstring>

namespace tools {

LineSplitter::LineSplitter(LineHandler& handler, std::size_t buffer_bytes)
    : handler_(handler),
      buffer_(new char[std::max(buffer_bytes, kMinPiece + 1)]),
      size_(std::max(buffer_bytes, kMinPiece + 1)) {}

namespace {

// The text of a line that ends at `lf` (the LF's position), and its line end.
std::string_view line_text(const char* start, const char* lf, std::string_view& eol) {
  std::size_t n = static_cast<std::size_t>(lf - start);
  if (n > 0 && start[n - 1] == '\r') {
    eol = kCrLf;
    --n;
  } else {
    eol = kLf;
  }
  return {start, n};
}

}  // namespace

void LineSplitter::commit(std::size_t n) {
  used_ += n;
  char* const base = buffer_.get();
  char* const end = base + used_;
  char* start = base;
  if (in_long_line_) {
    char* lf = static_cast<char*>(std::memchr(start, '\n', used_));
    if (lf == nullptr) {
      if (used_ < size_) return;  // room for more of it
      // A CR at the end may be the first byte of a line end: it waits for the next piece.
      const std::size_t k = base[used_ - 1] == '\r' ? used_ - 1 : used_;
      handler_.piece({base, k}, false, false, {});
      if (k < used_) base[0] = '\r';
      used_ -= k;
      return;
    }
    std::string_view eol;
    const std::string_view text = line_text(start, lf, eol);
    in_long_line_ = false;
    handler_.piece(text, false, true, eol);
    start = lf + 1;
  }
  for (;;) {
    char* lf = static_cast<char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    if (lf == nullptr) break;
    std::string_view eol;
    const std::string_view text = line_text(start, lf, eol);
    handler_.line(text, eol);
    start = lf + 1;
  }
  const std::size_t rest = static_cast<std::size_t>(end - start);
  if (rest == size_) {
    // A whole buffer and no line end: the line goes on in pieces.
    const std::size_t k = base[rest - 1] == '\r' ? rest - 1 : rest;
    handler_.piece({base, k}, true, false, {});
    in_long_line_ = true;
    if (k < rest) base[0] = '\r';
    used_ = rest - k;
    return;
  }
  if (start != base && rest > 0) std::memmove(base, start, rest);
  used_ = rest;
}

void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), space_size());
    std::memcpy(space(), bytes.data(), n);
    bytes.remove_prefix(n);
    commit(n);
  }
}

void LineSplitter::finish() {
  const std::string_view rest(buffer_.get(), used_);
  used_ = 0;
  if (in_long_line_) {
    in_long_line_ = false;
    handler_.piece(rest, false, true, {});
  } else if (!rest.empty()) {
    handler_.line(rest, {});
  }
}

}  // namespace tools
