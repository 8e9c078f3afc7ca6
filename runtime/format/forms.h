// Forms: picture strings that turn integers, characters and strings into text.
//
// A form is read from character 1: an optional leading literal run (spaces and "=x" escapes,
// each with an optional repeat count of 1..24), then a character picture (C, U, L), an integer
// picture (digit letters D H O B, T N Z, signs M S, '$', '*', '#', separators ',' '_', literals
// and repeat counts) or, for strings only, a string picture. The empty form is plain decimal
// ("MD#") for integers and a copy for strings.
//
// Ownership: every routine returning a Str returns a fresh value in canonical form that the
// caller owns and releases (String::adopt). Forms and operands are borrowed and never changed.
// Every failure is raised as a program fault with the form as its text, except the index
// errors (runtime codes 12, 13) and the integer-constant errors of a string repeat count.
#pragma once

#include <cstdint>

#include "runtime/core/strings/string_value.h"

namespace korva_run {

using korva::Str;

// What the integer-picture scanner learns about a picture; the renderer walks the picture
// again with it.
struct FormSummary {
  std::uint8_t radix;      // 10, 16, 8 or 2
  std::int32_t place;      // -1 for a fixed-width picture; else positions after N or a trailing '#'
  std::int32_t positions;  // character positions that hold digits
  std::int32_t rounding;   // Z positions after a digit letter
  std::int32_t lead;       // M, S, '$', '*' and leading '#' characters
  bool is_signed;          // the picture has an M or an S
};

// KORVA_RUN$FORM.WORD: a 32-bit integer through a form. Safe method.
Str form_word(std::int32_t value, Str form);
// KORVA_RUN$FORM.BYTE: an 8-bit integer (sign-extended for signed pictures). Safe method.
Str form_byte(std::int8_t value, Str form);
// KORVA_RUN$FORM.STRING: a string through a form (repeat count or string picture).
Str form_string(Str s, Str form);

// KORVA_RUN$EQUAL.SPACE: reads the literal run at `position` (1-based), moves `position` past it
// and appends its characters to `literal`.
void equal_space(Str form, std::int32_t& position, korva::String& literal);
// KORVA_RUN$FORMAT.CHARACTER: the leading literal text, the character as the picture character at
// `position` shows it, then the literal run after the picture character. Safe method.
Str format_character(std::uint8_t c, Str literal, Str form, std::int32_t position);
// KORVA_RUN$FORMAT.INTEGER: scans an integer picture; an empty form becomes "MD#".
FormSummary format_integer(Str& form);
// KORVA_RUN$FORMAT.CELL: renders a 64-bit value through a scanned picture. Safe method.
Str format_cell(std::uint64_t value, Str form, const FormSummary& summary);
// KORVA_RUN$FORMAT.RADIX: the digits of an unsigned value in a radix of 2..36 (upper-case
// letters, "0" for zero). Safe method.
Str format_radix(std::uint64_t value, std::uint8_t radix);
// KORVA_RUN$TO.CELL: base to the power exponent, modulo 2^64. Safe method.
std::uint64_t to_cell(std::uint64_t base, std::uint64_t exponent);

}  // namespace korva_run
