// Integer constants: the syntax test and the parsers. One pass over the characters; every range
// check runs before the digit is added, so the 64-bit accumulator never overflows. Characters
// beyond the end read as 0. No temporaries are allocated.
#include "runtime/format/integer_constant.h"

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/core/strings/string_ops.h"

namespace korva {

namespace {

using msg::L;

// Only the syntax test is marked kSafeMethod and runs its body through guarded; the four parsers
// report bad input by raising.
constinit MethodDescriptor kIsKorvaInteger{"KORVA$IS.KORVA.INTEGER", 3, kSafeMethod};
constinit MethodDescriptor kIntegerKorva{"KORVA$INTEGER.KORVA..CELL", 5};
constinit MethodDescriptor kIntegerBinary{"KORVA$INTEGER.BINARY..CELL", 5};
constinit MethodDescriptor kIntegerOctal{"KORVA$INTEGER.OCTAL..CELL", 5};
constinit MethodDescriptor kIntegerHexadecimal{"KORVA$INTEGER.HEXADECIMAL..CELL", 5};

// Library messages.

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineTrailingUnderscore = 34;
constexpr std::int32_t kLineHexTrailingUnderscore = 38;
constexpr std::int32_t kLineRadixTooBig = 38;
constexpr std::int32_t kLineNoDigits = 45;
constexpr std::int32_t kLineRadixJunk = 46;
constexpr std::int32_t kLineHexTooBig = 55;
constexpr std::int32_t kLineHexNoDigits = 61;
constexpr std::int32_t kLineHexJunk = 62;
constexpr std::int32_t kLineMissingConstant = 63;
constexpr std::int32_t kLineDecimalUnderscore = 74;
// Both decimal range errors are raised inside the digit loop: this one under a '-' prefix, the
// next one under '+', '~' or no prefix.
constexpr std::int32_t kLineDecimalTooBigInLoop = 80;
constexpr std::int32_t kLineDecimalTooBig = 84;
constexpr std::int32_t kLineNegativeTooBig = 94;
constexpr std::int32_t kLineInvalidPrefix = 101;
constexpr std::int32_t kLineDecimalJunk = 104;

// A borrowed view of a string's characters. The 0 read past the end matches no digit, '_' or '#',
// so scans stop there and lookahead needs no bounds test. A zero byte inside the text also stops a
// scan, but leaves the position within n, so whole-text mode still reports junk.
struct Text {
  const std::uint8_t* p;
  std::int32_t n;
  // Character i (1-based); 0 beyond the end.
  std::uint8_t at(std::int32_t i) const { return i >= 1 && i <= n ? p[i - 1] : 0; }
};

// Nothing is copied into the view, so both s and scratch must outlive it.
Text text(Str s, std::uint8_t* scratch) {
  korva_run::TextAccess t = korva_run::do_string(s, scratch);
  return Text{t.text, static_cast<std::int32_t>(t.length)};
}

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Digit value of c in the radix of 1, 3 or 4 bits per digit, or -1.
int radix_digit(std::uint8_t c, int bits) {
  if (bits == 1) return c == '0' || c == '1' ? c - '0' : -1;
  if (bits == 3) return c >= '0' && c <= '7' ? c - '0' : -1;
  if (is_digit(c)) return c - '0';
  // Hexadecimal letters count in either case: 'a' and 'A' both give 10.
  std::uint8_t u = ascii_upper(c);
  return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
}

// True for an empty range, so callers must first make sure that something follows the marker.
bool all_of(Text t, std::int32_t from, bool (*ok)(std::uint8_t)) {
  for (std::int32_t i = from; i <= t.n; ++i)
    if (!ok(t.at(i))) return false;
  return true;
}

// The radix numeral of t starting at character `start`. Binary and octal share one routine's
// lines; hexadecimal has its own.
CellResult radix_numeral(MethodDescriptor& method, int bits, Text t, std::int32_t start,
                         bool whole) {
  MethodFrame frame(method);
  const bool hex = bits == 4;
  std::uint64_t value = 0;
  // Position 0 (whole-text mode) starts at character 1, like position 1; only the junk test at the
  // end tells them apart.
  std::int32_t i = start < 1 ? 1 : start;
  bool seen = false;
  for (;;) {
    std::uint8_t c = t.at(i);
    // A run of underscores of any length is skipped, even before the first digit, but a digit of
    // this radix must follow. "1_" therefore raises even when the caller would accept other text
    // after the numeral.
    if (c == '_') {
      while (t.at(i) == '_') ++i;
      if (radix_digit(t.at(i), bits) < 0)
        raise_exception(msg::library_error(L::TrailingUnderscore), Str(),
                        hex ? kLineHexTrailingUnderscore : kLineTrailingUnderscore);
      continue;
    }
    int d = radix_digit(c, bits);
    if (d < 0) break;
    // The shift below drops the top 1, 3 or 4 bits, so they must still be zero. The test looks at
    // the value, not the digit count, so leading zeros are unlimited.
    if (bits == 1 && (value >> 63) != 0)
      raise_exception(msg::library_error(L::BinaryTooBig), Str(), kLineRadixTooBig);
    if (bits == 3 && (value >> 61) != 0)
      raise_exception(msg::library_error(L::OctalTooBig), Str(), kLineRadixTooBig);
    if (hex && (value >> 60) != 0)
      raise_exception(msg::library_error(L::HexTooBig), Str(), kLineHexTooBig);
    // For "1F" in hexadecimal: 0, then 1, then (1 << 4) + 15 = 31.
    value = (value << bits) + static_cast<std::uint64_t>(d);
    seen = true;
    ++i;
  }
  if (!seen)
    raise_exception(msg::library_error(L::NoDigits), Str(), hex ? kLineHexNoDigits : kLineNoDigits);
  if (whole && i <= t.n)
    raise_exception(msg::library_error(L::JunkAfterInteger), Str(),
                    hex ? kLineHexJunk : kLineRadixJunk);
  return CellResult{value, i};
}

}  // namespace

bool is_korva_integer(Str s, bool allow_prefix) {
  MethodFrame frame(kIsKorvaInteger);
  return guarded(
      frame,
      [&] {
        std::uint8_t scratch[3];
        Text t = text(s, scratch);
        std::int32_t b = 1;  // where t begins inside s
        // From here on c(1) is the first character after the prefix and len excludes the prefix.
        if (allow_prefix && (t.at(1) == '-' || t.at(1) == '+' || t.at(1) == '~')) b = 2;
        const std::int32_t len = t.n - b + 1;
        auto c = [&](std::int32_t i) { return t.at(b + i - 1); };
        // A bare "2#" fails the length test, falls through to the decimal case and is rejected
        // there at the '#'.
        if (c(1) == '2' && c(2) == '#' && len > 2)
          return all_of(t, b + 2, [](std::uint8_t x) { return x == '0' || x == '1' || x == '_'; });
        if (c(1) == '8' && c(2) == '#' && len > 2)
          return all_of(t, b + 2,
                        [](std::uint8_t x) { return (x >= '0' && x <= '7') || x == '_'; });
        if (c(1) == '#' && len > 1)
          return all_of(t, b + 1,
                        [](std::uint8_t x) { return radix_digit(x, 4) >= 0 || x == '_'; });
        if (len >= 1 && is_digit(c(1)))
          return all_of(t, b, [](std::uint8_t x) { return is_digit(x) || x == '_'; });
        return false;
      },
      [] { safe_check(); });
}

// Takes the prefix, picks the radix from the next one or two characters, reads the magnitude and
// applies the prefix last. From position 1, "12+3" gives 12 and position 3; at position 0 the same
// text raises for the junk.
CellResult integer_korva_cell(Str s, std::int32_t position) {
  MethodFrame frame(kIntegerKorva);
  std::uint8_t scratch[3];
  Text t = text(s, scratch);
  const bool whole = position == 0;
  std::int32_t i = position < 1 ? 1 : position;

  std::uint8_t prefix = '+';
  std::uint8_t c = t.at(i);
  if (c == '-' || c == '~' || c == '+') {
    prefix = c;
    ++i;
  }

  std::uint64_t value = 0;
  std::uint8_t c1 = t.at(i), c2 = t.at(i + 1);
  // The marker wins over a decimal reading: "2#" without digits raises instead of yielding 2 and
  // stopping at the '#'.
  if (c1 == '2' && c2 == '#') {
    CellResult r = radix_numeral(kIntegerBinary, 1, t, i + 2, whole);
    value = r.value;
    i = r.position;
  } else if (c1 == '8' && c2 == '#') {
    CellResult r = radix_numeral(kIntegerOctal, 3, t, i + 2, whole);
    value = r.value;
    i = r.position;
  } else if (c1 == '#') {
    CellResult r = radix_numeral(kIntegerHexadecimal, 4, t, i + 1, whole);
    value = r.value;
    i = r.position;
  } else {
    if (!is_digit(c1))
      raise_exception(msg::library_error(L::MissingIntegerConstant), Str(), kLineMissingConstant);
    // The first digit is taken outside the loop, so a decimal constant cannot begin with an
    // underscore.
    value = c1 - '0';
    for (;;) {
      ++i;
      std::uint8_t d = t.at(i);
      if (d == '_') {
        while (t.at(i) == '_') ++i;
        d = t.at(i);
        if (!is_digit(d))
          raise_exception(msg::library_error(L::TrailingUnderscore), s, kLineDecimalUnderscore);
      }
      if (!is_digit(d)) break;
      std::uint64_t dv = d - '0';
      // The limit depends on the prefix: 9223372036854775808 (2^63) after '-', otherwise
      // 18446744073709551615 (2^64 - 1). Comparing with the limit's leading digits, then its last
      // digit, keeps value * 10 + dv from wrapping.
      if (prefix == '-') {
        if (!(value < 922337203685477580ull || (value == 922337203685477580ull && dv <= 8)))
          raise_exception(msg::library_error(L::DecimalTooBig), s, kLineDecimalTooBigInLoop);
      } else if (!(value < 1844674407370955161ull ||
                   (value == 1844674407370955161ull && dv <= 5))) {
        raise_exception(msg::library_error(L::DecimalTooBig), s, kLineDecimalTooBig);
      }
      value = value * 10 + dv;
    }
  }

  switch (prefix) {
    case '-':
      // Decimal input already met this limit in the loop, so only radix numerals can fail here:
      // "-#8000000000000000" passes, "-#8000000000000001" raises.
      if (value > (1ull << 63))
        raise_exception(msg::library_error(L::NegativeTooBig), s, kLineNegativeTooBig);
      // Unsigned wraparound gives the two's complement pattern: "-5" becomes 2^64 - 5, and 2^63
      // maps to itself.
      value = 0 - value;
      break;
    case '~': value = ~value; break;
    case '+': break;
    default: raise_exception(msg::library_fault(L::InvalidUnaryPrefix), Str(), kLineInvalidPrefix);
  }

  // radix_numeral has already made its own junk test, so only decimal constants are tested here.
  const bool decimal = !(c1 == '#' || (c2 == '#' && (c1 == '2' || c1 == '8')));
  if (decimal && whole && i <= t.n)
    raise_exception(msg::library_error(L::JunkAfterInteger), s, kLineDecimalJunk);
  return CellResult{value, i};
}

// The text must start after the marker: "101" at position 0 gives 5 and position 4, while "2#101"
// raises because '2' is no binary digit.
CellResult integer_binary_cell(Str digits, std::int32_t position) {
  std::uint8_t scratch[3];
  return radix_numeral(kIntegerBinary, 1, text(digits, scratch), position, position == 0);
}

CellResult integer_octal_cell(Str digits, std::int32_t position) {
  std::uint8_t scratch[3];
  return radix_numeral(kIntegerOctal, 3, text(digits, scratch), position, position == 0);
}

CellResult integer_hexadecimal_cell(Str digits, std::int32_t position) {
  std::uint8_t scratch[3];
  return radix_numeral(kIntegerHexadecimal, 4, text(digits, scratch), position, position == 0);
}

}  // namespace korva
