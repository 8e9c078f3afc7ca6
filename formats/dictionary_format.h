// The dictionary file's format: the facts that digitword's loader checks and that
// digitword-dict writes by (the letter code of the digit keys too), in one place so that the two
// cannot drift.
//
// A dictionary is a text file of at most kMaxWords lines and at least one. A line ends at CR or
// LF, and CR LF and LF CR are one line end each; the last line needs none; an empty file has no
// lines. Every line is one word: an ASCII letter first, then ASCII letters, '-' and '"' (which
// give no digit of its key), at most kMaxWordBytes of them (digitword's longest string; app/
// checks that the two agree). The header depends on nothing and lives in a folder of neither
// side, so that the program and the tools, which use nothing else of the program or its
// runtime, include it alike.
#pragma once

#include <cstddef>

namespace dictionary_format {

// The most words a dictionary may hold; one line more is refused.
inline constexpr std::size_t kMaxWords = 75000;
// The longest word, in bytes.
inline constexpr std::size_t kMaxWordBytes = (std::size_t{1} << 24) - 1;

// "A" to "Z" and "a" to "z": the first character of a word, and the ones that give its key.
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The digit of each letter a..z, either case, in a word's digit key.
inline constexpr char kLetterCodes[] = "57630499617851881234762239";
// The two other characters a word may hold after its first.
constexpr bool is_mark(char c) { return c == '-' || c == '"'; }
// Whether a character may stand in a word after its first.
constexpr bool may_follow(char c) { return is_letter(c) || is_mark(c); }

// Whether a byte ends a line.
constexpr bool is_line_end(char c) { return c == '\r' || c == '\n'; }
// The byte that, right after the line end `c`, belongs to the same line end.
constexpr char line_end_pair(char c) { return c == '\r' ? '\n' : '\r'; }

}  // namespace dictionary_format
