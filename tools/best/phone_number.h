// How digitword-best turns a phone number as people write it into a line that digitword reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace best {

// The longest PHONE digitword reads, in characters.
inline constexpr std::size_t kMaxPhone = 50;

// Whether a byte is an ASCII digit.
inline bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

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

}  // namespace best
