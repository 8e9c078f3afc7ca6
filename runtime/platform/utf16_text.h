// UTF-8 and UTF-16 for Windows, plain code with no system call, so it is tested everywhere.
//
// Names: a Windows name is any sequence of 16-bit units, a lone surrogate included (NTFS keeps
// what it is given), so inside the programs a name is WTF-8: UTF-8 in which a lone surrogate is
// the three bytes its code point would have (ED A0..BF 80..BF). utf16_to_wtf8 and wtf8_to_utf16
// go there and back, and back gives the same units, so such a file opens by the name it was
// given. Everything else that is not UTF-8 becomes U+FFFD, one per byte.
//
// Display: a console shows UTF-16 text as it is, whatever its code page, while the program's
// bytes (names in a report included) are UTF-8 (console_win32.cpp writes a console through
// utf8_to_utf16). A lone surrogate of a name is shown as one U+FFFD.
//
// Invariants of utf8_to_utf16: a well-formed sequence becomes its code point (two units above
// U+FFFF); a surrogate's three bytes become one U+FFFD; a byte that starts neither (a stray
// continuation byte, an overlong form, a code point past U+10FFFF) becomes U+FFFD and only that
// byte is taken; a sequence that the end of the bytes cuts short is left for the next call
// unless nothing comes before it, so every call with bytes takes at least one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva::platform {

struct Utf16Prefix {
  std::size_t bytes;  // of the input taken
  std::size_t units;  // of the output written
};

// One sequence at in[0] (n > 0 bytes): its code point and length, where a surrogate's three
// bytes are a sequence; `length` 0 when the byte starts none, and `cut` when the end of the
// bytes comes before the sequence ends.
struct Utf8Sequence {
  std::uint32_t code;
  std::size_t length;
  bool cut;
};
inline Utf8Sequence utf8_sequence(const std::uint8_t* in, std::size_t n) {
  const std::uint8_t b = in[0];
  if (b < 0x80) return {b, 1, false};
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    code = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    code = b & 0x0Fu;
    if (b == 0xE0) low = 0xA0;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    code = b & 0x07u;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {0, 0, false};
  }
  std::size_t k = 1;
  for (; k < length && k < n; ++k) {
    const std::uint8_t c = in[k];
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return {0, 0, false};
    code = (code << 6) | (c & 0x3Fu);
  }
  if (k < length) return {0, 0, true};
  return {code, length, false};
}

inline bool is_surrogate(std::uint32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// Converts the longest prefix of in[0, n) that fits `room` units (room >= 2), for display.
inline Utf16Prefix utf8_to_utf16(const std::uint8_t* in, std::size_t n, char16_t* out,
                                 std::size_t room) {
  std::size_t i = 0, u = 0;
  while (i < n && u < room) {
    const Utf8Sequence s = utf8_sequence(in + i, n - i);
    if (s.cut && i > 0) break;  // cut short: the next call's
    if (s.length == 0) {
      out[u++] = 0xFFFD;
      ++i;
      continue;
    }
    if (s.code >= 0x10000) {
      if (u + 2 > room) break;  // a pair is not split
      const std::uint32_t above = s.code - 0x10000;
      out[u++] = static_cast<char16_t>(0xD800 + (above >> 10));
      out[u++] = static_cast<char16_t>(0xDC00 + (above & 0x3FFu));
    } else {
      out[u++] = is_surrogate(s.code) ? u'\uFFFD' : static_cast<char16_t>(s.code);
    }
    i += s.length;
  }
  return {i, u};
}

// The units of a WTF-8 name (see the top): surrogates given as three bytes each come back as
// those units (a high one and a low one after it join as a pair, as they were).
template <class Unit>
std::basic_string<Unit> wtf8_to_utf16(std::string_view bytes) {
  static_assert(sizeof(Unit) == 2, "16-bit units");
  std::basic_string<Unit> out;
  out.reserve(bytes.size());
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence s = utf8_sequence(in + i, bytes.size() - i);
    if (s.length == 0) {
      out += static_cast<Unit>(0xFFFD);
      ++i;
      continue;
    }
    if (s.code >= 0x10000) {
      out += static_cast<Unit>(0xD800 + ((s.code - 0x10000) >> 10));
      out += static_cast<Unit>(0xDC00 + ((s.code - 0x10000) & 0x3FFu));
    } else {
      out += static_cast<Unit>(s.code);
    }
    i += s.length;
  }
  return out;
}

// Writes the WTF-8 of units[0, n) to `out`, which has room for 3 bytes a unit (a pair is its
// code point's four bytes, a lone surrogate its three); the count of bytes written.
template <class Unit>
std::size_t utf16_to_wtf8(const Unit* units, std::size_t n, char* out) {
  static_assert(sizeof(Unit) == 2, "16-bit units");
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(units[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < n) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (code < 0x80) {
      out[k++] = static_cast<char>(code);
    } else if (code < 0x800) {
      out[k++] = static_cast<char>(0xC0 | (code >> 6));
      out[k++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out[k++] = static_cast<char>(0xE0 | (code >> 12));
      out[k++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out[k++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out[k++] = static_cast<char>(0xF0 | (code >> 18));
      out[k++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out[k++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out[k++] = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return k;
}

// The WTF-8 of a name's units, as a string.
template <class Unit>
std::string utf16_to_wtf8(std::basic_string_view<Unit> units) {
  std::string out(3 * units.size(), '\0');
  out.resize(utf16_to_wtf8(units.data(), units.size(), out.data()));
  return out;
}

}  // namespace korva::platform
