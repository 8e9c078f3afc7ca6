// Phone numbers as people write them, made digitword's (see phone_number.h).
#include "tools/best/phone_number.h"

#include <algorithm>

namespace best {

namespace {

// The length of a separator at the start of `s` that is no ASCII byte (0 when there is none),
// and whether it is a space: the UTF-8 forms of the no-break, figure, thin and narrow no-break
// spaces, of the hyphens and dashes U+2010 to U+2015, and of the minus sign.
std::size_t utf8_separator(std::string_view s, bool& space) {
  const auto at = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() >= 2 && at(0) == 0xC2 && at(1) == 0xA0) {
    space = true;
    return 2;
  }
  if (s.size() < 3) return 0;
  if (at(0) == 0xE2 && at(1) == 0x80) {
    const unsigned char c = at(2);
    if (c == 0x87 || c == 0x89 || c == 0xAF) {
      space = true;
      return 3;
    }
    if (c >= 0x90 && c <= 0x95) {
      space = false;
      return 3;
    }
  }
  if (at(0) == 0xE2 && at(1) == 0x88 && at(2) == 0x92) {
    space = false;
    return 3;
  }
  return 0;
}

std::string describe_byte(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static const char kHex[] = "0123456789abcdef";
  return std::string("the byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

}  // namespace

Phone normalise_phone(std::string_view line) {
  Phone p;
  normalise_phone(line, p);
  return p;
}

void normalise_phone(std::string_view line, Phone& p) {
  p.result = Phone::Result::kBad;
  p.why.clear();
  std::string& out = p.number;
  out.clear();
  char pending = 0;  // the separator owed before the next digit: 0, '-' or '/'
  bool digit_seen = false, plus_seen = false, only_space = true;
  // After a leading '+', the first group of digits is the country code (`in_code` while it is
  // being read, `after_code` from its end until the next digit).
  bool in_code = false, after_code = false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (is_digit(c)) {
      in_code = plus_seen && (in_code || !digit_seen);
      after_code = false;
      if (pending != 0 && digit_seen) out += pending;
      pending = 0;
      out += static_cast<char>(c);
      digit_seen = true;
      only_space = false;
      ++digits;
      ++i;
      continue;
    }
    if (in_code) {
      in_code = false;
      after_code = true;
    }
    // "+49 (0)30": the trunk prefix in parentheses after the country code is not dialled.
    if (after_code && c == '(' && line.substr(i, 3) == "(0)") {
      after_code = false;
      if (pending == 0) pending = '-';
      i += 3;
      continue;
    }
    bool space = false;
    std::size_t n = 1;
    if (c == ' ' || c == '\t') {
      space = true;
    } else if (c == '.' || c == '(' || c == ')' || c == '-' || c == '/') {
      space = false;
    } else if (c == '+') {
      if (digit_seen || plus_seen) {
        p.why = digit_seen ? "'+' stands only before the first digit"
                           : "a second '+' (one '+' stands before the country code)";
        return;
      }
      plus_seen = true;
      only_space = false;
      ++i;
      continue;
    } else if ((n = utf8_separator(line.substr(i), space)) == 0) {
      // A file whose lines end at CR alone reads as one line.
      p.why = c == '\r' ? "a CR inside the line (only LF and CR LF end a line here)"
                        : describe_byte(c) + " cannot be part of a phone number";
      return;
    }
    if (!space) only_space = false;
    if (c == '/') {
      pending = '/';
    } else if (pending == 0) {
      pending = '-';
    }
    i += n;
  }
  if (!digit_seen) {
    if (only_space) {
      p.result = Phone::Result::kBlank;
    } else {
      p.why = "no digit";
    }
    out.clear();
    return;
  }
  if (digits > kMaxPhone) {
    p.why = "more than 50 digits";
    out.clear();
    return;
  }
  if (out.size() > kMaxPhone) {
    out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return !is_digit(c); }),
              out.end());
  }
  p.result = Phone::Result::kNumber;
}

}  // namespace best
