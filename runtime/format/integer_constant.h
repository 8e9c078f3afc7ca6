// Integer constants in the language's own notation: an optional prefix ("-" negate, "+", "~"
// complement), then a decimal numeral, "#" hexadecimal, "8#" octal or "2#" binary, with
// underscores between digits. The value is the full 64-bit pattern (read it as signed to see
// values from 2^63 up as negative).
//
// Position 0 is whole-text mode (the constant must fill the text); a position p >= 1 starts the
// constant at character p and returns the position of the first character after it.
#pragma once

#include <cstdint>

#include "runtime/core/strings/string_value.h"

namespace korva {

struct CellResult {
  std::uint64_t value;
  std::int32_t position;  // the first character after the constant (length + 1 at the end)
};

// KORVA$IS.KORVA.INTEGER: a loose syntax test (no underscore placement, digit count or range
// checks). Safe method.
bool is_korva_integer(Str text, bool allow_prefix);

// KORVA$INTEGER.KORVA..CELL: the full parser; raises on any syntax or range failure.
CellResult integer_korva_cell(Str text, std::int32_t position);

// KORVA$INTEGER.BINARY..CELL / OCTAL / HEXADECIMAL: a numeral after its radix marker.
CellResult integer_binary_cell(Str digits, std::int32_t position);
CellResult integer_octal_cell(Str digits, std::int32_t position);
CellResult integer_hexadecimal_cell(Str digits, std::int32_t position);

}  // namespace korva
