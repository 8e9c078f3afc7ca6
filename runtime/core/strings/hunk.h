// The hunk allocator and the copy routines of the string runtime.
//
// Hunks of up to 4080 bytes come in 16-byte granules from 255 class lists, a piece list of chunk
// remainders and 4096-byte chunks carved from 512 KiB process-heap blocks (highest address
// first). Larger hunks go through an exact-size cache of freed big hunks (evicted above 16 MiB).
// Small blocks are never merged or returned to the process heap. Everything is guarded by the
// hunk lock, which is re-entrant.
#pragma once

#include <cstdint>

#include "runtime/platform/address_space.h"
#include "runtime/platform/locks.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

// The hunk lock (created by the entry routine, or by runtime_init in tests).
extern platform::CriticalSection g_hunk_lock;

}  // namespace korva

namespace korva_run {

using korva::Addr;
using korva::Str;

inline constexpr std::uint32_t kSmallHunkMax = 4080;

// Over-read guarantee. Every hunk this allocator hands out occupies whole 16-byte granules
// (small hunks by their class, big hunks rounded up to 16), from a 16-byte aligned start. So an
// eight-byte read that starts at a multiple of 8 no greater than the string's length (that is,
// at a byte of the hunk) ends inside the hunk's own granules, and whole-chunk compares
// (hunk_chunks.h) may read there without touching another block. A constant of the static
// segment is only 4-byte aligned and padded to a cell: such a read ends at most one cell past
// it, still inside the static segment, which is mapped as a whole. The bytes read past the text
// are masked off by the readers. A buffer laid out as a short hunk outside this allocator must
// keep the same guarantee: for a text of n characters, bytes 0..n+7 of it are readable.

// KORVA_RUN$NEW.HUNK: a block of at least `size` bytes whose last cell is zero.
Addr new_hunk(std::uint32_t size);
// KORVA_RUN$FREE.HUNK: gives a block back; `size` must give the same granule count.
void free_hunk(std::uint32_t size, Addr hunk);
// KORVA_RUN$FREE_LONG: frees a hunk by its own header.
void free_long(Addr hunk);
// KORVA_RUN$NEW.HUNK.LAST: zeroes the cell holding byte size - 1; returns hunk.
Addr new_hunk_last(Addr hunk, std::uint32_t size);
// KORVA_RUN$KORVA.NEW.STRING: a 4096-byte chunk.
Addr korva_new_string();
// KORVA_RUN$KORVA.HUNK: module hook, does nothing.
void korva_hunk(std::uint8_t phase);

// KORVA_RUN$COPY.HUNK / COPY.HUGE / COPY.LEFT / COPY.HEAD / COPY.TEXT.
void copy_hunk(std::int32_t count, Addr source, Addr destination);
void copy_huge(std::int32_t count, Addr source, Addr destination);
void copy_left(std::uint32_t length, Addr source, Addr destination);
Str copy_head(Addr hunk);
Str copy_text(Addr source_hunk, Str old);

// KORVA_RUN$NEW_HUNK: *out := a new block of n + 2 bytes (a byte buffer).
void new_hunk_buffer(std::uint32_t n, Addr* out);
// KORVA_RUN$NEW_COPY_HUNK: the string value of a gathered line (see the text reader).
void new_copy_hunk(std::uint32_t n, Addr buffer, std::uint32_t m, Addr overflow, Str* out);

// ---- the hunk header: the one place that writes it ----------------------------------------------

// The size of a hunk for a string of `length` characters: length + 1 (short) or length + 4 (long).
constexpr std::uint32_t hunk_size_for_length(std::uint32_t length) {
  return length <= korva::kShortHunkMax ? length + 1 : length + 4;
}

// Writes the header of a hunk for a string of `length` (4..2^24-1) characters; returns the
// address of its text. A short header is the length byte alone (the text follows it in the same
// cell); a long header is the whole first cell.
inline Addr write_hunk_header(Addr hunk, std::uint32_t length) {
  if (length <= korva::kShortHunkMax) {
    korva::store8(hunk, static_cast<std::uint8_t>(length));
    return hunk + 1;
  }
  korva::store32(hunk, length << 8);
  return hunk + 4;
}

// A new hunk for a string of `length` (4..2^24-1) characters with its header written and its
// last cell zero; *text receives the address of its text. The result is the string value.
inline Str new_string_hunk(std::uint32_t length, Addr* text) {
  Addr hunk = new_hunk(hunk_size_for_length(length));
  *text = write_hunk_header(hunk, length);
  return Str(hunk + 1);
}

// Builds a string value (canonical form) from bytes; used by native routines and tests.
// n must not exceed kMaxStringLength.
Str make_string(const void* data, std::uint32_t n);

// The size of a hunk by its own header: length + 1 (short) or length + 4 (long).
inline std::uint32_t hunk_size(Addr hunk) {
  std::uint32_t header = korva::load32(hunk);
  std::uint32_t b0 = header & 0xFFu;
  return b0 ? b0 + 1 : (header >> 8) + 4;
}

// ---- for tests only -----------------------------------------------------------------------------

// The allocator's state (the allocator keeps one, guarded by the hunk lock): heads of the class
// lists, the piece list and the chunk list, and the big-hunk cache.
struct HunkAllocatorState {
  Addr class_head[255];
  Addr piece_head;
  Addr chunk_head;
  Addr big_first;
  Addr big_last;
  std::uint64_t big_total;
};
// A snapshot of the state, padding bytes included, so snapshots compare with memcmp.
HunkAllocatorState hunk_allocator_stats();
// Empties every list (leaks the memory held, which the process heap keeps).
void hunk_allocator_reset_for_tests();
// Puts a free piece (a multiple of 16 bytes, at least 32) on the front of the piece list, so
// tests can lay out the list they need. The memory must stay valid (tests take it from the
// process heap).
void hunk_allocator_push_piece_for_tests(Addr piece, std::uint32_t size);

}  // namespace korva_run
