// UTF-8 as UTF-16, for a Windows console: a console shows UTF-16 text as it is, whatever its
// code page, while the program's bytes (names in a report included) are UTF-8 (console_win32.cpp
// writes a console through this). Plain code with no system call, so it is tested everywhere.
//
// Invariants: a well-formed sequence becomes its code point (two units above U+FFFF); a byte
// that starts none (a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF) becomes U+FFFD and only that byte is taken; a sequence that the end of the bytes
// cuts short is left for the next call unless nothing comes before it, so every call with bytes
// takes at least one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korva::platform {

struct Utf16Prefix {
  std::size_t bytes;  // of the input taken
  std::size_t units;  // of the output written
};

// Converts the longest prefix of in[0, n) that fits `room` units (room >= 2).
inline Utf16Prefix utf8_to_utf16(const std::uint8_t* in, std::size_t n, char16_t* out,
                                 std::size_t room) {
  std::size_t i = 0, u = 0;
  while (i < n && u < room) {
    const std::uint8_t b = in[i];
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (b < 0x80) {
      out[u++] = b;
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      code = b & 0x0Fu;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      code = b & 0x07u;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    std::size_t k = 1;
    for (; length != 0 && k < length && i + k < n; ++k) {
      const std::uint8_t c = in[i + k];
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) break;
      code = (code << 6) | (c & 0x3Fu);
    }
    if (length != 0 && k < length && i + k == n && i > 0) break;  // cut short: the next call's
    if (length == 0 || k < length) {
      out[u++] = 0xFFFD;
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      if (u + 2 > room) break;  // a pair is not split
      code -= 0x10000;
      out[u++] = static_cast<char16_t>(0xD800 + (code >> 10));
      out[u++] = static_cast<char16_t>(0xDC00 + (code & 0x3FFu));
    } else {
      out[u++] = static_cast<char16_t>(code);
    }
    i += length;
  }
  return {i, u};
}

}  // namespace korva::platform
