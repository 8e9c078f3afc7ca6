// Conversion of word-list lines into dictionary lines; see convert.h.
#include "tools/dict/convert.h"

#include <bit>
#include <cstring>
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

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The `k` bytes at p (1 to 8), the first lowest, the rest zero: loads of two, four or eight
// bytes that overlap where k is not one of those (an overlap ORs a byte with itself).
std::uint64_t load_bytes(const char* p, std::size_t k) {
  if (k == 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  }
  if (k >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + k - 4, 4);
    return lo | std::uint64_t{hi} << (8 * (k - 4));
  }
  if (k >= 2) {
    std::uint16_t lo, hi;
    std::memcpy(&lo, p, 2);
    std::memcpy(&hi, p + k - 2, 2);
    return lo | std::uint64_t{hi} << (8 * (k - 2));
  }
  return static_cast<unsigned char>(*p);
}

// Whether each of eight bytes is one a dictionary word may hold after its first (an ASCII
// letter, '-' or '"'): its bit 0x80 set in the result where it is. The tests work on the bytes
// without their bit 0x80, so no sum carries into the next byte; a byte that had it is none.
std::uint64_t word_bytes(std::uint64_t x) {
  const std::uint64_t low = x & ~kHighs;
  const std::uint64_t y = low | 0x2020202020202020ull;                    // letters made small
  const std::uint64_t letter = (y + 0x1F * kOnes) & ~(y + 0x05 * kOnes);  // 0x61 <= y <= 0x7A
  const std::uint64_t dash = ~((low ^ ('-' * kOnes)) + 0x7F * kOnes);
  const std::uint64_t quote = ~((low ^ ('"' * kOnes)) + 0x7F * kOnes);
  return (letter | dash | quote) & ~x & kHighs;
}

// The letters and capitals among eight bytes of a dictionary word (zero bytes count as
// neither): of its bytes only the letters have bit 0x40 set, and of those only the capitals have
// bit 0x20 clear. Each byte's bit goes to its lowest, then one multiplication sums the bytes.
void count_bytes(std::uint64_t x, std::uint64_t& letters, std::uint64_t& capitals) {
  letters += (((x >> 6) & kOnes) * kOnes) >> 56;
  capitals += ((((x >> 6) & ~(x >> 5)) & kOnes) * kOnes) >> 56;
}

// Whether `w` is a dictionary word as it stands (a letter, then letters, '-' and '"'); if so
// its letters and capitals are counted into `r`.
bool plain_word(std::string_view w, Converted& r) {
  const char* p = w.data();
  const std::size_t n = w.size();
  std::uint64_t letters = 0, capitals = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t x = load_bytes(p + i, 8);
      if (word_bytes(x) != kHighs) return false;
      count_bytes(x, letters, capitals);
    }
    if (i < n) {
      const std::size_t k = n - i;
      const std::uint64_t x = load_bytes(p + i, k);
      const std::uint64_t past = kHighs & (~std::uint64_t{0} << (8 * k));  // k < 8 here
      if ((word_bytes(x) | past) != kHighs) return false;
      count_bytes(x, letters, capitals);
    }
  } else {
    for (char c : w) {
      if (!dictionary_format::may_follow(c)) return false;
      const auto x = static_cast<unsigned char>(c);
      letters += (x >> 6) & 1;
      capitals += (x >> 6) & ~(x >> 5) & 1;
    }
  }
  if (!dictionary_format::is_letter(w.front())) return false;
  r.letters = static_cast<std::uint32_t>(letters);
  r.capitals = static_cast<std::uint32_t>(capitals);
  r.first_capital = w.front() <= 'Z';
  return true;
}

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
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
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
  // Most lines of a word list are dictionary lines already: those need no decoding, and their
  // letters and capitals are counted eight bytes at a time.
  if (s.size() <= kMaxWordBytes && plain_word(s, r)) {
    r.word.assign(s);
    r.changed = s.size() != line.size();
    return;
  }
  // Each code point in turn, of UTF-8 or else of ISO-8859-1 (one byte each). None gives more
  // than two bytes of the word, so it is written into room made ahead.
  const bool utf8 = is_utf8(s);
  std::string& out = r.word;
  out.resize(2 * s.size());
  char* const begin = out.data();
  char* o = begin;
  auto fail = [&](Drop d) {
    r.word.clear();
    r.drop = d;
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // ASCII, as the chain below takes it: a word's byte, a digit, a blank, else a symbol.
      ++i;
      if (dictionary_format::may_follow(static_cast<char>(b))) {
        *o++ = static_cast<char>(b);
        continue;
      }
      if (b >= '0' && b <= '9') return fail(Drop::kDigit);
      if (is_blank(b)) return fail(Drop::kBlank);
      return fail(Drop::kSymbol);
    }
    const std::size_t len = utf8 ? utf8_length(s, i) : 1;
    const char32_t c = utf8 ? utf8_decode(s, i, len) : b;
    i += len;
    if (is_blank(c)) {
      return fail(Drop::kBlank);
    } else if (c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC) {
      *o++ = kLatinBase[c - 0xC0];
      *o++ = '"';
    } else if (c == 0xDF) {
      *o++ = 's';
      *o++ = 's';
    } else if (c == 0x1E9E) {
      *o++ = 'S';
      *o++ = 'S';
    } else if (c >= 0xC0 && c < 0x180 && kLatinBase[c - 0xC0] != '.') {
      *o++ = kLatinBase[c - 0xC0];
    } else if (c == 0x2010 || c == 0x2011) {
      *o++ = '-';  // the Unicode hyphens
    } else if (c >= 0x300 && c <= 0x36F && o != begin && is_ascii_letter(o[-1])) {
      // A combining accent after a letter: a diaeresis on a, o, u makes the umlaut, any other
      // accent is dropped with its letter kept.
      const char base = o[-1];
      if (c == 0x308 && std::string_view("aouAOU").find(base) != std::string_view::npos) {
        *o++ = '"';
      }
    } else if (is_symbol(c)) {
      return fail(Drop::kSymbol);
    } else {
      return fail(Drop::kNoAscii);
    }
  }
  out.resize(static_cast<std::size_t>(o - begin));
  if (out.empty() || !is_ascii_letter(static_cast<unsigned char>(out.front())))
    return fail(Drop::kNotLetter);
  if (out.size() > kMaxWordBytes) return fail(Drop::kTooLong);
  r.changed = out != line;
  plain_word(out, r);  // a word, so it counts its letters and capitals
}

}  // namespace dict
