// The hunk allocator and the copy routines.
//
// Invariants (all guarded by g_hunk_lock, which is re-entrant):
//   - class_head[c] (c = 0..254) lists free small blocks of 16 * (c + 1) bytes, linked through
//     each block's second word. A small hunk of size s (1..4080) belongs to class (s - 1) / 16.
//   - piece_head lists free chunk remainders: first word = size (a multiple of 16, >= 32),
//     second word = next piece.
//   - chunk_head lists untouched 4096-byte chunks of one 512 KiB block in descending address
//     order; the links are implied (the next chunk is the one below, the block's first is the
//     last), not stored, so a chunk's page is first touched when it is used.
//   - The big-hunk cache is a circular list of freed hunks above 4080 bytes: first word = size
//     rounded up to 16, second word = next node; big_last->next == big_first; big_total is the
//     sum of the cached sizes. Empty cache: big_first == big_last == 0.
//   - Small blocks and chunks are never merged or given back to the process heap; big hunks go
//     back only by eviction.
// The fault paths raise while the lock is held and never release it on the real exit path
// (the thread ends); the lists are consistent whenever a raise happens.
#include "runtime/core/strings/hunk.h"

#include <cstring>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/platform/heap.h"

namespace korva {

platform::CriticalSection g_hunk_lock;

}  // namespace korva

namespace korva_run {

using korva::bytes;
using korva::load32;
using korva::store32;
using korva::msg::L;
namespace msg = korva::msg;

namespace {

constexpr std::uint32_t kClassCount = 255;
constexpr std::uint32_t kChunkSize = 4096;
constexpr std::uint32_t kChunkBlockSize = 512u * 1024u;
constexpr std::uint32_t kChunksPerBlock = kChunkBlockSize / kChunkSize;  // 128
constexpr std::uint32_t kFurtherPieces = 7;
constexpr std::uint32_t kBigSearch = 7;
constexpr std::uint64_t kBigCacheLimit = 16u << 20;  // above it, searches evict
constexpr std::uint64_t kBigEvictUntil = 17u << 20;  // evict again while at least this much
constexpr std::uint32_t kBlockMax = 4096;

// Descriptors of the routines that raise (arguments plus result slots).
constinit korva::MethodDescriptor kNewHunkBig{"KORVA_RUN$NEW.HUNK.BIG", 2};
constinit korva::MethodDescriptor kKorvaNewString{"KORVA_RUN$KORVA.NEW.STRING", 1};
constinit korva::MethodDescriptor kCopyHunk{"KORVA_RUN$COPY.HUNK", 3};
constinit korva::MethodDescriptor kCopyHuge{"KORVA_RUN$COPY.HUGE", 3};

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineCopyHunkUnder0 = 18;
constexpr std::int32_t kLineCopyHugeUnder0 = 29;
constexpr std::int32_t kLineCopyHugeOverMax = 30;
constexpr std::int32_t kLineNoMemory = 37;
constexpr std::int32_t kLineBigString = 100;
constexpr std::int32_t kLineNotAligned = 103;

static_assert(sizeof(HunkAllocatorState::class_head) / sizeof(Addr) == kClassCount);
constinit HunkAllocatorState g{};

// Enters the hunk lock for the lifetime of the object. The lock is created on first use when
// the entry routine has not created it yet (allocations during static initialisation).
class Locked {
 public:
  Locked() {
    if (!korva::g_hunk_lock.live) korva::platform::lock_create(&korva::g_hunk_lock);
    korva::platform::lock_enter(&korva::g_hunk_lock);
  }
  ~Locked() { korva::platform::lock_leave(&korva::g_hunk_lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

inline std::uint32_t round16(std::uint32_t n) { return (n + 15u) & ~15u; }
inline Addr next_of(Addr block) { return load32(block + 4); }
inline void set_next(Addr block, Addr next) { store32(block + 4, next); }

inline void push_class(std::uint32_t size, Addr block) {
  std::uint32_t c = (size - 1) / 16;
  set_next(block, g.class_head[c]);
  g.class_head[c] = block;
}

// Carves a hunk of `size` bytes from the front of a piece of `available` bytes.
Addr carve(Addr piece, std::uint32_t available, std::uint32_t size) {
  if (size + 16 > available) return piece;  // the whole piece: size rounded up to 16
  std::uint32_t taken = round16(size);
  Addr rest = piece + taken;
  std::uint32_t rest_size = available - taken;
  if (rest_size == 16) {
    push_class(16, rest);
  } else {
    store32(rest, rest_size);
    set_next(rest, g.piece_head);
    g.piece_head = rest;
  }
  return piece;
}

Addr chunk_held();

// The piece-list search and upkeep, then a fresh chunk when nothing fits.
Addr new_small_from_pieces(std::uint32_t size) {
  Addr first = g.piece_head;
  if (first != 0 && load32(first) >= size) {
    g.piece_head = next_of(first);
    return carve(first, load32(first), size);
  }
  Addr fit = 0, fit_prev = 0;
  Addr largest = 0, largest_prev = 0;
  std::uint32_t largest_size = 0;
  Addr small = 0, small_prev = 0;
  std::uint32_t small_size = 0;
  if (first != 0) {
    Addr prev = first;
    Addr p = next_of(first);
    for (std::uint32_t i = 0; i < kFurtherPieces && p != 0; ++i) {
      std::uint32_t s = load32(p);
      if (s >= size) {
        fit = p;
        fit_prev = prev;
        break;
      }
      if (largest == 0 || s > largest_size) {
        largest = p;
        largest_prev = prev;
        largest_size = s;
      } else if (s <= 256 && (small == 0 || s < small_size)) {
        small = p;
        small_prev = prev;
        small_size = s;
      }
      prev = p;
      p = next_of(p);
    }
  }
  // A small leftover goes to its class list, unless unlinking it would disturb the largest
  // piece's predecessor.
  if (fit == 0 && small != 0 && next_of(small) != largest) {
    set_next(small_prev, next_of(small));
    push_class(small_size, small);
  }
  if (fit != 0) set_next(fit_prev, next_of(fit));
  if (largest != 0) {
    set_next(largest_prev, next_of(largest));
    set_next(largest, g.piece_head);
    g.piece_head = largest;
  }
  if (fit != 0) return carve(fit, load32(fit), size);
  return carve(chunk_held(), kChunkSize, size);
}

// Unlinks `node` from the big-hunk cache; `prev` is its predecessor in the circle.
void big_unlink(Addr node, Addr prev) {
  Addr next = next_of(node);
  if (next == node) {
    g.big_first = g.big_last = 0;
  } else {
    set_next(prev, next);
    if (node == g.big_first) g.big_first = next;
    if (node == g.big_last) g.big_last = prev;
  }
  g.big_total -= load32(node);
}

// One search pass over at most 7 nodes from "first". Returns the matching node (unlinked) or 0.
// With `evict`, the largest node examined that did not match goes back to the process heap.
Addr big_search(std::uint32_t rounded, bool evict) {
  Addr victim = 0, victim_prev = 0;
  std::uint32_t victim_size = 0;
  Addr match = 0;
  for (std::uint32_t i = 0; i < kBigSearch && g.big_first != 0; ++i) {
    Addr node = g.big_first;
    std::uint32_t s = load32(node);
    if (s == rounded) {
      match = node;
      break;
    }
    if (evict && s > victim_size) {
      victim = node;
      victim_prev = g.big_last;
      victim_size = s;
    }
    g.big_last = node;
    g.big_first = next_of(node);
  }
  if (victim != 0) {
    big_unlink(victim, victim_prev);
    korva::platform::heap_free(victim);
  }
  if (match != 0) big_unlink(match, g.big_last);
  return match;
}

void free_big(std::uint32_t size, Addr block) {
  std::uint32_t rounded = round16(size);
  store32(block, rounded);
  if (g.big_first == 0) {
    set_next(block, block);
    g.big_last = block;
  } else {
    set_next(block, g.big_first);
    set_next(g.big_last, block);
  }
  g.big_first = block;
  g.big_total += rounded;
}

}  // namespace

// ---- allocation and freeing ---------------------------------------------------------------------
//
// The *_held functions run with the hunk lock already held; the public routines take it once.

namespace {

// The first chunk of the 512 KiB block the chunk list is taken from. The list is only ever
// taken from, one block at a time, so its links are known without being stored: each chunk's
// next is the one below it, and the block's first chunk ends the list. Leaving them unwritten
// spares a page touch per chunk until the chunk is used.
constinit Addr g_chunk_block = 0;

Addr chunk_held() {
  Addr chunk = g.chunk_head;
  if (chunk != 0) {
    g.chunk_head = chunk == g_chunk_block ? 0 : chunk - kChunkSize;
    return chunk;
  }
  Addr base = korva::platform::heap_allocate(kChunkBlockSize);
  if (base == 0) {
    korva::raise_from(kKorvaNewString, msg::library_fault(L::NoMoreMemory), korva::Str(),
                      kLineNoMemory);
  }
  // Chunk 126 is handed out next and chunk 0 last.
  g_chunk_block = base;
  g.chunk_head = base + (kChunksPerBlock - 2) * kChunkSize;
  return base + (kChunksPerBlock - 1) * kChunkSize;
}

Addr big_held(std::uint32_t size) {
  std::uint32_t rounded = round16(size);
  if (g.big_first != 0) {
    Addr match;
    if (g.big_total <= kBigCacheLimit) {
      match = big_search(rounded, false);
    } else {
      do {
        match = big_search(rounded, true);
      } while (match == 0 && g.big_first != 0 && g.big_total >= kBigEvictUntil);
    }
    if (match != 0) return match;
  }
  Addr block = korva::platform::heap_allocate(rounded);
  if (block == 0) {
    korva::raise_from(kNewHunkBig, msg::library_fault(L::BigStringAllocation), korva::Str(),
                      kLineBigString);
  }
  if ((block & 3u) != 0) {
    korva::raise_from(kNewHunkBig, msg::library_fault(L::HugeHunkNotAligned), korva::Str(),
                      kLineNotAligned);
  }
  return block;
}

inline Addr alloc_held(std::uint32_t size) {
  if (size == 0) size = 1;
  Addr block;
  if (size > kSmallHunkMax) {
    block = big_held(size);
  } else {
    std::uint32_t c = (size - 1) / 16;
    block = g.class_head[c];
    if (block != 0) {
      g.class_head[c] = next_of(block);
    } else {
      block = new_small_from_pieces(size);
    }
  }
  return new_hunk_last(block, size);
}

inline void free_held(std::uint32_t size, Addr hunk) {
  if (size == 0) size = 1;
  if (size > kSmallHunkMax) {
    free_big(size, hunk);
  } else {
    push_class(size, hunk);
  }
}

// A copy of a whole hunk (header, text and padding cells) in a new block.
inline Addr copy_head_held(Addr hunk) {
  std::uint32_t size = hunk_size(hunk);
  Addr fresh = alloc_held(size);
  std::memcpy(bytes(fresh), bytes(hunk), std::size_t((size + 3) / 4) * 4);
  return fresh;
}

}  // namespace

Addr new_hunk(std::uint32_t size) {
  Locked lock;
  return alloc_held(size);
}

void free_hunk(std::uint32_t size, Addr hunk) {
  Locked lock;
  free_held(size, hunk);
}

void free_long(Addr hunk) {
  Locked lock;
  free_held(hunk_size(hunk), hunk);
}

Addr new_hunk_last(Addr hunk, std::uint32_t size) {
  if (size == 0) size = 1;
  store32((hunk + size - 1) & ~3u, 0);
  return hunk;
}

Addr korva_new_string() {
  Locked lock;
  return chunk_held();
}

void korva_hunk(std::uint8_t /*phase*/) {}

// ---- copying ------------------------------------------------------------------------------------

void copy_hunk(std::int32_t count, Addr source, Addr destination) {
  if (count < 0) {
    korva::raise_from(kCopyHunk, msg::library_error(L::CopySizeUnder0), korva::Str(),
                      kLineCopyHunkUnder0);
  }
  std::uint32_t cells = (static_cast<std::uint32_t>(count) + 3) / 4;
  std::memmove(bytes(destination), bytes(source), std::size_t(cells) * 4);
}

void copy_huge(std::int32_t count, Addr source, Addr destination) {
  if (count < 0) {
    korva::raise_from(kCopyHuge, msg::library_fault(L::CopySizeUnder0), korva::Str(),
                      kLineCopyHugeUnder0);
  }
  if (static_cast<std::uint32_t>(count) > kBlockMax) {
    korva::raise_from(kCopyHuge, msg::library_fault(L::CopySizeOverMax), korva::Str(),
                      kLineCopyHugeOverMax);
  }
  std::uint32_t n = static_cast<std::uint32_t>(count);
  std::uint32_t cells = (n + 3) / 4 + 1;
  std::uint8_t* d = bytes(destination);
  // Source byte k goes to destination byte k + 3; everything else in the cells written is 0.
  d[0] = d[1] = d[2] = 0;
  std::memmove(d + 3, bytes(source), n);
  std::memset(d + 3 + n, 0, cells * 4 - 3 - n);
}

void copy_left(std::uint32_t length, Addr source, Addr destination) {
  std::uint32_t cells = length / 4 + 1;
  std::uint8_t* d = bytes(destination);
  // Destination bytes 1..length take the text at source byte 4; the rest of the last cell is
  // written as 0 rather than read from beyond the requested text (the caller clears it anyway).
  d[0] = 0;
  std::memmove(d + 1, bytes(source + 4), length);
  std::memset(d + 1 + length, 0, cells * 4 - 1 - length);
}

Str copy_head(Addr hunk) {
  Locked lock;
  return Str(copy_head_held(hunk) + 1);
}

Str copy_text(Addr source_hunk, Str old) {
  if (old.w == source_hunk + 1) return old;  // the very same hunk: nothing to copy
  Locked lock;
  // The old block goes first, so a same-class replacement gets it straight back.
  if (old.is_pointer()) free_held(hunk_size(old.hunk()), old.hunk());
  return Str(copy_head_held(source_hunk) + 1);
}

// ---- strings for the low-level routines ---------------------------------------------------------

void new_hunk_buffer(std::uint32_t n, Addr* out) { *out = new_hunk(n + 2); }

void new_copy_hunk(std::uint32_t n, Addr buffer, std::uint32_t m, Addr overflow, Str* out) {
  if (m == 0) {
    *out = make_string(bytes(buffer + 1), n);
    return;
  }
  std::uint32_t head = m - 1;  // overflow bytes 1 .. m - 1
  std::uint32_t tail = n + 1;  // buffer bytes 0 .. n
  std::uint32_t length = n + m;
  if (length <= 3) {
    std::uint8_t tmp[3];
    std::memcpy(tmp, bytes(overflow + 1), head);
    std::memcpy(tmp + head, bytes(buffer), tail);
    *out = korva::make_immediate(tmp, length);
    return;
  }
  Addr text;
  *out = new_string_hunk(length, &text);
  std::memcpy(bytes(text), bytes(overflow + 1), head);
  std::memcpy(bytes(text + head), bytes(buffer), tail);
}

Str make_string(const void* data, std::uint32_t n) {
  if (n <= 3) return korva::make_immediate(static_cast<const std::uint8_t*>(data), n);
  Addr text;
  Str r = new_string_hunk(n, &text);
  std::memcpy(bytes(text), data, n);
  return r;
}

// ---- for tests only ---------------------------------------------------------------------

HunkAllocatorState hunk_allocator_stats() {
  Locked lock;
  HunkAllocatorState s;
  std::memcpy(&s, &g, sizeof s);  // padding included: it stays zero in g
  return s;
}

void hunk_allocator_reset_for_tests() {
  Locked lock;
  std::memset(&g, 0, sizeof g);
}

void hunk_allocator_push_piece_for_tests(Addr piece, std::uint32_t size) {
  Locked lock;
  store32(piece, size);
  set_next(piece, g.piece_head);
  g.piece_head = piece;
}

}  // namespace korva_run
