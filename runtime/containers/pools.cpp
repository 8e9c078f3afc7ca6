// Block pools: free lists of fixed-size blocks carved from raw chunks of the process heap.
//
// Free list: head -> block -> block -> 0, the link in each free block's first word. Takings and
// returns are LIFO. Refills happen under the pool lock; a failed refill leaves the list as it was
// and leaves the lock before the out-of-memory fault is raised.
#include "runtime/containers/pools.h"

#include <cstring>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/platform/heap.h"
#include "runtime/platform/locks.h"

namespace korva {

constinit MethodDescriptor kNewBlock64{"KORVA$NEW.BLOCK..64", 1};
constinit MethodDescriptor kNewBlock8192{"KORVA$NEW.BLOCK..8192", 1};
constinit MethodDescriptor kNewBlock0_8192{"KORVA$NEW.BLOCK0..8192", 1};
constinit MethodDescriptor kFreeBlock64{"KORVA$FREE.BLOCK..64", 1};
constinit MethodDescriptor kFreeBlock512{"KORVA$FREE.BLOCK..512", 1};
constinit MethodDescriptor kFreeBlock8192{"KORVA$FREE.BLOCK..8192", 1};
constinit MethodDescriptor kAllocateRaw{"KORVA$ALLOCATE_RAW", 3};
constinit MethodDescriptor kBlock2Private64{"KORVA$BLOCK2.PRIVATE..64", 1};
constinit MethodDescriptor kBlock2Private512{"KORVA$BLOCK2.PRIVATE..512", 1};
constinit MethodDescriptor kBlock2Private8192{"KORVA$BLOCK2.PRIVATE..8192", 1};

namespace {

constexpr std::uint32_t kBlocksPerChunk = 256;

// The blocks of the latest chunk that were never taken, [fresh, fresh_last], are the tail of
// the free list in address order, and their links are implied rather than stored (a block's
// next is the one behind it, the chunk's last ends the list): such a block is reached only
// through the link to `fresh`, so it is the head exactly when head == fresh. The list hands out
// the same blocks in the same order as one carved link by link, but a block's page is first
// touched when the block is used.
struct Pool {
  Addr head;
  std::uint8_t created;
  platform::CriticalSection lock;
  std::uint32_t chunks;
  Addr fresh;  // 0 when every block of the chunk has been taken once
  Addr fresh_last;
};

constinit Pool g_pool64{};
constinit Pool g_pool512{};
constinit Pool g_pool8192{};

// Takes a block; a dry pool is refilled with one chunk of 256 blocks when chunk_size is nonzero.
inline Addr take(Pool& pool, std::uint32_t block_size) {
  if (!pool.created) {
    platform::lock_create(&pool.lock);
    pool.created = 1;
  }
  platform::lock_enter(&pool.lock);
  Addr block = pool.head;
  if (block == 0) {
    // KORVA$ALLOCATE_RAW without its raise, so that the lock is left first.
    std::uint32_t chunk_size = block_size * kBlocksPerChunk;
    Addr chunk = platform::heap_allocate(chunk_size);
    if (chunk == 0) {
      platform::lock_leave(&pool.lock);
      raise_out_of_memory();
    }
    ++pool.chunks;
    pool.fresh = chunk;
    pool.fresh_last = chunk + (kBlocksPerChunk - 1) * block_size;
    block = chunk;
  }
  if (block == pool.fresh) {
    pool.fresh = block == pool.fresh_last ? 0 : block + block_size;
    pool.head = pool.fresh;
  } else {
    pool.head = load32(block);
  }
  platform::lock_leave(&pool.lock);
  return block;
}

inline void give_back(Pool& pool, Addr block) {
  if (!pool.created) {
    platform::lock_create(&pool.lock);
    pool.created = 1;
  }
  platform::lock_enter(&pool.lock);
  store32(block, pool.head);
  pool.head = block;
  platform::lock_leave(&pool.lock);
}

}  // namespace

Addr raw_allocate(std::uint32_t size) {
  Addr a = platform::heap_allocate(size);
  if (a == 0) raise_out_of_memory();
  return a;
}

Addr raw_reallocate(Addr block, std::uint32_t size) {
  Addr a = platform::heap_reallocate(block, size);
  if (a == 0) raise_out_of_memory();
  return a;
}

void raw_free(Addr block) { platform::heap_free(block); }

Addr allocate_raw(std::uint32_t size, std::uint32_t /*alignment*/) { return raw_allocate(size); }

Addr new_block_64() { return take(g_pool64, 64); }
Addr new_block_8192() { return take(g_pool8192, 8192); }

Addr new_block0_8192() {
  Addr b = take(g_pool8192, 8192);
  std::memset(host(b), 0, 8192);
  return b;
}

void free_block_64(Addr block) { give_back(g_pool64, block); }
void free_block_512(Addr block) { give_back(g_pool512, block); }
void free_block_8192(Addr block) { give_back(g_pool8192, block); }

void block2_private_64(std::uint8_t) {}
void block2_private_512(std::uint8_t) {}
void block2_private_8192(std::uint8_t) {}

// ---- for tests only -----------------------------------------------------------------------------

PoolView pool_view(std::uint32_t block_size) {
  Pool& p = block_size == 64 ? g_pool64 : block_size == 512 ? g_pool512 : g_pool8192;
  bool lock_free = !p.created || platform::lock_is_free(&p.lock);
  return PoolView{p.head, p.created, p.chunks, lock_free};
}

void pools_reset_for_tests() {
  for (Pool* p : {&g_pool64, &g_pool512, &g_pool8192}) {
    p->head = 0;
    p->chunks = 0;
    p->fresh = 0;
  }
}

}  // namespace korva
