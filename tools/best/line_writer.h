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
    out_.put(eol);
    open_ = eol.empty() && !text.empty();
    open_eol_ = fix_eol;
  }
  // Raw bytes of a line that is written in pieces (the last one says whether it ends).
  void piece(std::string_view bytes) {
    if (open_) end_open_line();
    out_.put(bytes);
  }
  void piece_end(std::string_view eol, std::string_view fix_eol) {
    out_.put(eol);
    open_ = eol.empty();
    open_eol_ = fix_eol;
  }
  bool flush() { return out_.flush(); }
  bool failed() const { return out_.failed(); }

 private:
  void end_open_line() {
    open_ = false;
    out_.put(open_eol_);
  }

  tools::BufferedOutput out_;
  bool open_ = false;
  std::string_view open_eol_;
};

}  // namespace best
