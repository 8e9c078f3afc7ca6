// digitword-best's filter of the best lines of each number in digitword's output.
//
// Invariants: nothing here calls the system (the lines come from a tools::LineSplitter and go out
// through a Writer); what is held is at most one long line and the kept lines (at most `keep` of
// them, each of at most kMaxHeldLine bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/best/line_writer.h"
#include "tools/best/phone_number.h"
#include "tools/common/line_splitter.h"

namespace best {

// The best lines of each number in digitword's output. A number line is "PHONE: ELEMENTS", where
// PHONE is 1 to 50 digits, '/' and '-' with at least one digit, and ELEMENTS are words (a letter,
// then letters, '-' and '"') and lone digits, joined by single spaces. The lines of one number
// are the number lines in a row with the same PHONE; of each such run the `keep` best are
// written, best first: fewest lone digits, then fewest elements, ties in input order. Every other
// line is written as it is, where it stands (it ends the run before it).
class BestFilter : public tools::LineHandler {
 public:
  // A number line longer than this is written as it is, like any line that is no number line.
  static constexpr std::size_t kMaxHeldLine = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxPhone = best::kMaxPhone;  // the longest PHONE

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
  // The line end the input used last, for a last line that has none: CR LF until a line says
  // otherwise, as digitword ends its lines.
  std::string_view last_eol_ = "\r\n";
  // A long line in pieces: held while it may be a number line, else written as it comes.
  std::string long_;
  bool holding_long_ = false;
};

}  // namespace best
