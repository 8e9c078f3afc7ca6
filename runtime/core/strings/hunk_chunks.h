// Short hunks read eight bytes at a time.
//
// A short hunk is read as big-endian 64-bit chunks: chunk i holds hunk bytes 8i..8i+7, so
// position p of the chunks is hunk byte p (position 0 the length byte, 1..n the text, then the
// zero padding). Numeric order of two chunks is the byte order of their positions, so one
// compare decides eight characters. An immediate string is one chunk laid out the same way.
//
// Chunk i of a hunk may be read while 8i <= the string's length: the read then ends within
// the hunk's granules (the over-read guarantee is stated beside the allocator, in hunk.h). The
// positions past the text are masked off where they matter.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/core/strings/string_value.h"

namespace korva {

// Eight bytes at p as a big-endian number (the first byte highest).
inline std::uint64_t load_chunk(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Chunk i of the hunk at host pointer h.
inline std::uint64_t hunk_chunk(const std::uint8_t* h, std::uint32_t i) {
  return load_chunk(h + 8 * i);
}

// Chunk 0 without position 0 (the length byte of a short hunk).
inline constexpr std::uint64_t kChunk0Text = 0x00FFFFFFFFFFFFFFull;

// The length byte (position 0) of a short hunk's chunk 0; 0 for a long hunk.
constexpr std::uint32_t chunk0_length(std::uint64_t chunk0) {
  return static_cast<std::uint32_t>(chunk0 >> 56);
}

// The positions 8i..n of chunk i, where n lies in that chunk (8i <= n < 8i + 8).
constexpr std::uint64_t chunk_mask_through(std::uint32_t i, std::uint32_t n) {
  return ~0ull << (8 * (8 * i + 7 - n));
}

// Chunk 0 of an immediate (or empty) string: its characters at positions 1..3, 0 elsewhere.
constexpr std::uint64_t imm_chunk0(Str s) { return std::uint64_t(s.w >> 8) << 32; }

// Whether positions 1..n (n >= 1) of two short hunks agree once each chunk is passed through
// `fold` (the identity, or a case fold that maps each byte on its own). Both strings must hold
// at least n characters.
template <class Fold>
inline bool short_hunks_agree(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n,
                              Fold fold) {
  std::uint64_t diff = (fold(hunk_chunk(a, 0)) ^ fold(hunk_chunk(b, 0))) & kChunk0Text;
  std::uint32_t i = 0;
  for (; 8 * (i + 1) <= n; ++i) {
    if (diff != 0) return false;
    diff = fold(hunk_chunk(a, i + 1)) ^ fold(hunk_chunk(b, i + 1));
  }
  return (diff & chunk_mask_through(i, n)) == 0;
}

inline bool short_hunks_agree(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n) {
  return short_hunks_agree(a, b, n, [](std::uint64_t c) { return c; });
}

// The number of leading characters two short hunks share, at most `limit` (the shorter length).
inline std::uint32_t short_hunks_common_prefix(const std::uint8_t* a, const std::uint8_t* b,
                                               std::uint32_t limit) {
  for (std::uint32_t i = 0; 8 * i <= limit; ++i) {
    std::uint64_t diff = hunk_chunk(a, i) ^ hunk_chunk(b, i);
    if (i == 0) diff &= kChunk0Text;
    if (diff != 0) {
      const std::uint32_t p = 8 * i + static_cast<std::uint32_t>(__builtin_clzll(diff)) / 8;
      return p - 1 < limit ? p - 1 : limit;
    }
  }
  return limit;
}

// The number of leading characters two strings share (two short hunks: by chunks).
inline std::uint32_t common_prefix_length(Str a, Str b) {
  std::uint8_t sa[3], sb[3];
  std::uint32_t n, m;
  const std::uint8_t* x = text_of(a, sa, &n);
  const std::uint8_t* y = text_of(b, sb, &m);
  const std::uint32_t limit = n < m ? n : m;
  if (a.is_pointer() && b.is_pointer() && n <= kShortHunkMax && m <= kShortHunkMax)
    return short_hunks_common_prefix(bytes(a.hunk()), bytes(b.hunk()), limit);
  std::uint32_t c = 0;
  while (c < limit && x[c] == y[c]) ++c;
  return c;
}

// How far past the end of what it copies a fixed-size move below may write (and, from its
// source, read): a 16-byte move of the last 1..16 bytes.
inline constexpr std::uint32_t kFixedMoveReach = 15;

// Copies n bytes in whole 16-byte moves: reads and writes reach n rounded up to a multiple of
// 16, which the caller guarantees both sides can take (the bytes past n are unspecified). Each
// move reads its 16 bytes before it writes them, so `to` may lie anywhere at or past from + n
// (a copy further along the same block, whose reach overlaps the source's spare bytes).
inline void copy_in_16_byte_moves(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  for (std::uint32_t k = 0; k < n; k += 16) {
    std::uint8_t move[16];
    std::memcpy(move, from + k, 16);
    std::memcpy(to + k, move, 16);
  }
}

// Copies a short hunk of n characters (its length byte, then its text) to `to` in 16-byte moves
// from the hunk's start, which end inside its granules: to[0] receives the length byte and
// to[1..n] the text; up to 15 bytes after them are overwritten with unspecified bytes.
inline void copy_short_hunk(const std::uint8_t* hunk, std::uint32_t n, std::uint8_t* to) {
  copy_in_16_byte_moves(to, hunk, n + 1);
}

// Copies the text of a string of length n to dst; a text of up to 8 characters is one
// fixed-size move (an immediate's 4 bytes, or the first 8 text bytes of its hunk, which end
// inside the hunk's granules: a hunk holds at least 16 bytes). dst must have room for max(n, 8)
// bytes; the bytes after the text are left unspecified.
inline void copy_text_padded(Str s, std::uint32_t n, std::uint8_t* dst) {
  if (!s.is_pointer()) {
    const std::uint32_t chars = __builtin_bswap32(imm_chars(s));
    std::memcpy(dst, &chars, 4);
  } else if (n <= 8) {
    std::memcpy(dst, s.hunk_text(), 8);
  } else {
    std::memcpy(dst, s.hunk_text(), n);
  }
}

// Whether copy_short_text can copy the string: an immediate string or a short hunk (at most
// 255 characters), not a long hunk.
inline bool has_short_text(Str s) { return !s.is_pointer() || bytes(s.hunk())[0] != 0; }

// The length of a string for which has_short_text holds, from its word or its length byte.
inline std::uint32_t short_text_length(Str s) {
  return s.is_pointer() ? bytes(s.hunk())[0] : imm_length(s);
}

// Copies the n-character text of a string for which has_short_text holds to to[0, n) in
// fixed-size moves: to[-1] and up to kFixedMoveReach bytes after the text receive unspecified
// bytes (a hunk is moved from its length byte on), so the caller puts to[-1] back.
inline void copy_short_text(Str s, std::uint32_t n, std::uint8_t* to) {
  if (s.is_pointer()) {
    copy_short_hunk(bytes(s.hunk()), n, to - 1);
  } else {
    const std::uint32_t chars = __builtin_bswap32(imm_chars(s));
    std::memcpy(to, &chars, 4);
  }
}

}  // namespace korva
