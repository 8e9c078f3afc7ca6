// The tools' line splitter for lines that end at LF: digitword's own output, and files of phone
// numbers as people keep them. A CR just before the LF belongs to the line end (CR LF); a CR
// anywhere else is a byte of the line, so a file whose lines end at CR alone reads as one line.
// digitword-dict reads word lists by the dictionary's rules instead (tools/dict/word_lines.h:
// CR, LF, CR LF and LF CR each end a line, and a byte order mark goes), since a word list is
// read as digitword reads a dictionary.
//
// Invariants: nothing here calls the system; what is held is the one buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tools {

// The two line ends.
inline constexpr std::string_view kLf = "\n";
inline constexpr std::string_view kCrLf = "\r\n";

// What the splitter hands its lines to.
class LineHandler {
 public:
  virtual ~LineHandler() = default;
  // A whole line: its text and its line end ("", "\n" or "\r\n"; "" only for a file's last line).
  // A line end is always one of the splitter's constants kLf and kCrLf, so it may be kept.
  virtual void line(std::string_view text, std::string_view eol) = 0;
  // A line longer than the splitter's buffer, in pieces of at least kMinPiece bytes but the last:
  // `first` on its first piece; `eol` is its line end, given with the last piece (`last`).
  virtual void piece(std::string_view bytes, bool first, bool last, std::string_view eol) = 0;
};

// Cuts bytes into lines at LF (a CR just before it belongs to the line end). The caller reads
// straight into space() and says how much it read with commit(); whole lines are handed out in
// place. finish() ends the input (a file's last line needs no line end and is not joined with
// the next file's first line).
class LineSplitter {
 public:
  static constexpr std::size_t kBufferBytes = 1024 * 1024;
  static constexpr std::size_t kMinPiece = 64;
  // A buffer of more than kMinPiece bytes (a smaller one only for the tests of long lines).
  explicit LineSplitter(LineHandler& handler, std::size_t buffer_bytes = kBufferBytes);
  char* space() { return buffer_.get() + used_; }
  std::size_t space_size() const { return size_ - used_; }
  void commit(std::size_t n);
  void finish();
  // Copies `bytes` in and commits them (for callers that already hold the bytes).
  void feed(std::string_view bytes);

 private:
  LineHandler& handler_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
  bool in_long_line_ = false;  // pieces of a long line have been handed out already
};

}  // namespace tools
