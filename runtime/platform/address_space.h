// The 32-bit address space inside the process.
//
// The system's records were laid out for a machine with 32-bit addresses: a string value may hold
// "address + 1", a link block is 64 bytes of 4-byte pointers, a map entry is 12 bytes. We keep
// those layouts by reserving one 4 GiB region at start-up and calling an offset into it an
// address (`Addr`). Every pointer that a record stores is such an offset. Where the process may
// not reserve 4 GiB (an address-space limit), the region is the largest power of two down to
// 64 MiB that it may reserve; addresses keep their 32 bits, there are only fewer of them.
//
// Invariants:
//   - Address 0 is "none". The first 64 KiB of the region are never accessible, so a use of a
//     null or tiny address traps.
//   - [kStaticBase, kStaticBase + kStaticSize) is the static segment: constants and message slots,
//     laid out once before elaboration, never freed.
//   - [heap_base(), region_size()) belongs to the process heap (heap.h): from 64 MiB up in a
//     region of 256 MiB or more, from 32 MiB up in a smaller one. Both the heap's start and the
//     host address of it are multiples of heap_base(), the alignment the heap's arena needs
//     (32 MiB at least).
//   - Addresses at or above region_size() name no memory of the region; in a smaller region
//     they are not guaranteed to trap.
//   - All unsafe arithmetic between addresses and host pointers lives in this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace korva {

using Addr = std::uint32_t;

namespace space {

inline constexpr std::uint64_t kRegionSize = 1ull << 32;  // the region when it can be had
inline constexpr std::uint64_t kSmallestRegionSize = 64ull << 20;
inline constexpr Addr kGuardSize = 0x10000;        // never accessible
inline constexpr Addr kStaticBase = 0x10000;       // static segment start
inline constexpr Addr kStaticSize = 16u << 20;     // 16 MiB reserved for it
inline constexpr Addr kHeapBase = 64u << 20;       // process heap arena in a full region
inline constexpr Addr kSmallHeapBase = 32u << 20;  // ... in a region below 256 MiB
inline constexpr Addr kSmallPageHeap = 8u << 20;   // of the arena in small pages (see init)

// Base of the region in the host's address space; null until init().
extern std::byte* g_base;
extern std::uint64_t g_size;
extern Addr g_heap_base;

// Reserves the region (idempotent): 4 GiB, or the largest power of two down to 64 MiB that can
// be reserved with room left for the rest of the process. When not even the smallest can be
// reserved, it writes "<program>: cannot reserve ..." to standard error and ends the process with
// status 255 (platform::setup_failed).
void init();

// What a smaller region leaves unreserved for the rest of the process (its libraries, stacks and
// the C++ library's own heap), so that a region taken under an address-space limit does not take
// the room they need.
inline constexpr std::uint64_t kHeadroom = 32ull << 20;

// The heap's base and alignment in a region of `size` bytes.
inline constexpr std::uint64_t heap_alignment(std::uint64_t size) {
  return size >= (256ull << 20) ? kHeapBase : kSmallHeapBase;
}

// How much init() asks for to take a region of `size` bytes: the region, one alignment unit of
// slack and, below the full size, the headroom (given back at once). Each platform's init()
// tries 4 GiB first and halves down to kSmallestRegionSize (reserve_largest).
inline constexpr std::uint64_t probe_size(std::uint64_t size) {
  return size + heap_alignment(size) + (size == kRegionSize ? 0 : kHeadroom);
}

// The largest region size, from kRegionSize down by halves to kSmallestRegionSize, for which
// reserve(size) succeeds; 0 when none does.
template <class Reserve>
std::uint64_t reserve_largest(Reserve reserve) {
  for (std::uint64_t size = kRegionSize; size >= kSmallestRegionSize; size /= 2)
    if (reserve(size)) return size;
  return 0;
}

inline std::uint64_t region_size() { return g_size; }
inline Addr heap_base() { return g_heap_base; }

inline bool initialised() { return g_base != nullptr; }

// True when every page of the region above the guard is usable once init() returns (the system
// commits a page when it is first touched); false when the heap must commit what it hands out
// (the static segment is committed by init() either way).
bool pages_committed_on_touch();

// True when host pointer p lies inside the region.
inline bool contains(const void* p) {
  auto b = reinterpret_cast<std::uintptr_t>(g_base);
  auto q = reinterpret_cast<std::uintptr_t>(p);
  return q >= b && q - b < g_size;
}

}  // namespace space

// Host pointer of an address (no check).
inline void* host(Addr a) { return space::g_base + a; }
inline std::uint8_t* bytes(Addr a) { return reinterpret_cast<std::uint8_t*>(space::g_base + a); }

// Address of a host pointer that lies inside the region.
inline Addr addr_of(const void* p) {
  return static_cast<Addr>(reinterpret_cast<const std::byte*>(p) - space::g_base);
}

// The same conversion as bytes(), with the region's base held by value: for a hot loop that
// converts many addresses, so the compiler need not re-read g_base after every access through a
// byte pointer (which, for all it knows, may have changed it).
struct HostBytes {
  std::uint8_t* base = bytes(0);
  std::uint8_t* operator()(Addr a) const { return base + a; }
};

// Word access at 4-byte aligned addresses. Through memcpy, so a word of a record, a hunk cell
// or a free block's link may be read and written whatever else the memory holds (one move
// instruction each).
inline std::uint32_t load32(Addr a) {
  std::uint32_t v;
  std::memcpy(&v, bytes(a), 4);
  return v;
}
inline void store32(Addr a, std::uint32_t v) { std::memcpy(bytes(a), &v, 4); }
inline std::uint8_t load8(Addr a) { return *bytes(a); }
inline void store8(Addr a, std::uint8_t v) { *bytes(a) = v; }

// A typed 32-bit pointer: an address that knows what it points at. Four bytes, trivially
// copyable, so records that hold it keep their documented size.
template <class T>
struct Ptr32 {
  Addr a = 0;

  constexpr Ptr32() = default;
  constexpr explicit Ptr32(Addr addr) : a(addr) {}
  explicit Ptr32(T* p) : a(p ? addr_of(p) : 0) {}

  T* get() const { return a ? static_cast<T*>(host(a)) : nullptr; }
  T* operator->() const { return static_cast<T*>(host(a)); }
  T& operator*() const { return *static_cast<T*>(host(a)); }
  explicit operator bool() const { return a != 0; }
  friend bool operator==(Ptr32 x, Ptr32 y) { return x.a == y.a; }
};
static_assert(sizeof(Ptr32<int>) == 4);
static_assert(std::is_trivially_copyable_v<Ptr32<int>>);

namespace space {

// Takes `size` bytes (rounded up to 4) from the static segment, zeroed. Never freed.
Addr static_allocate(std::uint32_t size, std::uint32_t align = 4);

}  // namespace space
}  // namespace korva
