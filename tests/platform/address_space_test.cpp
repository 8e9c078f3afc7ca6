// The 32-bit region: guard pages, typed pointers, the static segment and the process heap.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <csignal>
#include <vector>

#include "runtime/platform/address_space.h"
#include "runtime/platform/heap.h"
#include "runtime/platform/locks.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

struct Pair {
  Ptr32<Pair> next;
  std::uint32_t value;
};
static_assert(sizeof(Pair) == 8);

TEST(AddressSpace, GuardPagesTrap) {
  // A read through address 0 or just below 64 KiB must fault; 64 KiB itself is the static segment.
  for (Addr a : {Addr(0), Addr(space::kGuardSize - 4)}) {
    // In a process of its own: ended by the fault (a signal, or the runtime's fault report
    // where its guard is installed, or a failure under AddressSanitizer), never a normal 0.
    test::Outcome o = test::run_forked([a] {
      volatile std::uint32_t v = load32(a);
      (void)v;
    });
    const bool trapped = o.status != 0;
    EXPECT_TRUE(trapped) << a;
  }
}

TEST(AddressSpace, HostAndAddrRoundTrip) {
  Addr a = space::static_allocate(16);
  EXPECT_GE(a, space::kStaticBase);
  EXPECT_LT(a, space::kStaticBase + space::kStaticSize);
  EXPECT_EQ(a % 4, 0u);
  EXPECT_EQ(addr_of(host(a)), a);
  EXPECT_EQ(load32(a), 0u);  // fresh static memory is zero
  store32(a, 0xA1B2C3D4u);
  EXPECT_EQ(load8(a), 0xD4);  // little-endian
  EXPECT_EQ(load32(a), 0xA1B2C3D4u);
}

TEST(AddressSpace, Ptr32FollowsRecordsInsideTheRegion) {
  Addr a = platform::heap_allocate(2 * sizeof(Pair));
  ASSERT_NE(a, 0u);
  auto* first = static_cast<Pair*>(host(a));
  Ptr32<Pair> p(first);
  EXPECT_EQ(p.a, a);
  first[0] = Pair{Ptr32<Pair>(a + sizeof(Pair)), 1};
  first[1] = Pair{Ptr32<Pair>(), 2};
  EXPECT_EQ(p->next->value, 2u);
  EXPECT_FALSE(p->next->next);
  EXPECT_EQ(Ptr32<Pair>(static_cast<Pair*>(nullptr)).a, 0u);
  platform::heap_free(a);
}

TEST(ProcessHeap, BlocksLieInTheHeapPartOfTheRegion) {
  std::vector<Addr> blocks;
  for (std::uint32_t size : {1u, 16u, 4096u, 1u << 20, 8u << 20}) {
    Addr a = platform::heap_allocate(size);
    ASSERT_NE(a, 0u);
    EXPECT_GE(a, space::heap_base());
    EXPECT_EQ(a % 16, 0u);
    blocks.push_back(a);
  }
  Addr grown = platform::heap_reallocate(blocks[0], 100000);
  ASSERT_NE(grown, 0u);
  EXPECT_GE(grown, space::heap_base());
  blocks[0] = grown;
  for (Addr a : blocks) platform::heap_free(a);
}

TEST(ProcessHeap, FailHookMakesRequestsFail) {
  platform::heap_set_fail_hook([](std::uint32_t size) { return size == 12345; });
  platform::HeapCounter heap;
  EXPECT_EQ(platform::heap_allocate(12345), 0u);
  Addr ok = platform::heap_allocate(64);
  EXPECT_NE(ok, 0u);
  EXPECT_EQ(platform::heap_reallocate(ok, 12345), 0u);  // the old block stays valid
  EXPECT_EQ(heap.allocations, 1u);
  platform::heap_set_fail_hook(nullptr);
  platform::heap_free(ok);
}

// A block that would have to move to a place outside the region: the reallocation fails and
// the old block is still the caller's, contents intact (a freed block would carry the heap's
// free-list link in its first word).
TEST(ProcessHeap, ReallocationThatCannotStayInTheRegionKeepsTheOldBlock) {
  Addr old = platform::heap_allocate(64);
  ASSERT_NE(old, 0u);
  for (std::uint32_t i = 0; i < 64; ++i) bytes(old)[i] = static_cast<std::uint8_t>(i + 1);
  platform::heap_set_outside_hook([](Addr) { return true; });
  EXPECT_EQ(platform::heap_reallocate(old, 1 << 20), 0u);
  platform::heap_set_outside_hook(nullptr);
  for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(bytes(old)[i], i + 1) << i;
  // It is still a live block: growing it now moves it and keeps the contents.
  Addr grown = platform::heap_reallocate(old, 1 << 20);
  ASSERT_NE(grown, 0u);
  for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(bytes(grown)[i], i + 1) << i;
  platform::heap_free(grown);
}

TEST(Locks, AreReentrant) {
  platform::CriticalSection cs;
  platform::lock_create(&cs);
  platform::lock_enter(&cs);
  platform::lock_enter(&cs);  // the same thread may enter again
  platform::lock_leave(&cs);
  platform::lock_leave(&cs);
  platform::lock_delete(&cs);
  EXPECT_FALSE(cs.live);
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

TEST(ProcessHeap, EverySizeIs16ByteAligned) {
  std::vector<Addr> blocks;
  for (std::uint32_t size = 1; size <= 600; size += 7) {
    Addr a = platform::heap_allocate(size);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a % 16, 0u) << size;
    blocks.push_back(a);
  }
  for (Addr& a : blocks) {
    a = platform::heap_reallocate(a, 1000);
    EXPECT_EQ(a % 16, 0u);
  }
  for (Addr a : blocks) platform::heap_free(a);
}

}  // namespace
}  // namespace korva
