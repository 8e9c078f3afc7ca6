// Conversion of word-list lines into dictionary lines; see convert.h.
#include "tools/dict/convert.h"

#include <string>

namespace dict {
namespace {

// Base letters of U+00C0..U+017F, sixteen to a row: '.' is a letter without an ASCII form (a
// ligature such as Æ or Œ, Ð, Þ, ĸ, ŋ, ſ) or the symbols × and ÷. The umlauts carry their vowel
// here; they and ß are handled before the plain lookup.
constexpr std::string_view kLatinBase =
    "AAAAAA.CEEEEIIII"   // U+00C0
    ".NOOOOO.OUUUUY.."   // U+00D0
    "aaaaaa.ceeeeiiii"   // U+00E0
    ".nooooo.ouuuuy.y"   // U+00F0
    "AaAaAaCcCcCcCcDd"   // U+0100
    "DdEeEeEeEeEeGgGg"   // U+0110
    "GgGgHhHhIiIiIiIi"   // U+0120
    "Ii..JjKk.LlLlLlL"   // U+0130
    "lLlNnNnNn...OoOo"   // U+0140
    "Oo..RrRrRrSsSsSs"   // U+0150
    "SsTtTtTtUuUuUuUu"   // U+0160
    "UuUuWwYyYZzZzZz.";  // U+0170
static_assert(kLatinBase.size() == 0x180 - 0xC0);

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the strict UTF-8 sequence at s[i] (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  const unsigned char second = static_cast<unsigned char>(s[i + 1]);
  if (second < lo || second > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return len;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// The code point of the valid sequence of `len` bytes at s[i].
char32_t utf8_decode(std::string_view s, std::size_t i, std::size_t len) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (len == 1) return b;
  char32_t cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

bool is_blank(char32_t c) {
  return c < 0x20 || c == ' ' || c == 0x7F || (c >= 0x80 && c <= 0xA0) ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool is_symbol(char32_t c) {
  return c < 0x80 || (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 ||
         (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E);
}

}  // namespace

std::size_t letter_count(std::string_view word) {
  // Of a dictionary word's bytes only the letters have bit 0x40 set.
  std::size_t n = 0;
  for (char c : word) n += (static_cast<unsigned char>(c) >> 6) & 1;
  return n;
}

Converted convert(std::string_view line) {
  Converted r;
  convert(line, r);
  return r;
}

void convert(std::string_view line, Converted& r) {
  r.word.clear();
  r.drop = Drop::kNone;
  r.changed = false;
  std::string_view s = line;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.empty()) {
    r.drop = Drop::kEmpty;
    return;
  }
  // Most lines of a word list are dictionary lines already: those need no decoding.
  bool plain = dictionary_format::is_letter(s.front()) && s.size() <= kMaxWordBytes;
  for (std::size_t i = 1; plain && i < s.size(); ++i) plain = dictionary_format::may_follow(s[i]);
  if (plain) {
    r.word.assign(s);
    r.changed = s.size() != line.size();
    return;
  }
  // Each code point in turn, of UTF-8 or else of ISO-8859-1 (one byte each).
  const bool utf8 = is_utf8(s);
  std::string& out = r.word;
  auto fail = [&](Drop d) {
    r.word.clear();
    r.drop = d;
  };
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = utf8 ? utf8_length(s, i) : 1;
    const char32_t c = utf8 ? utf8_decode(s, i, len) : static_cast<unsigned char>(s[i]);
    i += len;
    if (is_ascii_letter(c) || c == '-' || c == '"') {
      out.push_back(static_cast<char>(c));
    } else if (c >= '0' && c <= '9') {
      return fail(Drop::kDigit);
    } else if (is_blank(c)) {
      return fail(Drop::kBlank);
    } else if (c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC) {
      out.push_back(kLatinBase[c - 0xC0]);
      out.push_back('"');
    } else if (c == 0xDF) {
      out += "ss";
    } else if (c == 0x1E9E) {
      out += "SS";
    } else if (c >= 0xC0 && c < 0x180 && kLatinBase[c - 0xC0] != '.') {
      out.push_back(kLatinBase[c - 0xC0]);
    } else if (c == 0x2010 || c == 0x2011) {
      out.push_back('-');  // the Unicode hyphens
    } else if (c >= 0x300 && c <= 0x36F && !out.empty() && is_ascii_letter(out.back())) {
      // A combining accent after a letter: a diaeresis on a, o, u makes the umlaut, any other
      // accent is dropped with its letter kept.
      const char base = out.back();
      if (c == 0x308 && std::string_view("aouAOU").find(base) != std::string_view::npos) {
        out.push_back('"');
      }
    } else if (is_symbol(c)) {
      return fail(Drop::kSymbol);
    } else {
      return fail(Drop::kNoAscii);
    }
  }
  if (out.empty() || !is_ascii_letter(static_cast<unsigned char>(out.front())))
    return fail(Drop::kNotLetter);
  if (out.size() > kMaxWordBytes) return fail(Drop::kTooLong);
  r.changed = out != line;
}

}  // namespace dict
