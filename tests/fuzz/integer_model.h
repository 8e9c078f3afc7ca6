// A plain model of integer constants, written from their rules, for the fuzz targets: an
// optional prefix "-", "+" or "~", then a decimal numeral, "#" hexadecimal, "8#" octal or "2#"
// binary, with runs of underscores that must be followed by a digit of the radix; 64-bit
// results with the range checks before each digit. Position 0 is whole-text mode; a position
// p >= 1 starts at character p and gives back the position after the constant.
#pragma once

#include <cstdint>
#include <string>

namespace korva::fuzz {

// Computes what the runtime should answer for an integer constant, either as a yes or no on its
// syntax or as a value with its end position or error. The two functions are independent:
// model_is_integer only looks at which characters occur, while model_integer reads digit by digit
// and also enforces range and underscore rules, so a text can pass the first and fail the second.
// In model_integer a failed rule fills in the error fields and throws a local type caught in the
// same function, so the caller sees only the result.
struct IntegerResult {
  bool ok = false;
  std::uint64_t value = 0;
  std::int32_t position = 0;
  std::string message, method, context;  // when not ok (all errors)
  std::int32_t line = 0;
};

// KORVA$IS.KORVA.INTEGER.
inline bool model_is_integer(const std::string& s, bool allow_prefix) {
  std::string t = s;
  // At most one prefix character is removed, so "--1" still fails on its second sign.
  if (allow_prefix && !t.empty() && (t[0] == '-' || t[0] == '+' || t[0] == '~')) t.erase(0, 1);
  auto all = [&](std::size_t from, auto ok) {
    // Underscores pass wherever the radix tests below see them, even at the end: "1_" is accepted
    // here, though model_integer rejects it.
    for (std::size_t i = from; i < t.size(); ++i)
      if (!ok(static_cast<unsigned char>(t[i]))) return false;
    return true;
  };
  auto hex = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '_';
  };
  // The size test demands something after the radix mark. A bare "2#" falls through to the decimal
  // test and fails there at the '#'.
  if (t.size() > 2 && t.compare(0, 2, "2#") == 0)
    return all(2, [](unsigned char c) { return c == '0' || c == '1' || c == '_'; });
  if (t.size() > 2 && t.compare(0, 2, "8#") == 0)
    return all(2, [](unsigned char c) { return (c >= '0' && c <= '7') || c == '_'; });
  if (t.size() > 1 && t[0] == '#') return all(1, hex);
  if (!t.empty() && t[0] >= '0' && t[0] <= '9')
    return all(0, [](unsigned char c) { return (c >= '0' && c <= '9') || c == '_'; });
  return false;
}

// KORVA$INTEGER.KORVA..CELL.
inline IntegerResult model_integer(const std::string& s, std::int32_t p) {
  IntegerResult r;
  struct Raised {};
  const auto n = static_cast<std::int32_t>(s.size());
  // Positions count from 1, and anything outside the text reads as 0, which is no digit, prefix or
  // underscore. Looking ahead and scanning therefore stop at the end without separate bounds
  // checks.
  auto ch = [&](std::int32_t i) -> unsigned char {
    return i >= 1 && i <= n ? static_cast<unsigned char>(s[i - 1]) : 0;
  };
  auto raise = [&](const char* m, const char* method, std::int32_t line, bool with_text) {
    r.message = m;
    r.method = method;
    r.line = line;
    r.context = with_text ? s : std::string();
    throw Raised{};
  };
  auto is_dec = [](unsigned char c) { return c >= '0' && c <= '9'; };
  const bool whole = p == 0;
  try {
    std::int32_t i = p > 1 ? p : 1;
    char prefix = '+';
    // The prefix is only remembered here and applied once the whole magnitude is known; '+' acts
    // the same as no prefix.
    if (ch(i) == '-' || ch(i) == '~') {
      prefix = static_cast<char>(ch(i));
      ++i;
    } else if (ch(i) == '+') {
      ++i;
    }
    std::uint64_t value = 0;
    int bits = 0;
    // The radix is kept as bits per digit, so 0 means decimal. A '2' or '8' without a following
    // '#' is left in place as an ordinary decimal digit.
    if (ch(i) == '2' && ch(i + 1) == '#') {
      bits = 1;
      i += 2;
    } else if (ch(i) == '8' && ch(i + 1) == '#') {
      bits = 3;
      i += 2;
    } else if (ch(i) == '#') {
      bits = 4;
      i += 1;
    }
    if (bits != 0) {
      const bool hex = bits == 4;
      const char* method = bits == 1   ? "Korva$Integer.Binary..Cell"
                           : bits == 3 ? "Korva$Integer.Octal..Cell"
                                       : "Korva$Integer.Hexadecimal..Cell";
      auto digit = [&](unsigned char c) -> int {
        if (bits == 1) return c == '0' || c == '1' ? c - '0' : -1;
        if (bits == 3) return c >= '0' && c <= '7' ? c - '0' : -1;
        if (is_dec(c)) return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
      };
      bool seen = false;
      for (;;) {
        unsigned char c = ch(i);
        if (c == '_') {
          while (ch(i) == '_') ++i;
          // A run of underscores may also come straight after the radix mark: "2#_1" gives 1, but
          // "2#_" is an error.
          if (digit(ch(i)) < 0)
            raise("Trailing underscore on an integer constant.", method, hex ? 38 : 34, false);
          continue;
        }
        int d = digit(c);
        if (d < 0) break;
        // The bits about to be shifted out must be zero, so the test comes before the shift. For
        // hexadecimal, 15 digits F still leave the top four bits clear and a 16th fits, but a 17th
        // is refused; leading zeros never count against the limit.
        if (bits == 1 && (value >> 63) != 0)
          raise("A binary constant is too big.", method, 38, false);
        if (bits == 3 && (value >> 61) != 0)
          raise("An octal constant is too big.", method, 38, false);
        if (bits == 4 && (value >> 60) != 0)
          raise("A Hexadecimal constant is too big.", method, 55, false);
        value = (value << bits) + static_cast<std::uint64_t>(d);
        seen = true;
        ++i;
      }
      if (!seen) raise("No digits in an integer constant.", method, hex ? 61 : 45, false);
      // Comparing i with n, rather than testing for a 0 character, also catches a zero byte inside
      // the text as junk.
      if (whole && i <= n) raise("Junk after an integer constant.", method, hex ? 62 : 46, false);
    } else {
      const char* method = "Korva$Integer.Korva..Cell";
      if (!is_dec(ch(i))) raise("Missing or invalid integer constant.", method, 63, false);
      value = ch(i) - '0';
      for (;;) {
        ++i;
        unsigned char c = ch(i);
        if (c == '_') {
          while (ch(i) == '_') ++i;
          if (!is_dec(ch(i)))
            raise("Trailing underscore on an integer constant.", method, 74, true);
          // The digit after the underscores has to be loaded again, since c still holds the first
          // underscore.
          c = ch(i);
        }
        if (!is_dec(c)) break;
        const unsigned d = c - '0';
        if (prefix == '-') {
          // Checked before multiplying, so the value cannot wrap. The limit after '-' is
          // 9223372036854775808, one more than the largest signed value; otherwise it is
          // 18446744073709551615.
          if (!(value < 922337203685477580ull || (value == 922337203685477580ull && d <= 8)))
            raise("An integer decimal constant is too big.", method, 80, true);
        } else if (!(value < 1844674407370955161ull ||
                     (value == 1844674407370955161ull && d <= 5))) {
          raise("An integer decimal constant is too big.", method, 84, true);
        }
        value = value * 10 + d;
      }
    }
    if (prefix == '-') {
      // Only constants with a radix mark can fail here, as decimal digits were already held to
      // this limit. "-#8000000000000000" is just accepted, and negating it gives the same bit
      // pattern.
      if (value > (1ull << 63))
        raise("A negative integer constant is too big.", "Korva$Integer.Korva..Cell", 94, true);
      value = 0 - value;
    } else if (prefix == '~') {
      value = ~value;
    }
    // Constants with a radix mark had their junk test before the prefix was applied, and with an
    // empty context; the decimal one comes last and reports the text.
    if (bits == 0 && whole && i <= n)
      raise("Junk after an integer constant.", "Korva$Integer.Korva..Cell", 104, true);
    r.ok = true;
    r.value = value;
    // i is now one past the last character used, so a whole text of three characters gives 4.
    r.position = i;
  } catch (const Raised&) {
    r.ok = false;
  }
  return r;
}

}  // namespace korva::fuzz
