// Heaps: the ring of 15-slot link blocks, piling copies, the walk with a start index, the
// iterator methods and their faults, draining, and the caller's cleanup of a walk stopped early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/containers/heap.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/pools.h"
#include "runtime/containers/sequence.h"
#include "tests/support/capture.h"
#include "tests/support/param_name.h"

namespace korva {
namespace {

// Item k (1-based): short items are immediate strings, the others hunks.
std::string item_text(std::uint32_t k) { return (k % 2 ? "w" : "word") + std::to_string(k); }

// Each item is a separate string that s owns for one turn only. pile puts a copy in the heap, so
// the heap's items stay readable after s is gone.
void pile_items(HeapString& h, std::uint32_t n) {
  for (std::uint32_t k = 1; k <= n; ++k) {
    String s = String::adopt(test::make(item_text(k)));
    pile(h, s);
  }
}

// Both ends are included, and from above to gives an empty list. A heap of no items is thus
// expected as items 1 to 0.
std::vector<std::string> expected_items(std::uint32_t from, std::uint32_t to) {
  std::vector<std::string> v;
  for (std::uint32_t k = from; k <= to; ++k) v.push_back(item_text(k));
  return v;
}

// Runs a whole walk and returns its texts. start is the number of items to skip, so 0 delivers
// everything. The iterator's own flags are checked on the way, which gives every test that calls
// this the same checks.
std::vector<std::string> walk(HeapString& h, std::uint32_t start) {
  std::vector<std::string> got;
  HeapIterator it{};
  heap_walk_start(it, h, start);
  for (;;) {
    heap_next(it);
    // The state must be tested before the item is read: 0 means this call delivered nothing and
    // the walk is over.
    if (it.head.state == 0) break;
    EXPECT_EQ(it.head.state, kHeapDelivered);
    // The first flag is up for the first delivered item alone, even when the walk starts in the
    // middle of the heap.
    EXPECT_EQ(it.head.first, got.empty() ? 1 : 0);
    got.push_back(test::text(*it.item));
  }
  // A walk that runs to its end has already given up its private record, so this iterator needs no
  // abandoning.
  EXPECT_EQ(it.head.private_record, 0u);
  return got;
}

// Counts blocks by going once round from the tail. With 31 items the steps are tail to first (1),
// to second (2), back to the tail (3). The count is tested first because an empty heap has no ring
// to follow.
std::uint32_t ring_length(const HeapString& h) {
  if (h.count == 0) return 0;
  std::uint32_t n = 0;
  const LinkBlockString* b = h.tail.get();
  do {
    b = b->next.get();
    // The limit of 1000 makes a ring that never returns to its tail fail the comparison instead of
    // hanging the test.
    ++n;
  } while (b != h.tail.get() && n < 1000);
  return n;
}

// blocks is count divided by 15, rounded up: 15 items fit in one block, 16 need two, 31 need
// three.
struct PileCase {
  std::uint32_t count;
  std::uint32_t blocks;
};

class Piling : public ::testing::TestWithParam<PileCase> {};

TEST_P(Piling, FillsFifteenSlotsPerBlockAndWalksInPilingOrder) {
  InRegion<HeapString> h;
  pile_items(*h, GetParam().count);
  EXPECT_EQ(h->count, GetParam().count);
  EXPECT_EQ(ring_length(*h), GetParam().blocks);
  EXPECT_EQ(walk(*h, 0), expected_items(1, GetParam().count));
  // The last item sits in the tail at slot (count - 1) mod 15, the first in the tail's next.
  if (GetParam().count) {
    // For 31 items the slot is 30 mod 15 = 0, alone in the third block; for 30 it is 29 mod 15 =
    // 14, the end of a full tail.
    EXPECT_EQ(test::text(h->tail->items[(GetParam().count - 1) % 15]), item_text(GetParam().count));
    EXPECT_EQ(test::text(h->tail->next->items[0]), item_text(1));
  }
}

INSTANTIATE_TEST_SUITE_P(Heaps, Piling,
                         ::testing::Values(PileCase{0, 0}, PileCase{1, 1}, PileCase{15, 1},
                                           PileCase{16, 2}, PileCase{30, 2}, PileCase{31, 3},
                                           PileCase{46, 4}),
                         [](const ::testing::TestParamInfo<PileCase>& info) {
                           return test::param_name(info.index,
                                                   std::to_string(info.param.count) + "_items");
                         });

// A heap laid out whole reads as the piled one: the same ring, the same walks from any start,
// the same blocks to a block walk, in exactly heap_room_bytes of its room.
TEST(Heaps, LaidOutHeapReadsAsThePiledOne) {
  for (std::uint32_t count : {1u, 2u, 14u, 15u, 16u, 30u, 31u, 46u}) {
    SCOPED_TRACE(count);
    InRegion<HeapString> piled, laid;
    pile_items(*piled, count);
    const std::uint32_t bytes = heap_room_bytes(count);
    // A full block takes 64 bytes, a 4-byte link and 15 words of 4. A partly filled last block
    // takes only its link and the used words, so 31 items need 2 * 64 + 4 + 4 = 136 bytes.
    EXPECT_EQ(bytes, count / 15 * 64 + (count % 15 ? 4 + 4 * (count % 15) : 0));
    // One byte past the room is watched: nothing is written there.
    const Addr room = raw_allocate(bytes + 1);
    store8(room + bytes, 0xA5);
    std::vector<String> items;
    for (std::uint32_t k = 1; k <= count; ++k)
      items.push_back(String::adopt(test::make(item_text(k))));
    // The callback is asked by zero-based index, so k = 0 gives item 1.
    heap_lay_out(*laid, korva::bytes(room), count, [&](std::uint32_t k) { return items[k].get(); });
    EXPECT_EQ(load8(room + bytes), 0xA5);
    EXPECT_EQ(laid->count, count);
    EXPECT_EQ(ring_length(*laid), ring_length(*piled));
    // Starts beyond a small heap are kept on purpose: both heaps must then give an empty walk.
    // count - 1 leaves only the last item, count leaves none.
    for (std::uint32_t start : {0u, 1u, 14u, 15u, count - 1, count})
      EXPECT_EQ(walk(*laid, start), walk(*piled, start)) << "from " << start;
    std::vector<std::uint32_t> sizes;
    std::vector<std::string> seen;
    heap_for_each_block(*laid, [&](const Str* words, std::uint32_t n) {
      sizes.push_back(n);
      for (std::uint32_t i = 0; i < n; ++i) seen.push_back(test::text(words[i]));
    });
    EXPECT_EQ(seen, expected_items(1, count));
    // A remainder of 0 means a full last block, not an empty one: 30 items end with a block of 15,
    // 31 with a block of 1.
    EXPECT_EQ(sizes.back(), count % 15 ? count % 15 : 15);
    // Only the piled heap is drained. The blocks of the other lie inside room, which goes back as
    // one allocation.
    drain(*piled);
    raw_free(room);
  }
}

struct StartCase {
  std::uint32_t count;
  std::uint32_t start;
};

class Starting : public ::testing::TestWithParam<StartCase> {};

TEST_P(Starting, DeliversTheItemsFromTheStartIndexOn) {
  InRegion<HeapString> h;
  pile_items(*h, GetParam().count);
  std::uint32_t s = GetParam().start;
  // The range test comes before s + 1 is used. For 0xFFFFFFFF the sum would wrap to 0 and ask for
  // items from 0 on instead of none. A start of 20 in 31 items expects items 21 to 31.
  std::vector<std::string> want =
      s >= GetParam().count ? std::vector<std::string>{} : expected_items(s + 1, GetParam().count);
  EXPECT_EQ(walk(*h, s), want);
}

// The starts sit on block edges: 14 is the last slot of the first block, 15 the first slot of the
// second, 30 the single item of the third, and 31 is just past the end.
INSTANTIATE_TEST_SUITE_P(Heaps, Starting,
                         ::testing::Values(StartCase{31, 20}, StartCase{31, 15}, StartCase{31, 14},
                                           StartCase{31, 30}, StartCase{31, 31},
                                           StartCase{31, 0xFFFFFFFFu}, StartCase{0, 0},
                                           StartCase{16, 15}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                           return test::param_name(info.index,
                                                   std::to_string(info.param.count) + "_from_" +
                                                       std::to_string(info.param.start));
                         });

TEST(Heaps, PiledItemIsACopyOfTheSource) {
  InRegion<HeapString> h;
  // The text has to be long enough for a hunk. An immediate string carries its text in the word
  // itself, so a copy would have an equal word and the comparison below would fail.
  Str source = test::make("a longer word");
  pile(*h, source);
  Str piled = h->tail->items[0];
  EXPECT_NE(piled.w, source.w);
  string_release(source);
  Str reuse = test::make("XXXXXXXXXXXXX");  // likely takes the freed hunk
  EXPECT_EQ(test::text(piled), "a longer word");
  string_release(reuse);
}

// pile_at counts the slot at once and leaves it to the caller to fill. The sixteenth call opens a
// new block, which becomes the tail.
TEST(Heaps, PileAtGivesEmptyConsecutiveSlots) {
  InRegion<HeapString> h;
  Str* first = pile_at(*h);
  EXPECT_EQ(first->w, 0u);
  for (std::uint32_t k = 2; k <= 15; ++k) EXPECT_EQ(pile_at(*h), first + (k - 1));
  Str* sixteenth = pile_at(*h);
  EXPECT_EQ(sixteenth, &h->tail->items[0]);
  // In a ring of one block the tail's next is the tail itself, so a difference shows that the
  // second block was linked in.
  EXPECT_NE(h->tail.get(), h->tail->next.get());
  EXPECT_EQ(h->count, 16u);
}

TEST(Heaps, DrainGivesEveryBlockBackFromTheTail) {
  InRegion<HeapString> h;
  pile_items(*h, 31);
  // The block addresses are read before the drain, while the ring can still be followed;
  // afterwards they serve only for comparison.
  LinkBlockString* third = h->tail.get();
  LinkBlockString* first = third->next.get();
  LinkBlockString* second = first->next.get();
  drain(*h);
  // Freed in the order tail, first, second: taken again last freed first.
  EXPECT_EQ(new_block_64(), addr_of(second));
  EXPECT_EQ(new_block_64(), addr_of(first));
  EXPECT_EQ(new_block_64(), addr_of(third));
}

TEST(Heaps, DrainOfAnEmptyHeapDoesNothing) {
  InRegion<HeapString> h;
  // An unchanged pool head shows that the drain neither took nor gave back a 64-byte block.
  Addr head = pool_view(64).head;
  drain(*h);
  EXPECT_EQ(pool_view(64).head, head);
  EXPECT_EQ(h->count, 0u);
}

// An iterator positioned at item `at` of a heap of `count` items.
struct Positioned {
  InRegion<HeapString> h;
  InRegion<HeapIterator> it;
  Positioned(std::uint32_t count, std::uint32_t at) {
    pile_items(*h, count);
    heap_walk_start(*it, *h, 0);
    // One call delivers one item, so at calls leave the iterator on item at. It must not exceed
    // count + 1, since calling a finished walk is a fault.
    for (std::uint32_t k = 0; k < at; ++k) heap_next(*it);
  }
  // Tests mostly leave the walk in the middle, with its private record still held. This runs
  // before the members are destroyed, so iterator and heap are both still there.
  ~Positioned() { sequence_abandon(*it); }
};

TEST(Heaps, PriorStepsBackAcrossABlockBoundary) {
  Positioned p(31, 16);
  ASSERT_EQ(test::text(*p.it->item), item_text(16));
  LinkBlockString* first = p.h->tail->next.get();
  Str* slot = prior(*p.it);
  EXPECT_EQ(slot, &first->items[14]);
  EXPECT_EQ(test::text(*slot), item_text(15));
  EXPECT_EQ(index(*p.it), 15u);
  EXPECT_EQ(test::text(*prior(*p.it)), item_text(14));
  // The walk goes on after the item stepped back to.
  heap_next(*p.it);
  EXPECT_EQ(test::text(*p.it->item), item_text(15));
}

// Stepping back from item 1 returns null and finishes the walk as running off the far end does,
// private record included.
TEST(Heaps, PriorAtTheFirstItemEndsTheWalk) {
  Positioned p(31, 1);
  EXPECT_EQ(prior(*p.it), nullptr);
  EXPECT_EQ(p.it->head.state, 0);
  EXPECT_EQ(p.it->head.private_record, 0u);
}

TEST(Heaps, IndexIsLastMoveAndSuspend) {
  Positioned p(31, 30);
  EXPECT_EQ(index(*p.it), 30u);
  EXPECT_EQ(is_last(*p.it), 0);
  heap_next(*p.it);
  EXPECT_EQ(is_last(*p.it), 1);
  // move only sets the position, here from the third block back to the first. The item after it
  // comes with the next heap_next, so move to 5 is followed by item 6.
  move(*p.it, 5);
  EXPECT_EQ(index(*p.it), 5u);
  heap_next(*p.it);
  EXPECT_EQ(test::text(*p.it->item), item_text(6));
  move(*p.it, 16);
  heap_next(*p.it);
  EXPECT_EQ(test::text(*p.it->item), item_text(17));
  // The heap's own count is the highest index allowed: it is a valid position with nothing after
  // it.
  move(*p.it, 31);
  heap_next(*p.it);
  EXPECT_EQ(p.it->head.state, 0);
}

TEST(Heaps, SuspendReturnsTheIndexAndClearsTheWalk) {
  Positioned p(31, 17);
  // The flag is already down by item 17, so it is raised by hand to make its clearing visible.
  p.it->head.first = 1;
  EXPECT_EQ(suspend(*p.it), 17u);
  EXPECT_EQ(p.it->head.state, 0);
  EXPECT_EQ(p.it->head.first, 0);
  EXPECT_EQ(p.it->head.private_record, 0u);
  EXPECT_EQ(p.it->start, 0u);
  // The heap reference survives the suspend. The returned 17, used as a start index, would go on
  // with item 18.
  EXPECT_EQ(p.it->heap.get(), p.h.get());
}

constexpr const char* kProgramFault = "  Terminating after a program fault exception occured.\r\n";

// 32 is one above the count of 31, and the message shows it in hex as 20.
TEST(Heaps, MoveAboveTheHeapIsTheFaultWithTheItemNumberInHex) {
  Positioned p(31, 3);
  test::Outcome o = test::run_captured([&] { move(*p.it, 32); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, std::string("\r\n#20) FAULT: Index is above the heap.\r\n"
                               "( Korva$Move..Heap..Heap..String @ 137)") +
                       kProgramFault);
}

struct InactiveCase {
  const char* name;
  void (*call)(HeapIterator&);
};

class Inactive : public ::testing::TestWithParam<InactiveCase> {};

TEST_P(Inactive, IteratorMethodOnAFinishedWalkIsTheFault) {
  InRegion<HeapString> h;
  pile_items(*h, 3);
  InRegion<HeapIterator> it;
  // Starting at 3 in a heap of 3 skips every item, so the single heap_next below finishes the
  // walk.
  heap_walk_start(*it, *h, 3);
  heap_next(*it);
  ASSERT_EQ(it->head.state, 0);
  test::Outcome o = test::run_captured([&] { GetParam().call(*it); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, std::string("\r\nFAULT: The iterator is not active.\r\n( ") + GetParam().name +
                       ")" + kProgramFault);
}

// Each name is the routine named in the fault text and also the source of the test's name. Unlike
// the index fault of move, this fault gives no number after the routine.
INSTANTIATE_TEST_SUITE_P(
    Heaps, Inactive,
    ::testing::Values(
        InactiveCase{"Korva$Index..Heap..Heap..String", [](HeapIterator& i) { index(i); }},
        InactiveCase{"Korva$Is.Last..Heap..Heap..String", [](HeapIterator& i) { is_last(i); }},
        InactiveCase{"Korva$Move..Heap..Heap..String", [](HeapIterator& i) { move(i, 1); }},
        InactiveCase{"Korva$Prior..Heap..Heap..String", [](HeapIterator& i) { prior(i); }},
        InactiveCase{"Korva$Suspend..Heap..Heap..String", [](HeapIterator& i) { suspend(i); }}),
    [](const ::testing::TestParamInfo<InactiveCase>& info) {
      return test::param_name(info.index, info.param.name);
    });

TEST(Heaps, IteratorMethodBeforeTheFirstCallIsNotActiveEither) {
  InRegion<HeapString> h;
  pile_items(*h, 3);
  InRegion<HeapIterator> it;
  // Starting a walk does not make it active; the iterator methods need an item delivered by
  // heap_next first.
  heap_walk_start(*it, *h, 0);
  test::Outcome o = test::run_captured([&] { index(*it); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, std::string("\r\nFAULT: The iterator is not active.\r\n"
                               "( Korva$Index..Heap..Heap..String)") +
                       kProgramFault);
}

TEST(Heaps, CallingAFinishedWalkIsTheFaultAtLine42) {
  for (std::uint16_t state : {0, 3, 0xFFFF}) {
    InRegion<HeapString> h;
    pile_items(*h, 2);
    InRegion<HeapIterator> it;
    heap_walk_start(*it, *h, 0);
    heap_next(*it);
    heap_next(*it);
    // Two calls deliver the two items and this third one finishes the walk, so the captured call
    // is one too many.
    heap_next(*it);
    ASSERT_EQ(it->head.state, 0);
    // The state is overwritten to show that 3 and 0xFFFF are refused with the same fault as 0.
    it->head.state = state;
    test::Outcome o = test::run_captured([&] { heap_next(*it); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out, std::string("\r\nFAULT: A sequence was called too many times.\r\n"
                                 "( Korva$Heap..Heap..String @ 42)") +
                         kProgramFault)
        << state;
  }
}

struct Record {
  SequenceHead head;
  Str owned;
  Str input;
};

TEST(Sequences, CleanupOfAStoppedSequenceFreesReleasesAndZeroes) {
  InRegion<HeapString> h;
  pile_items(*h, 5);
  HeapIterator it{};
  {
    // The guard acts when the inner block ends, while the iterator lives on outside it so that its
    // bytes can be examined.
    SequenceCleanup cleanup(it);
    heap_walk_start(it, *h, 0);
    heap_next(it);
    heap_next(it);
    // Makes sure that the stopped walk really holds a record, or the cleanup would have nothing to
    // free.
    ASSERT_NE(it.head.private_record, 0u);
  }
  HeapIterator zero{};
  EXPECT_EQ(std::memcmp(&it, &zero, sizeof it), 0);

  // Owned string fields are released and cleared, whatever the state.
  Record r{};
  r.head.state = 0;
  r.owned = test::make("owned by the record");
  r.input = test::make("abc");
  // Only owned is listed for release; input is merely zeroed with the rest of the record.
  sequence_abandon(r, {&r.owned});
  Record rz{};
  EXPECT_EQ(std::memcmp(&r, &rz, sizeof r), 0);
}

}  // namespace
}  // namespace korva
