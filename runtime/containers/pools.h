// Block pools and the raw wrappers over the process heap.
//
// Three pools of fixed-size blocks (64, 512 and 8192 bytes). Each pool is a LIFO free list whose
// links live in the first 32-bit word of every free block; a dry 64- or 8192-byte pool is refilled
// by carving one raw chunk (16 KiB or 2 MiB) into 256 blocks in address order. The 512-byte pool
// is never refilled: it only holds blocks given back to it. Blocks are never returned to the
// process heap and raw chunks are never freed.
//
// Each pool's lock is created on its first taking (not itself guarded: the first block of a pool
// must be taken before a second thread uses it) and held only while the free list changes.
//
// The raw wrappers raise runtime code 36 ("FAULT:  Memory heap overflow.") when the process heap
// has no memory; a pool that cannot refill leaves its free list unchanged and gives its lock back
// before raising.
#pragma once

#include <cstdint>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/address_space.h"

namespace korva {

// raw_allocate / raw_reallocate / raw_free: the process heap, raising on exhaustion.
Addr raw_allocate(std::uint32_t size);
Addr raw_reallocate(Addr block, std::uint32_t size);
void raw_free(Addr block);

// KORVA$ALLOCATE_RAW: raw_allocate(size); the alignment is not used (the process heap gives
// 16-byte alignment, which covers every block size's need of a multiple of 4).
Addr allocate_raw(std::uint32_t size, std::uint32_t alignment);

// KORVA$NEW.BLOCK..64 / KORVA$NEW.BLOCK..8192: a block, contents undefined.
Addr new_block_64();
Addr new_block_8192();
// KORVA$NEW.BLOCK0..8192: an 8192-byte block with every byte 0.
Addr new_block0_8192();

// KORVA$FREE.BLOCK..64 / ..512 / ..8192: the block goes back to its pool (reused first).
void free_block_64(Addr block);
void free_block_512(Addr block);
void free_block_8192(Addr block);

// KORVA$BLOCK2.PRIVATE..64 / ..512 / ..8192: the pools' module hooks; they do nothing.
void block2_private_64(std::uint8_t phase);
void block2_private_512(std::uint8_t phase);
void block2_private_8192(std::uint8_t phase);

// Descriptors (names as the reports print them).
extern MethodDescriptor kNewBlock64, kNewBlock8192, kNewBlock0_8192, kFreeBlock64, kFreeBlock512,
    kFreeBlock8192, kAllocateRaw, kBlock2Private64, kBlock2Private512, kBlock2Private8192;

// ---- for tests only -----------------------------------------------------------------------------

struct PoolView {
  Addr head;             // first free block, 0 when empty
  std::uint8_t created;  // the lock has been created
  std::uint32_t chunks;  // raw chunks carved so far
  bool lock_free;        // the lock could be taken (meaningful when asked from another thread)
};
PoolView pool_view(std::uint32_t block_size);  // 64, 512 or 8192
// Forgets every free block of every pool (the chunks stay allocated).
void pools_reset_for_tests();

}  // namespace korva
