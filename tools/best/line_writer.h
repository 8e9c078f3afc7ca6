// digitword-best's writing of lines, through the tools' buffered output: a line that had no line
// end gets one before anything follows it.
#pragma once

#include <cstddef>
#include <string_view>

#include "tools/common/buffered_output.h"
#include "tools/common/line_splitter.h"

namespace best {

// Writes lines through the tools' buffered output. A line written without a line end is ended
// (with `fix_eol`, which must stay valid: one of kLf and kCrLf) before anything else follows it,
// so that lines never run together.
class Writer {
 public:
  static constexpr std::size_t kBufferBytes = 256 * 1024;
  explicit Writer(tools::Sink& sink) : out_(sink, kBufferBytes) {}
  // A whole line: its text and its line end ("", "\n" or "\r\n").
  void line(std::string_view text, std::string_view eol, std::string_view fix_eol) {
    if (open_) end_open_line();
    out_.put(text);
    end_line(!text.empty(), eol, fix_eol);
  }
  // Raw bytes of a line that is written in pieces, then its end (such a line is never empty).
  void piece(std::string_view bytes) {
    if (open_) end_open_line();
    out_.put(bytes);
  }
  void piece_end(std::string_view eol, std::string_view fix_eol) { end_line(true, eol, fix_eol); }
  bool flush() { return out_.flush(); }
  bool flush_lines() { return out_.flush_lines(); }
  bool failed() const { return out_.failed(); }

 private:
  // A line that has bytes and no line end is open: it is ended before anything follows it (an
  // empty one wrote nothing, and needs none).
  void end_line(bool has_bytes, std::string_view eol, std::string_view fix_eol) {
    out_.put(eol);
    open_ = eol.empty() && has_bytes;
    open_eol_ = fix_eol;
  }
  void end_open_line() {
    open_ = false;
    out_.put(open_eol_);
  }

  tools::BufferedOutput out_;
  bool open_ = false;
  std::string_view open_eol_;
};

}  // namespace best
