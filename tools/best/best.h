// digitword-best's streaming pieces: a buffered writer, a line splitter that hands out lines in
// place, the filter that keeps the best lines of each number, and the phone number normaliser.
//
// Invariants: nothing here calls the system (the bytes come in and go out through the caller's
// tools::Sink); what is held is the splitter's one buffer, at most one long line, and the filter's
// kept lines (at most `keep` of them, each of at most kMaxHeldLine bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/buffered_output.h"

namespace best {

// The two line ends.
inline constexpr std::string_view kLf = "\n";
inline constexpr std::string_view kCrLf = "\r\n";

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

// The best lines of each number in digitword's output. A number line is "PHONE: ELEMENTS", where
// PHONE is 1 to 50 digits, '/' and '-' with at least one digit, and ELEMENTS are words (a letter,
// then letters, '-' and '"') and lone digits, joined by single spaces. The lines of one number
// are the number lines in a row with the same PHONE; of each such run the `keep` best are
// written, best first: fewest lone digits, then fewest elements, ties in input order. Every other
// line is written as it is, where it stands (it ends the run before it).
class BestFilter : public LineHandler {
 public:
  // A number line longer than this is written as it is, like any line that is no number line.
  static constexpr std::size_t kMaxHeldLine = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxPhone = 50;

  BestFilter(Writer& out, std::uint64_t keep);
  void line(std::string_view text, std::string_view eol) override;
  void piece(std::string_view bytes, bool first, bool last, std::string_view eol) override;
  // The end of all input: writes the last run.
  void finish() { end_run(); }

  // The rank of one number line (for the tests): lone digits and elements, or false when the
  // line is no number line. `phone` is set to its PHONE.
  static bool rank(std::string_view text, std::string_view& phone, std::uint32_t& digits,
                   std::uint32_t& elements);

 private:
  struct Held {
    std::uint32_t digits = 0, elements = 0;
    std::uint64_t seq = 0;
    std::string text;
    std::string_view eol;
    std::string_view fix_eol;  // the line end read before it, should it have none
  };
  bool better(std::uint32_t a, std::uint32_t b) const;
  void end_run();
  void pass(std::string_view text, std::string_view eol);
  // A number line: starts a new run when its PHONE differs, and keeps it when it is among the
  // `keep` best so far.
  void hold(std::string_view text, std::string_view eol, std::string_view phone,
            std::uint32_t digits, std::uint32_t elements);

  Writer& out_;
  std::uint64_t keep_;
  std::vector<Held> slots_;          // the kept lines of the run (slots_ grow up to keep_)
  std::vector<std::uint32_t> heap_;  // indices of the slots in use; the worst kept line first
  char phone_[kMaxPhone];            // the run's PHONE
  std::size_t phone_size_ = 0;       // 0: no run
  std::uint64_t seq_ = 0;
  std::string_view last_eol_ = "\r\n";  // the line end the input used last
  // A long line in pieces: held while it may be a number line, else written as it comes.
  std::string long_;
  bool long_passing_ = false;
};

// Turns phone numbers as people write them into lines that digitword accepts: the digits are
// kept; white space, '.', '(', ')', '-' and '/' between digits become one '-' (or '/' when the
// stretch holds one), at the ends they are dropped; a leading '+' is dropped, and so is a "(0)"
// right after the country code (the digits after the '+'), the trunk prefix that is not dialled
// after it. When that is longer
// than 50 characters the separators go; more than 50 digits is a bad line.
struct Phone {
  enum class Result { kNumber, kBlank, kBad };
  Result result = Result::kBad;
  std::string number;  // kNumber: the line to write
  std::string why;     // kBad: what is wrong, for the report
};
Phone normalise_phone(std::string_view line);
// The same into `p`, whose strings keep their storage from one line to the next.
void normalise_phone(std::string_view line, Phone& p);

// Reads phone numbers as lines and writes the normalised ones; a bad line is handed to the
// caller's report function with its line number (counted per input, from 1) and dropped.
// A line too long for the splitter's buffer is reported as bad without being held.
class PhoneFilter : public LineHandler {
 public:
  using Report = void (*)(void* context, std::uint64_t line, const std::string& why);
  PhoneFilter(Writer& out, Report report, void* context);
  void line(std::string_view text, std::string_view eol) override;
  void piece(std::string_view bytes, bool first, bool last, std::string_view eol) override;
  // The next input starts: its lines count from 1 again.
  void next_input() { line_number_ = 0; }

  std::uint64_t read = 0, written = 0, changed = 0, blank = 0, bad = 0;

 private:
  Writer& out_;
  Report report_;
  void* context_;
  std::uint64_t line_number_ = 0;
  std::string_view last_eol_ = "\n";
  Phone phone_;  // the line being normalised
};

}  // namespace best
