// A plain model of quoted literals, written from their rules on std::string, for the fuzz
// targets: the first character is the delimiter; two delimiters stand for one; "^" starts an
// escape (three decimal digits, a "#...#" run of hexadecimal pairs with single "_" between
// pairs, "^^", or one of > ? @ A..Z [ \ ] in either case for bytes 30, 31, 0, 1..26, 27, 28,
// 29). Bytes produced by an escape are not scanned again. Either the content and the rest after
// the closing delimiter, or the error with its line and context text.
#pragma once

#include <cstdint>
#include <string>

namespace korva::fuzz {

struct UnquoteResult {
  bool ok = false;
  std::string content, rest;  // when ok
  std::string message;        // when not ok
  std::int32_t line = 0;
  std::string context;
};

inline UnquoteResult model_unquote(std::string s) {
  UnquoteResult r;
  auto fail = [&](const char* m, std::int32_t line, std::string ctx = std::string()) {
    r.ok = false;
    r.message = m;
    r.line = line;
    r.context = std::move(ctx);
    return r;
  };
  auto is_dec = [](unsigned char c) { return c >= '0' && c <= '9'; };
  auto hex_val = [](unsigned char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (s.size() < 2) return fail("Quote under 2 characters long.", 26);
  const char q = s[0];
  std::size_t i = 1;  // 0-based index of the character under the scan
  bool closed = false;
  while (i < s.size()) {
    const char c = s[i];
    if (c == q) {
      if (i + 1 == s.size() || s[i + 1] != q) {
        closed = true;
        break;
      }
      s.erase(i + 1, 1);
      ++i;
      continue;
    }
    if (c != '^') {
      ++i;
      continue;
    }
    if (i + 1 == s.size())
      return fail(
          "No text after escape (??"
          "?).",
          43);
    const unsigned char e = static_cast<unsigned char>(s[i + 1]);
    if (is_dec(e)) {
      if (i + 2 >= s.size() || !is_dec(s[i + 2]))
        return fail("Expected 3 decimal digits in a literal character.", 49);
      if (i + 3 >= s.size() || !is_dec(s[i + 3]))
        return fail("Expected 3 decimal digits in a literal character.", 53);
      int v = (e - '0') * 100 + (s[i + 2] - '0') * 10 + (s[i + 3] - '0');
      if (v > 255) return fail("Decimal character code is over 255.", 55);
      s.replace(i, 4, 1, static_cast<char>(v));
      i += 1;
      continue;
    }
    if (e == '#') {
      std::size_t j = i + 2;
      if (j < s.size() && s[j] == '_')
        return fail("A leading undercore is not allowed in a hexadecimal quote sequence.", 65);
      if (j < s.size() && s[j] == '#') return fail("Expected pairs of hexadecimal digits.", 66);
      std::string produced;
      for (;;) {
        if (j >= s.size()) return fail("No closing pound sign in a hexadecimal sequence.", 70);
        if (s[j] == '#') break;
        int hi = hex_val(static_cast<unsigned char>(s[j]));
        if (hi < 0) return fail("Expected a hexadecimal digit in a quote sequence.", 75);
        int lo = j + 1 < s.size() ? hex_val(static_cast<unsigned char>(s[j + 1])) : -1;
        if (lo < 0) return fail("Expected a hexadecimal digit in a quote sequence.", 82);
        produced += static_cast<char>(hi * 16 + lo);
        j += 2;
        if (j < s.size() && s[j] == '_') {
          ++j;
          if (j < s.size() && s[j] == '#')
            return fail("A trailing undercore is not allowed in a hexadecimal quote sequence.", 92);
        }
      }
      s.replace(i, j + 1 - i, produced);
      i += produced.size();
      continue;
    }
    unsigned char up = (e >= 'a' && e <= 'z') ? static_cast<unsigned char>(e - 32) : e;
    char byte;
    if (e == '^') {
      byte = '^';
    } else if (up == '>' || up == '?' || up == '@' || (up >= 'A' && up <= 'Z') || up == '[' ||
               up == '\\' || up == ']') {
      byte = static_cast<char>(up & 31);
    } else {
      return fail("Control characters in quotes must be letters or:  > ? @ [ / ]", 123,
                  std::string("'^") + static_cast<char>(e) + "'");
    }
    s.replace(i, 2, 1, byte);
    i += 1;
  }
  if (!closed) return fail("Missing closing delimiter.", 118);
  r.ok = true;
  r.content = s.substr(1, i - 1);
  r.rest = s.substr(i + 1);
  return r;
}

}  // namespace korva::fuzz
