// digitword-best --phones' filter (see phone_filter.h).
#include "tools/best/phone_filter.h"

namespace best {

PhoneFilter::PhoneFilter(Writer& out, Report report, void* context)
    : out_(out), report_(report), context_(context) {}

void PhoneFilter::line(std::string_view text, std::string_view eol) {
  // A file of nothing but a byte order mark has no lines.
  if (line_number_ == 0 && eol.empty() && text == "\xEF\xBB\xBF") return;
  // Counted before the outcome is known, so blank and bad lines keep later reports in step with
  // the input's own numbering.
  ++line_number_;
  ++read;
  std::string_view number = text;
  if (line_number_ == 1 && number.substr(0, 3) == "\xEF\xBB\xBF") number.remove_prefix(3);
  Phone& p = phone_;
  normalise_phone(number, p);
  switch (p.result) {
    case Phone::Result::kNumber:
      out_.line(p.number, eol, last_eol_);
      ++written;
      // Compared with the raw text, so a dropped byte order mark counts as a change even when the
      // digits stay the same.
      changed += p.number != text;
      break;
    case Phone::Result::kBlank: ++blank; break;
    case Phone::Result::kBad:
      ++bad;
      report_(context_, line_number_, p.why);
      break;
  }
  if (!eol.empty()) last_eol_ = eol;
}

// Only the first piece counts and reports, so a long line in many pieces is one bad line.
void PhoneFilter::piece(std::string_view, bool first, bool last, std::string_view eol) {
  if (first) {
    ++line_number_;
    ++read;
    ++bad;
    report_(context_, line_number_, "a line too long to be a phone number");
  }
  if (last && !eol.empty()) last_eol_ = eol;
}

}  // namespace best
