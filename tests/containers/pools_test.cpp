// Block pools: refills of 256 blocks in address order, LIFO reuse, zeroed blocks, and the
// out-of-memory fault with the free list and the lock left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/containers/pools.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/heap.h"
#include "tests/support/capture.h"
#include "tests/support/param_name.h"

namespace korva {
namespace {

std::vector<std::uint32_t> g_requests;
bool record_request(std::uint32_t size) {
  g_requests.push_back(size);
  return false;
}
// Refuses the next request only: the report that follows needs memory of its own.
bool g_armed = false;
bool refuse_once(std::uint32_t) {
  bool r = g_armed;
  g_armed = false;
  return r;
}

struct PoolCase {
  std::uint32_t block_size;
  Addr (*take)();
  std::uint32_t chunk_size;
};

class Refill : public ::testing::TestWithParam<PoolCase> {};

TEST_P(Refill, FirstTakingCarvesOneChunkAndThe257thASecond) {
  const PoolCase c = GetParam();
  pools_reset_for_tests();
  g_requests.clear();
  platform::heap_set_fail_hook(record_request);
  platform::HeapCounter heap;

  Addr first = c.take();
  EXPECT_EQ(heap.allocations, 1u);
  EXPECT_EQ(pool_view(c.block_size).created, 1);
  // The rest of the chunk comes in address order without another allocation.
  for (std::uint32_t i = 1; i < 256; ++i) ASSERT_EQ(c.take(), first + i * c.block_size) << i;
  EXPECT_EQ(heap.allocations, 1u);
  EXPECT_EQ(pool_view(c.block_size).head, 0u);

  Addr second_chunk = c.take();
  platform::heap_set_fail_hook(nullptr);
  EXPECT_EQ(heap.allocations, 2u);
  EXPECT_EQ(pool_view(c.block_size).chunks, 2u);
  EXPECT_EQ(g_requests, (std::vector<std::uint32_t>{c.chunk_size, c.chunk_size}));
  EXPECT_EQ(pool_view(c.block_size).head, second_chunk + c.block_size);
  EXPECT_EQ(second_chunk % 4, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pools, Refill,
                         ::testing::Values(PoolCase{64, new_block_64, 16384},
                                           PoolCase{8192, new_block_8192, 2097152}),
                         [](const ::testing::TestParamInfo<PoolCase>& info) {
                           return test::param_name(info.index,
                                                   "block" + std::to_string(info.param.block_size));
                         });

// Blocks returned while a fresh chunk is being used up come back first, then the chunk goes on
// where it stood, and the list ends with the chunk's last block, as a list linked block by
// block would.
TEST(Pools, ReturnsAmidAFreshChunkComeFirstThenTheChunkGoesOn) {
  pools_reset_for_tests();
  const Addr first = new_block_8192();
  const Addr second = new_block_8192();
  const Addr third = new_block_8192();
  EXPECT_EQ(second, first + 8192);
  EXPECT_EQ(third, first + 2 * 8192);
  free_block_8192(first);
  free_block_8192(third);
  EXPECT_EQ(pool_view(8192).head, third);
  EXPECT_EQ(new_block_8192(), third);
  EXPECT_EQ(pool_view(8192).head, first);
  EXPECT_EQ(new_block_8192(), first);
  EXPECT_EQ(pool_view(8192).head, first + 3 * 8192);
  for (std::uint32_t i = 3; i < 255; ++i) ASSERT_EQ(new_block_8192(), first + i * 8192) << i;
  free_block_8192(second);
  EXPECT_EQ(new_block_8192(), second);
  EXPECT_EQ(new_block_8192(), first + 255 * 8192);
  EXPECT_EQ(pool_view(8192).head, 0u);
  EXPECT_EQ(pool_view(8192).chunks, 1u);
}

TEST(Pools, ReturnedBlocksAreTakenAgainLastReturnedFirst) {
  Addr a = new_block_64(), b = new_block_64();
  free_block_64(a);
  EXPECT_EQ(new_block_64(), a);
  free_block_64(a);
  free_block_64(b);
  EXPECT_EQ(new_block_64(), b);
  EXPECT_EQ(new_block_64(), a);
}

TEST(Pools, ThePool512OnlyHoldsWhatIsGivenBack) {
  Addr a = new_block_8192();  // any block of at least 512 bytes will do
  Addr before = pool_view(512).head;
  free_block_512(a);
  EXPECT_EQ(pool_view(512).head, a);
  EXPECT_EQ(load32(a), before);
}

TEST(Pools, ZeroedBlockIsZeroEvenWhenReused) {
  Addr used = new_block_8192();
  std::memset(host(used), 0xAB, 8192);
  free_block_8192(used);
  Addr b = new_block0_8192();
  ASSERT_EQ(b, used);
  std::vector<std::uint8_t> zeros(8192, 0);
  EXPECT_EQ(std::memcmp(host(b), zeros.data(), 8192), 0);
  free_block_8192(b);
}

constinit MethodDescriptor kTaker{"LOAD.DICTIONARY", 2};

struct ExhaustionCase {
  const char* what;
  std::function<void()> ask;
};

class Exhaustion : public ::testing::TestWithParam<ExhaustionCase> {};

TEST_P(Exhaustion, EndsInMemoryHeapOverflowNamingTheAskingMethod) {
  pools_reset_for_tests();
  g_armed = true;
  platform::heap_set_fail_hook(refuse_once);
  test::Outcome o = test::run_captured([&] {
    MethodFrame frame(kTaker);
    GetParam().ask();
  });
  platform::heap_set_fail_hook(nullptr);
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nFAULT:  Memory heap overflow.\r\n"
            "( Load.Dictionary)  Terminating after a program fault exception occured.\r\n");
  // The free list is as it was and the lock was given back (asked from another thread, since the
  // lock is re-entrant).
  for (std::uint32_t size : {64u, 8192u}) {
    PoolView v{};
    std::thread([&] { v = pool_view(size); }).join();
    EXPECT_EQ(v.head, 0u) << size;
    EXPECT_EQ(v.chunks, 0u) << size;
    EXPECT_TRUE(v.lock_free) << size;
  }
  // Memory back: the next taking refills.
  Addr b = new_block_64();
  EXPECT_NE(b, 0u);
  EXPECT_EQ(pool_view(64).chunks, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pools, Exhaustion,
    ::testing::Values(ExhaustionCase{"block64", [] { new_block_64(); }},
                      ExhaustionCase{"block8192", [] { new_block_8192(); }},
                      ExhaustionCase{"zeroed8192", [] { new_block0_8192(); }},
                      ExhaustionCase{"allocate_raw", [] { allocate_raw(100, 4); }},
                      ExhaustionCase{"reallocate", [] { raw_reallocate(0, 100); }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Pools, RawWrappersGiveRegionMemory) {
  Addr a = raw_allocate(10);
  ASSERT_NE(a, 0u);
  std::memcpy(host(a), "0123456789", 10);
  Addr b = raw_reallocate(a, 100000);
  EXPECT_EQ(std::memcmp(host(b), "0123456789", 10), 0);
  EXPECT_GE(b, space::heap_base());
  raw_free(b);
}

}  // namespace
}  // namespace korva
