// The string value: every string of the system in one 32-bit word.
//
//   word == 0            the empty string
//   bit 0 == 0, word!=0  immediate: bits 31..24 first char, 23..16 second, 15..8 third,
//                        bits 4..3 length (1..3); all other bits and unused char bytes 0
//   bit 0 == 1           pointer: word - 1 is the address of the string's hunk
//
// Hunk (4-byte aligned, little-endian, zero-padded to a whole cell):
//   short (length 1..255):          byte 0 = length, bytes 1..length = text
//   long  (length 256..2^24-1):     bytes 0..3 = length * 256 (byte 0 is 0), bytes 4.. = text
//
// Canonical form: 1..3 characters are always immediate and a hunk always holds 4 or more, so two
// strings are equal exactly when their words are equal or their hunks hold the same cells.
//
// Ownership: a variable that holds a pointer string owns its hunk (`String`, RAII); a `Str`
// passed as an argument is borrowed and must not be released or kept past its owner. Results of
// string operations are new hunks owned by the receiver.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/platform/address_space.h"

namespace korva {

inline constexpr std::uint32_t kMaxStringLength = (1u << 24) - 1;
// The longest text a short hunk holds (its length byte is the length); longer ones are long.
inline constexpr std::uint32_t kShortHunkMax = 255;

// The bare word. Trivially copyable; carries no ownership.
struct Str {
  std::uint32_t w = 0;

  constexpr Str() = default;
  constexpr explicit Str(std::uint32_t word) : w(word) {}

  constexpr bool empty() const { return w == 0; }
  constexpr bool is_immediate() const { return w != 0 && (w & 1u) == 0; }
  constexpr bool is_pointer() const { return (w & 1u) != 0; }
  // Hunk address of a pointer string.
  constexpr Addr hunk() const { return w - 1; }

  // Header byte 0 of the hunk: nonzero = short length, zero = long.
  std::uint8_t hunk_byte0() const { return load8(hunk()); }

  std::uint32_t length() const {
    if (!is_pointer()) return (w >> 3) & 3u;
    std::uint32_t header = load32(hunk());
    std::uint32_t b0 = header & 0xFFu;
    return b0 ? b0 : header >> 8;
  }

  // Text of a pointer string (host pointer). Short hunks: at hunk + 1; long: at hunk + 4.
  const std::uint8_t* hunk_text() const {
    return hunk_byte0() ? bytes(hunk() + 1) : bytes(hunk() + 4);
  }
  Addr hunk_text_addr() const { return hunk_byte0() ? hunk() + 1 : hunk() + 4; }

  // Character i (0-based) of an immediate string.
  constexpr std::uint8_t imm_char(unsigned i) const {
    return static_cast<std::uint8_t>(w >> (24 - 8 * i));
  }
};
static_assert(sizeof(Str) == 4);
static_assert(std::is_trivially_copyable_v<Str>);

// ---- immediate strings: decoding and building ------------------------------------------------
//
// Every routine that takes an immediate word apart or packs one goes through these.

// Length of an immediate (or empty) string: bits 4..3.
constexpr std::uint32_t imm_length(Str s) { return (s.w >> 3) & 3u; }
// The character bits of an immediate word (length bits cleared): the characters in the high
// bytes, text order from bit 31 down.
constexpr std::uint32_t imm_chars(Str s) { return s.w & 0xFFFFFF00u; }
// An immediate string of n (0..3) characters from character bits laid out as imm_chars gives
// them (the bytes past n must be 0); n = 0 gives the empty string.
constexpr Str pack_immediate(std::uint32_t chars, std::uint32_t n) {
  return Str(n ? (chars | (n << 3)) : 0);
}

constexpr Str make_immediate(std::uint8_t c1) { return Str((std::uint32_t(c1) << 24) | (1u << 3)); }
constexpr Str make_immediate(std::uint8_t c1, std::uint8_t c2) {
  return Str((std::uint32_t(c1) << 24) | (std::uint32_t(c2) << 16) | (2u << 3));
}
constexpr Str make_immediate(std::uint8_t c1, std::uint8_t c2, std::uint8_t c3) {
  return Str((std::uint32_t(c1) << 24) | (std::uint32_t(c2) << 16) | (std::uint32_t(c3) << 8) |
             (3u << 3));
}
// 1..3 bytes packed into a word (n = 0 gives the empty string).
constexpr Str make_immediate(const std::uint8_t* p, std::uint32_t n) {
  std::uint32_t w = 0;
  for (std::uint32_t i = 0; i < n; ++i) w |= std::uint32_t(p[i]) << (24 - 8 * i);
  return Str(n ? (w | (n << 3)) : 0);
}

// Immediate constant from a literal of 1..3 characters: imm("ab").
template <std::size_t N>
consteval Str imm(const char (&s)[N]) {
  static_assert(N >= 2 && N <= 4, "immediate strings hold 1 to 3 characters");
  std::uint32_t w = 0;
  for (std::size_t i = 0; i + 1 < N; ++i)
    w |= std::uint32_t(static_cast<std::uint8_t>(s[i])) << (24 - 8 * i);
  return Str(w | (std::uint32_t(N - 1) << 3));
}

inline constexpr Str kEmpty{};
inline constexpr Str kCrLf = make_immediate(13, 10);
static_assert(imm(":").w == 0x3A000008u);
static_assert(imm(" ").w == 0x20000008u);
static_assert(kCrLf.w == 0x0D0A0010u);
static_assert(imm("ab").w == 0x61620010u);

// The first three characters of a pointer string packed as imm_chars packs an immediate's
// (short hunk: header bytes 1..3; long hunk: text bytes 0..2).
inline std::uint32_t hunk_head_chars(Str p) {
  const std::uint8_t* h = bytes(p.hunk());
  std::uint32_t cell;
  if (h[0] != 0) [[likely]] {
    std::memcpy(&cell, h, 4);
    return __builtin_bswap32(cell) << 8;
  }
  std::memcpy(&cell, h + 4, 4);
  return __builtin_bswap32(cell) & 0xFFFFFF00u;
}

// The character bits of the first n (0..3) characters, as imm_chars lays them out.
constexpr std::uint32_t imm_char_mask(std::uint32_t n) { return n ? ~0u << (32 - 8 * n) : 0u; }

// The first n characters (1..3, at most the string's length) of any string, as an immediate.
inline Str leading_immediate(Str s, std::uint32_t n) {
  const std::uint32_t chars = s.is_pointer() ? hunk_head_chars(s) : imm_chars(s);
  return pack_immediate(chars & imm_char_mask(n), n);
}

// ---- length, text, equality, order --------------------------------------------------------

inline std::uint32_t length(Str s) { return s.length(); }

// Text access for every form: for immediate strings the characters are unpacked into scratch
// (3 bytes). Returns the text pointer; *len receives the length.
inline const std::uint8_t* text_of(Str s, std::uint8_t scratch[3], std::uint32_t* len) {
  if (s.is_pointer()) {
    *len = s.length();
    return s.hunk_text();
  }
  std::uint32_t n = imm_length(s);
  scratch[0] = s.imm_char(0);
  scratch[1] = s.imm_char(1);
  scratch[2] = s.imm_char(2);
  *len = n;
  return scratch;
}

// Equal when the same word, or both hunks hold the same header and text cells.
inline bool equal(Str a, Str b) {
  if (a.w == b.w) return true;
  if (!a.is_pointer() || !b.is_pointer()) return false;
  Addr ha = a.hunk(), hb = b.hunk();
  std::uint32_t header = load32(ha);
  if (header != load32(hb)) return false;
  std::uint32_t b0 = header & 0xFFu;
  // Bytes from the start of the hunk up to and including the last text byte.
  std::uint32_t span = b0 ? b0 + 1 : (header >> 8) + 4;
  std::uint32_t cells = (span + 3) / 4;
  if (cells > 8) return std::memcmp(bytes(ha + 4), bytes(hb + 4), (cells - 1) * 4) == 0;
  // Short hunks: whole cells, the last one zero-padded.
  for (std::uint32_t i = 1; i < cells; ++i) {
    if (load32(ha + 4 * i) != load32(hb + 4 * i)) return false;
  }
  return true;
}

// Byte-wise order on unsigned characters; a proper prefix orders first. <0, 0 or >0.
inline int compare(Str a, Str b) {
  if (a.w == b.w) return 0;
  if (!a.is_pointer() && !b.is_pointer()) return a.w < b.w ? -1 : 1;
  if (!a.is_pointer() || !b.is_pointer()) {
    // One immediate (or empty) against a pointer string: compare the first three characters.
    bool a_imm = !a.is_pointer();
    Str im = a_imm ? a : b;
    Str p = a_imm ? b : a;
    std::uint32_t packed = hunk_head_chars(p);
    std::uint32_t iw = imm_chars(im);
    int r = iw < packed ? -1 : (iw > packed ? 1 : -1);  // tie: the pointer string is greater
    return a_imm ? r : -r;
  }
  std::uint32_t la, lb;
  std::uint8_t s1[3], s2[3];
  const std::uint8_t* ta = text_of(a, s1, &la);
  const std::uint8_t* tb = text_of(b, s2, &lb);
  std::uint32_t n = la < lb ? la : lb;
  int r = std::memcmp(ta, tb, n);
  if (r != 0) return r;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

inline bool less(Str a, Str b) { return compare(a, b) < 0; }

// A view of the text (for tests and native routines). Immediate strings need the scratch.
inline std::string_view view(Str s, std::uint8_t scratch[3]) {
  std::uint32_t n;
  const std::uint8_t* p = text_of(s, scratch, &n);
  return std::string_view(reinterpret_cast<const char*>(p), n);
}

// True for the empty string, immediate strings and constants of the static segment: values
// that need no release and no copy.
inline bool is_static_string(Str s) {
  return !s.is_pointer() || s.hunk() - space::kStaticBase < space::kStaticSize;
}

// ---- the string release routine and deep copy (defined with the hunk allocator) ----------------

// Frees the hunk of a pointer string by its header; does nothing for other forms.
void string_release(Str s);
// A fresh, owned copy: pointer strings get a new hunk, other forms are the same word.
Str string_copy(Str s);

// ---- String: a variable that owns its value ------------------------------------------------

class String {
 public:
  String() = default;
  // Copies a borrowed value (a pointer string is deep-copied).
  explicit String(Str borrowed) : s_(string_copy(borrowed)) {}
  ~String() { string_release(s_); }

  String(const String& o) : s_(string_copy(o.s_)) {}
  String(String&& o) noexcept : s_(o.s_) { o.s_ = Str(); }
  String& operator=(const String& o) {
    assign(o.s_);
    return *this;
  }
  String& operator=(String&& o) noexcept {
    if (this != &o) {
      string_release(s_);
      s_ = o.s_;
      o.s_ = Str();
    }
    return *this;
  }

  // Takes over a fresh result that nobody else owns.
  static String adopt(Str fresh) {
    String r;
    r.s_ = fresh;
    return r;
  }
  void reset(Str fresh) {
    if (fresh.w != s_.w) string_release(s_);
    s_ = fresh;
  }
  // Assignment of a value owned elsewhere: same word does nothing; else copy.
  void assign(Str borrowed);
  // Gives up ownership.
  Str release() {
    Str r = s_;
    s_ = Str();
    return r;
  }
  void clear() { reset(Str()); }

  Str get() const { return s_; }
  operator Str() const { return s_; }
  std::uint32_t length() const { return s_.length(); }
  bool empty() const { return s_.empty(); }
  // Address of the word itself (for routines that write a result into a variable).
  Str* slot() { return &s_; }

 private:
  Str s_;
};
static_assert(sizeof(String) == 4);

// ---- static string constants -------------------------------------------------------------------

// A constant of 4 or more characters, laid out in the static segment with the hunk layout.
// Declare at namespace scope (or as a function-local static): it is placed before elaboration,
// or at once if it is constructed later. Its value is never released.
class StaticString {
 public:
  explicit StaticString(std::string_view text);
  Str value() const { return value_; }
  operator Str() const { return value_; }
  std::string_view text() const { return text_; }

  // Places every registered constant (called once by start-up; idempotent).
  static void layout_all();

 private:
  void place();
  std::string_view text_;
  Str value_;
  StaticString* next_ = nullptr;
};

// Any literal as a string value: immediate for 1..3 characters, else a static hunk. For use in
// tables built at start-up; hot paths keep their constants in StaticString objects.
Str static_text(std::string_view text);

}  // namespace korva
