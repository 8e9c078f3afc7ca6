// Operations on string values: concatenation, head, tail and middle slices, case mapping, text
// access, the library's prefix and letter tests, the zero-terminated copy and the system path
// buffer.
//
// Invariants:
//   - Operands are borrowed: never released, never changed.
//   - Every string result is a fresh `korva::Str` in canonical form (0 characters empty, 1..3
//     immediate, 4..255 a short hunk, 256 and more a long hunk) and is owned by the caller, who
//     releases it (usually by adopting it: `String::adopt(append_a(r, l))`). A result may be the
//     same word as an immediate operand; immediate words own nothing.
//   - Operations whose operands are immediate and whose result has 3 characters or fewer work
//     inside the word and allocate nothing.
//   - Characters are numbered from 1; counts are numbers of characters. Case mapping touches
//     only the ASCII letters.
#pragma once

#include <cstdint>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/strings/string_value.h"

namespace korva_run {

using korva::Addr;
using korva::Str;

// ---- runtime routines ------------------------------------------------------------------------

// KORVA_RUN$APPEND.A: left followed by right. Both operands must be non-empty; an empty one is
// a fault ("NYI:  Appending to a null string." / "NYI:  Right append is null."), and so is a
// result longer than 2^24 - 1 characters.
Str append_a(Str right, Str left);
// Its descriptor: other builders of strings that fail on the same length limit raise as it.
extern korva::MethodDescriptor kAppendA;
// The source line of APPEND.A's length fault when a single byte is appended to a long left part
// (the argument scanner raises it too, as it builds values byte by byte).
inline constexpr std::int32_t kLineAppendByte = 225;
// APPEND.A's length fault (a result of more than 2^24 - 1 characters) for operands of these
// forms (pointer string, or immediate), raised in APPEND.A's name with the line of that case:
// for builders that stand for a chain of appends without making the strings in between.
[[noreturn]] void raise_append_too_long(bool left_is_pointer, bool right_is_pointer);

// KORVA_RUN$CHOP.LONG: a pointer string without its first n characters (n >= 0).
Str chop_long(Str s, std::int32_t n);

// KORVA_RUN$LEFT.LONG: the first min(n, length) characters of a pointer string (n >= 4).
Str left_long(Str s, std::int32_t n);

// KORVA_RUN$MIDDLE.LONG: characters a through b (a, b >= 1), both clamped to the length; a > b
// gives them in reverse order; a and b both beyond the end give the empty string.
Str middle_long(Str s, std::int32_t a, std::int32_t b);
// KORVA_RUN$MIDDLE.HEAD: the same for an immediate or empty string, inside the word.
Str middle_head(Str s, std::int32_t a, std::int32_t b);
// KORVA_RUN$MIDDLE.HUNK: characters a..b (already clamped, 1-based) of the text at `text`.
Str middle_hunk(Addr text, std::int32_t a, std::int32_t b);

// KORVA_RUN$UP.S / KORVA_RUN$LO.S: upper- / lower-case copies.
Str up_s(Str s);
Str lo_s(Str s);

// KORVA_RUN$DO.STRING: length and text of any form. An immediate string is unpacked into
// `scratch` (at least 3 bytes), which is then the text.
struct TextAccess {
  std::uint32_t length;
  const std::uint8_t* text;
};
TextAccess do_string(Str s, std::uint8_t* scratch);

// ---- the inline operations of the methods of the language ------------------------------------
// `line` is the source line of the calling statement; runtime codes are raised by the calling
// method (the frame on top of the shadow stack).

// Character i: i <= 0 raises runtime code 13; beyond the end gives 0.
std::uint8_t char_at(Str s, std::int32_t i, std::int32_t line);
// The first n characters (n < 0 raises runtime code 12).
Str head(Str s, std::int32_t n, std::int32_t line);
// The string without its first n characters (n < 0 raises runtime code 12).
Str tail(Str s, std::int32_t n, std::int32_t line);
// a followed by b; either may be empty (the result is then a copy of the other).
Str concat(Str a, Str b, std::int32_t line);

// ---- system paths ------------------------------------------------------------------------------

// A zero-terminated copy of a path for the operating system, with every '/' turned into '\'.
// The buffer comes from the hunk allocator: length + 2 bytes for a pointer string, 6 for an
// immediate one; the empty path gives 0. Give it back with free_system_path and the same path.
Addr system_path(Str path);
void free_system_path(Str path, Addr buffer);

}  // namespace korva_run

namespace korva {

// KORVA$HAS.PREFIX..STRING: s begins with prefix, ignoring ASCII case. An empty prefix is the
// fault "Prefix can not be empty.". Safe method.
bool has_prefix(Str s, Str prefix);

// KORVA$IS.ALPHA..BYTE: c is an ASCII letter. Safe method.
bool is_alpha(std::uint8_t c);

// KORVA$STRING.TO.C: copies s to buffer[0..length-1] and writes a 0 at buffer[length]. A
// character 0 in s is the fault "Cannot encode a zero in a C string." (text: s); the characters
// before it have been written. The buffer holds at least length + 1 bytes. Safe method.
void string_to_c(Str s, std::uint8_t* buffer);

// ASCII case mapping of one byte.
constexpr std::uint8_t ascii_upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 0x20 : c; }
constexpr std::uint8_t ascii_lower(std::uint8_t c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }

}  // namespace korva
