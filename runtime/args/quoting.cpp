// Quoted literals: the first character is the delimiter; inside, a doubled delimiter is one
// delimiter character and "^" starts an escape (^ddd decimal, ^#hh_hh# hexadecimal pairs, ^^ a
// caret, ^@ ^A..^Z ^[ ^\ ^] ^> ^? control bytes). Bytes produced by an escape are not scanned
// again. The text is worked on as a byte buffer that shrinks as escapes are replaced.
#include <string>

#include "runtime/args/arg_text.h"
#include "runtime/args/arguments.h"
#include "runtime/core/exceptions/messages.h"

namespace korva {

using args_detail::bytes_of;
using args_detail::string_of;

namespace {

constinit MethodDescriptor kUnquote{"KORVA$UNQUOTE..STRING", 2};

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineQuoteUnder2 = 26;
constexpr std::int32_t kLineNoTextAfterEscape = 43;
constexpr std::int32_t kLineExpectedSecondDecimal = 49;
constexpr std::int32_t kLineExpectedThirdDecimal = 53;
constexpr std::int32_t kLineDecimalCodeOver255 = 55;
constexpr std::int32_t kLineLeadingUnderscoreHex = 65;
constexpr std::int32_t kLineExpectedHexPairs = 66;
constexpr std::int32_t kLineNoClosingPound = 70;
constexpr std::int32_t kLineExpectedHighHexDigit = 75;
constexpr std::int32_t kLineExpectedLowHexDigit = 82;
constexpr std::int32_t kLineTrailingUnderscoreHex = 92;
constexpr std::int32_t kLineMissingClosingDelimiter = 118;
constexpr std::int32_t kLineControlCharacters = 123;

[[noreturn]] void fail(msg::P m, std::int32_t line, Str text = Str()) {
  raise_exception(msg::error(m), text, line);
}

// Character at a 0-based position, 0 beyond the end.
std::uint8_t at(const std::string& b, std::size_t i) {
  return i < b.size() ? static_cast<std::uint8_t>(b[i]) : 0;
}

// Replaces the hexadecimal sequence whose "^" is at i; returns the number of bytes produced.
std::size_t hex_sequence(std::string& b, std::size_t i) {
  std::size_t j = i + 2;
  if (j < b.size() && b[j] == '_') fail(msg::P::LeadingUnderscoreHex, kLineLeadingUnderscoreHex);
  if (j < b.size() && b[j] == '#') fail(msg::P::ExpectedHexPairs, kLineExpectedHexPairs);
  std::string produced;
  for (;;) {
    if (j >= b.size()) fail(msg::P::NoClosingPound, kLineNoClosingPound);
    if (b[j] == '#') break;
    int high = hex_value(at(b, j));
    if (high < 0) fail(msg::P::ExpectedHexDigit, kLineExpectedHighHexDigit);
    int low = hex_value(at(b, j + 1));
    if (low < 0) fail(msg::P::ExpectedHexDigit, kLineExpectedLowHexDigit);
    produced.push_back(static_cast<char>(high * 16 + low));
    j += 2;
    if (j < b.size() && b[j] == '_') {
      ++j;
      if (j < b.size() && b[j] == '#')
        fail(msg::P::TrailingUnderscoreHex, kLineTrailingUnderscoreHex);
    }
  }
  b.replace(i, j - i + 1, produced);
  return produced.size();
}

}  // namespace

void unquote(String& text, String& rest) {
  MethodFrame frame(kUnquote);
  std::string b = bytes_of(text);
  if (b.size() < 2) fail(msg::P::QuoteUnder2, kLineQuoteUnder2);
  const char q = b[0];
  std::size_t i = 1;
  bool closed = false;
  while (i < b.size()) {
    const std::uint8_t c = static_cast<std::uint8_t>(b[i]);
    if (c == static_cast<std::uint8_t>(q)) {
      if (i + 1 == b.size() || b[i + 1] != q) {
        closed = true;
        break;
      }
      b.erase(i + 1, 1);  // a doubled delimiter stands for one
      ++i;
      continue;
    }
    if (c != '^') {
      ++i;
      continue;
    }
    if (i + 1 == b.size()) fail(msg::P::NoTextAfterEscape, kLineNoTextAfterEscape);
    const std::uint8_t e = at(b, i + 1);
    if (is_digit(e)) {
      if (!is_digit(at(b, i + 2))) fail(msg::P::Expected3Decimal, kLineExpectedSecondDecimal);
      if (!is_digit(at(b, i + 3))) fail(msg::P::Expected3Decimal, kLineExpectedThirdDecimal);
      int value = (e - '0') * 100 + (at(b, i + 2) - '0') * 10 + (at(b, i + 3) - '0');
      if (value > 255) fail(msg::P::DecimalCodeOver255, kLineDecimalCodeOver255);
      b.replace(i, 4, 1, static_cast<char>(value));
      ++i;
    } else if (e == '#') {
      i += hex_sequence(b, i);
    } else {
      std::uint8_t byte;
      std::uint8_t upper = (e >= 'a' && e <= 'z') ? static_cast<std::uint8_t>(e - 0x20) : e;
      if (e == '^') {
        byte = '^';
      } else if (upper == '>' || upper == '?' || (upper >= '@' && upper <= ']')) {
        byte = upper & 31;
      } else {
        const char context[4] = {'\'', '^', static_cast<char>(e), '\''};
        String shown = string_of(std::string_view(context, 4));
        fail(msg::P::ControlCharacters, kLineControlCharacters, shown);
      }
      b.replace(i, 2, 1, static_cast<char>(byte));
      ++i;
    }
  }
  if (!closed) fail(msg::P::MissingClosingDelimiter, kLineMissingClosingDelimiter);
  rest = string_of(std::string_view(b).substr(i + 1));
  text = string_of(std::string_view(b).substr(1, i - 1));
}

}  // namespace korva
