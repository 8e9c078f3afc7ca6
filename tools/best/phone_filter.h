// digitword-best --phones: the filter that turns a file of phone numbers into a phone file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/best/line_writer.h"
#include "tools/best/phone_number.h"
#include "tools/common/line_splitter.h"

namespace best {

// Reads phone numbers as lines and writes the normalised ones; a bad line is handed to the
// caller's report function with its line number (counted per input, from 1) and dropped.
// A line too long for the splitter's buffer is reported as bad without being held.
class PhoneFilter : public tools::LineHandler {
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
  // The line end the input used last, for a last line that has none: LF until a line says
  // otherwise, as files that people write mostly end their lines (digitword reads both).
  std::string_view last_eol_ = "\n";
  Phone phone_;  // the line being normalised
};

}  // namespace best
