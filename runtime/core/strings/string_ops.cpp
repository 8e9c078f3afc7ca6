// Operations on string values. Every result is fresh and canonical (1..3 characters in the
// word, 4..255 in a short hunk, 256 and more in a long hunk); operands are only read.
//
// New hunks come from new_hunk, whose last cell is already zero; each routine writes the header
// and exactly the text bytes, so the padding after the text stays zero. Text is moved with
// memcpy, which copies whole words wherever the offsets allow.
#include "runtime/core/strings/string_ops.h"

#include <cstring>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/hunk_chunks.h"

namespace korva_run {

using korva::bytes;
using korva::msg::L;
namespace msg = korva::msg;
using korva::MethodDescriptor;
using korva::MethodFrame;

constinit MethodDescriptor kAppendA{"KORVA_RUN$APPEND.A", 3};

namespace {

constinit MethodDescriptor kChopLong{"KORVA_RUN$CHOP.LONG", 3};
constinit MethodDescriptor kLeftLong{"KORVA_RUN$LEFT.LONG", 3};
constinit MethodDescriptor kMiddleLong{"KORVA_RUN$MIDDLE.LONG", 4};
constinit MethodDescriptor kMiddleHunk{"KORVA_RUN$MIDDLE.HUNK", 4};
constinit MethodDescriptor kUpS{"KORVA_RUN$UP.S", 2};
constinit MethodDescriptor kLoS{"KORVA_RUN$LO.S", 2};

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineAppendHunks = 77;
constexpr std::int32_t kLineAppendToNullLeft = 148;
constexpr std::int32_t kLineAppendToImmediate = 151;
constexpr std::int32_t kLineRightAppendNull = 194;
constexpr std::int32_t kLineAppendToNull = 246;

using korva::imm_chars;
using korva::imm_length;
constexpr Str pack(std::uint32_t chars, std::uint32_t n) { return korva::pack_immediate(chars, n); }

// A hunk for n >= 4 characters with its header written; *text receives its text.
Str new_text_hunk(std::uint32_t n, std::uint8_t** text) {
  Addr t;
  Str r = new_string_hunk(n, &t);
  *text = bytes(t);
  return r;
}

// A canonical string of the n bytes at p.
Str text_result(const std::uint8_t* p, std::uint32_t n) {
  if (n <= 3) return korva::make_immediate(p, n);
  std::uint8_t* t;
  Str r = new_text_hunk(n, &t);
  std::memcpy(t, p, n);
  return r;
}

template <std::uint8_t (*Map)(std::uint8_t)>
Str map_case(MethodDescriptor& method, Str s) {
  if (!s.is_pointer()) {
    // Each of the three character bytes independently; zero bytes are not letters.
    std::uint32_t w = s.w;
    std::uint32_t r = w & 0xFFu;
    for (int shift = 8; shift <= 24; shift += 8)
      r |= std::uint32_t(Map(static_cast<std::uint8_t>(w >> shift))) << shift;
    return Str(r);
  }
  MethodFrame frame(method);
  std::uint32_t n = s.length();
  const std::uint8_t* src = s.hunk_text();
  std::uint8_t* dst;
  Str r = new_text_hunk(n, &dst);
  for (std::uint32_t i = 0; i < n; ++i) dst[i] = Map(src[i]);
  return r;
}

std::uint8_t upper_byte(std::uint8_t c) { return korva::ascii_upper(c); }
std::uint8_t lower_byte(std::uint8_t c) { return korva::ascii_lower(c); }

}  // namespace

// ---- concatenation ---------------------------------------------------------------------------

void raise_append_too_long(bool left_is_pointer, bool right_is_pointer) {
  // Only a pointer operand can make a result that long.
  const std::int32_t line = left_is_pointer
                                ? (right_is_pointer ? kLineAppendHunks : kLineAppendByte)
                                : kLineAppendToImmediate;
  korva::raise_from(kAppendA, msg::library_fault(L::AppendTooLong), Str(), line);
}

namespace {
// The checks in their order, then a hunk for the result (or the word when it still fits).
[[gnu::noinline]] Str append_general(Str right, Str left) {
  if (right.is_pointer() && left.empty())
    korva::raise_from(kAppendA, msg::library_fault(L::AppendToNull), Str(), kLineAppendToNullLeft);
  if (right.empty())
    korva::raise_from(kAppendA, msg::library_fault(L::RightAppendNull), Str(),
                      kLineRightAppendNull);
  if (left.empty())
    korva::raise_from(kAppendA, msg::library_fault(L::AppendToNull), Str(), kLineAppendToNull);

  std::uint32_t ll = left.length();
  std::uint32_t rl = right.length();
  std::uint32_t total = ll + rl;  // each at most 2^24 - 1: no wrap
  if (total > korva::kMaxStringLength) raise_append_too_long(left.is_pointer(), right.is_pointer());
  if (total <= 3) return pack(imm_chars(left) | (imm_chars(right) >> (8 * ll)), total);

  MethodFrame frame(kAppendA);
  std::uint8_t s1[3], s2[3];
  std::uint32_t n;
  const std::uint8_t* lt = korva::text_of(left, s1, &n);
  const std::uint8_t* rt = korva::text_of(right, s2, &n);
  std::uint8_t* dst;
  Str r = new_text_hunk(total, &dst);
  std::memcpy(dst, lt, ll);
  std::memcpy(dst + ll, rt, rl);
  return r;
}
}  // namespace

Str append_a(Str right, Str left) {
  // Two immediate operands whose result fits the word: no check can fail, nothing is allocated.
  if (left.is_immediate() && right.is_immediate()) {
    std::uint32_t ll = imm_length(left);
    std::uint32_t total = ll + imm_length(right);
    if (total <= 3) return pack(imm_chars(left) | (imm_chars(right) >> (8 * ll)), total);
  }
  return append_general(right, left);
}

Str concat(Str a, Str b, std::int32_t /*line*/) {
  if (a.empty()) return korva::string_copy(b);
  if (b.empty()) return korva::string_copy(a);
  return append_a(b, a);
}

// ---- slices ----------------------------------------------------------------------------------

Str chop_long(Str s, std::int32_t n) {
  if (n < 0) n = 0;
  std::uint32_t len = s.length();
  if (static_cast<std::uint32_t>(n) >= len) return Str();
  const std::uint8_t* src = s.is_pointer() ? s.hunk_text() : nullptr;
  if (!src) return pack(imm_chars(s) << (8 * n), len - n);
  MethodFrame frame(kChopLong);
  return text_result(src + n, len - static_cast<std::uint32_t>(n));
}

Str left_long(Str s, std::int32_t n) {
  if (n <= 0) return Str();
  std::uint32_t len = s.length();
  std::uint32_t k = static_cast<std::uint32_t>(n) < len ? static_cast<std::uint32_t>(n) : len;
  if (!s.is_pointer()) return k >= len ? s : korva::leading_immediate(s, k);
  MethodFrame frame(kLeftLong);
  return text_result(s.hunk_text(), k);
}

namespace {
// Characters a..b (1-based, clamped) of text, in that direction.
Str slice(const std::uint8_t* text, std::uint32_t a, std::uint32_t b) {
  if (b >= a) {
    std::uint32_t count = b - a + 1;
    if (count <= 3) return korva::make_immediate(text + a - 1, count);
    MethodFrame frame(kMiddleHunk);
    return text_result(text + a - 1, count);
  }
  std::uint32_t count = a - b + 1;
  std::uint8_t small[3];
  std::uint8_t* dst = small;
  Str r;
  if (count <= 3) {
    for (std::uint32_t i = 0; i < count; ++i) small[i] = text[a - 1 - i];
    return korva::make_immediate(small, count);
  }
  MethodFrame frame(kMiddleHunk);
  r = new_text_hunk(count, &dst);
  for (std::uint32_t i = 0; i < count; ++i) dst[i] = text[a - 1 - i];
  return r;
}
}  // namespace

Str middle_long(Str s, std::int32_t a, std::int32_t b) {
  // Callers pass a, b >= 1; smaller indices are read as 1 so that no byte outside the text is
  // ever touched.
  std::uint32_t ua = a < 1 ? 1u : static_cast<std::uint32_t>(a);
  std::uint32_t ub = b < 1 ? 1u : static_cast<std::uint32_t>(b);
  std::uint32_t len = s.length();
  if (ua > len && ub > len) return Str();
  if (!s.is_pointer()) return middle_head(s, a, b);
  MethodFrame frame(kMiddleLong);
  if (ua > len) ua = len;
  if (ub > len) ub = len;
  return middle_hunk(s.hunk_text_addr(), static_cast<std::int32_t>(ua),
                     static_cast<std::int32_t>(ub));
}

Str middle_head(Str s, std::int32_t a, std::int32_t b) {
  std::uint32_t len = s.is_pointer() ? 0 : imm_length(s);
  std::uint32_t ua = a < 1 ? 1u : static_cast<std::uint32_t>(a);
  std::uint32_t ub = b < 1 ? 1u : static_cast<std::uint32_t>(b);
  if (len == 0 || (ua > len && ub > len)) return Str();
  if (ua > len) ua = len;
  if (ub > len) ub = len;
  std::uint8_t chars[3] = {s.imm_char(0), s.imm_char(1), s.imm_char(2)};
  return slice(chars, ua, ub);
}

Str middle_hunk(Addr text, std::int32_t a, std::int32_t b) {
  return slice(bytes(text), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
}

// ---- case mapping and text access ------------------------------------------------------------

Str up_s(Str s) { return map_case<upper_byte>(kUpS, s); }
Str lo_s(Str s) { return map_case<lower_byte>(kLoS, s); }

TextAccess do_string(Str s, std::uint8_t* scratch) {
  TextAccess t;
  t.text = korva::text_of(s, scratch, &t.length);
  return t;
}

// ---- inline operations -----------------------------------------------------------------------

std::uint8_t char_at(Str s, std::int32_t i, std::int32_t line) {
  if (i <= 0) korva::raise_exception(korva::rc::kIndexLe0, Str(), line);
  std::uint32_t ui = static_cast<std::uint32_t>(i);
  if (!s.is_pointer()) return ui <= imm_length(s) ? s.imm_char(ui - 1) : 0;
  return ui <= s.length() ? s.hunk_text()[ui - 1] : 0;
}

Str head(Str s, std::int32_t n, std::int32_t line) {
  if (n < 0) korva::raise_exception(korva::rc::kIndexUnder0, Str(), line);
  if (n == 0) return Str();
  if (!s.is_pointer()) return left_long(s, n);
  if (n <= 3) return korva::leading_immediate(s, static_cast<std::uint32_t>(n));
  return left_long(s, n);
}

Str tail(Str s, std::int32_t n, std::int32_t line) {
  if (n < 0) korva::raise_exception(korva::rc::kIndexUnder0, Str(), line);
  return chop_long(s, n);
}

// ---- system paths ------------------------------------------------------------------------------

Addr system_path(Str path) {
  if (path.empty()) return 0;
  std::uint8_t scratch[3];
  std::uint32_t n;
  const std::uint8_t* src = korva::text_of(path, scratch, &n);
  Addr buffer;
  new_hunk_buffer(path.is_pointer() ? n : 4, &buffer);
  std::uint8_t* dst = bytes(buffer);
  for (std::uint32_t i = 0; i < n; ++i) dst[i] = src[i] == '/' ? '\\' : src[i];
  dst[n] = 0;
  return buffer;
}

void free_system_path(Str path, Addr buffer) {
  if (buffer == 0) return;
  free_hunk(path.is_pointer() ? path.length() + 2 : 6, buffer);
}

}  // namespace korva_run

// ---- library methods ---------------------------------------------------------------------------

namespace korva {

namespace {
constinit MethodDescriptor kHasPrefix{"KORVA$HAS.PREFIX..STRING", 3, kSafeMethod};
constinit MethodDescriptor kIsAlpha{"KORVA$IS.ALPHA..BYTE", 2, kSafeMethod};
constinit MethodDescriptor kStringToC{"KORVA$STRING.TO.C", 2, kSafeMethod};

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLinePrefixEmpty = 11;
constexpr std::int32_t kLineZeroInCString = 13;
}  // namespace

namespace {

// ascii_upper of eight bytes at once: 'a'..'z' lose 0x20, every other byte stays.
inline std::uint64_t upper8(std::uint64_t x) {
  const std::uint64_t low7 = x & 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t from_a = low7 + 0x1F1F1F1F1F1F1F1Full;  // bit 7: low 7 bits >= 'a'
  const std::uint64_t past_z = low7 + 0x0505050505050505ull;  // bit 7: low 7 bits > 'z'
  const std::uint64_t lower = from_a & ~past_z & ~x & 0x8080808080808080ull;
  return x - (lower >> 2);
}

}  // namespace

bool has_prefix(Str s, Str prefix) {
  MethodFrame frame(kHasPrefix);
  return guarded(
      frame,
      [&] {
        if (prefix.empty())
          raise_exception(msg::fault(msg::P::PrefixEmpty), Str(), kLinePrefixEmpty);
        if (s.is_pointer() && prefix.is_pointer()) {
          const std::uint8_t* sh = bytes(s.hunk());
          const std::uint8_t* ph = bytes(prefix.hunk());
          const std::uint32_t m = ph[0];
          if (sh[0] != 0 && m != 0) {
            // Two short hunks: positions 1..m of each, upper-cased, eight at a time.
            if (m > sh[0]) return false;
            return short_hunks_agree(sh, ph, m, upper8);
          }
        }
        // The upper-cased head of s against the upper-cased prefix, compared in place.
        std::uint8_t s1[3], s2[3];
        std::uint32_t n, m;
        const std::uint8_t* st = text_of(s, s1, &n);
        const std::uint8_t* pt = text_of(prefix, s2, &m);
        if (m > n) return false;
        for (std::uint32_t i = 0; i < m; ++i)
          if (ascii_upper(st[i]) != ascii_upper(pt[i])) return false;
        return true;
      },
      [] { safe_check(); });
}

bool is_alpha(std::uint8_t c) {
  MethodFrame frame(kIsAlpha);
  return guarded(
      frame, [&] { return ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z'; }, [] { safe_check(); });
}

void string_to_c(Str s, std::uint8_t* buffer) {
  MethodFrame frame(kStringToC);
  guarded(
      frame,
      [&] {
        std::uint8_t scratch[3];
        std::uint32_t n;
        const std::uint8_t* t = text_of(s, scratch, &n);
        for (std::uint32_t i = 0; i < n; ++i) {
          if (t[i] == 0) raise_exception(msg::fault(msg::P::ZeroInCString), s, kLineZeroInCString);
          buffer[i] = t[i];
        }
        buffer[n] = 0;
      },
      [] { safe_check(); });
}

}  // namespace korva
