// Heaps: growing sequences of string values, read back in the order they were piled.
//
// HeapString (HEAP..STRING, 8 bytes, all zero = empty):
//   0 count  u32    number of items
//   4 tail   Ptr32  the last link block; none while count is 0
// LinkBlockString (LINK.BLOCK..STRING, one 64-byte pool block, cleared when taken):
//   0 next   Ptr32  the following block; the tail's next is the first block (a ring)
//   4 items  15 string values; item k (0-based) is slot k mod 15 of block k div 15
// Invariants: the ring holds ceil(count / 15) blocks; slots 0..count-1 are filled in order; an
// item is owned by the heap (a copy of the string piled). HeapPathList (HEAP..PATH.LIST) has the
// same record over 512-byte link blocks.
//
// HeapIterator (a sequence record, sequence.h; 20 bytes):
//   0 head   state (1 not started, 2 an item was delivered, 0 finished), first, private
//   8 item   Ptr32  output: the slot of the item just delivered
//  12 heap   Ptr32  input: the heap record (so the heap lies inside the region)
//  16 start  u32    input: 0-based index of the first item to deliver
// Its private record holds the slot within the current block, the 0-based item index and the
// current block.
//
// Draining gives the link blocks back to their pool; it does not release the items (a heap is
// drained only when empty, or with its owner at the end of the run) and does not clear the
// record, which its owner clears or discards.
#pragma once

#include <cstdint>

#include "runtime/containers/sequence.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/address_space.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

inline constexpr std::uint32_t kLinkSlots = 15;

struct LinkBlockString {
  Ptr32<LinkBlockString> next;
  Str items[kLinkSlots];
};
static_assert(sizeof(LinkBlockString) == 64);

struct HeapString {
  std::uint32_t count;
  Ptr32<LinkBlockString> tail;
};
static_assert(sizeof(HeapString) == 8);

struct LinkBlockPathList {
  Ptr32<LinkBlockPathList> next;
  Str items[127];
};
static_assert(sizeof(LinkBlockPathList) == 512);

struct HeapPathList {
  std::uint32_t count;
  Ptr32<LinkBlockPathList> tail;
};
static_assert(sizeof(HeapPathList) == 8);

inline constexpr std::uint16_t kHeapDelivered = 2;

struct HeapIterator {
  SequenceHead head;
  Ptr32<Str> item;
  Ptr32<HeapString> heap;
  std::uint32_t start;
};
static_assert(sizeof(HeapIterator) == 20);

struct HeapWalkPrivate {
  std::uint32_t slot;
  std::uint32_t index;
  Ptr32<LinkBlockString> block;
};
static_assert(sizeof(HeapWalkPrivate) == 12);

// KORVA$PILE..HEAP..STRING: a copy of s becomes the new last item.
void pile(HeapString& heap, Str s);
// KORVA$PILE.AT..HEAP..STRING: the address of a new, empty last slot.
Str* pile_at(HeapString& heap);
// KORVA$NEW..LINK.BLOCK..STRING: a cleared 64-byte link block.
LinkBlockString* new_link_block_string();
// KORVA$FREE..LINK.BLOCK..STRING / KORVA$FREE..LINK.BLOCK..PATH.LIST.
void free_link_block(LinkBlockString* block);
void free_link_block(LinkBlockPathList* block);
// KORVA$DRAIN..HEAP..STRING / KORVA$DRAIN..HEAP..PATH.LIST.
void drain(HeapString& heap);
void drain(HeapPathList& heap);

// The bytes that heap_lay_out takes for `count` items (count >= 1): 64 for each full link block,
// and for a last block of r < 15 items only its link and those r slots.
inline std::uint32_t heap_room_bytes(std::uint32_t count) {
  const std::uint32_t r = count % kLinkSlots;
  return count / kLinkSlots * sizeof(LinkBlockString) + (r ? 4 + 4 * r : 0);
}

// Makes `heap` a heap of `count` items (count >= 1) laid out in `room`, heap_room_bytes(count)
// bytes (4-byte aligned, inside the region) that the caller owns for the rest of the run:
// item(k) for k = 0 .. count - 1 becomes item k. The blocks form the same ring as piling would
// make (read alike by heap_next and heap_for_each_block), but they lie one after the other and
// are no pool blocks, so the heap is never piled onto or drained: for a loader that knows how
// many items each heap will hold and fills it once, in a fraction of the memory (a heap of one
// item takes 8 bytes, not 64).
template <class Item>
void heap_lay_out(HeapString& heap, std::uint8_t* room, std::uint32_t count, Item&& item) {
  auto* first = reinterpret_cast<LinkBlockString*>(room);
  if (count == 1) {  // the usual heap of a dictionary: one block, one item
    first->items[0] = item(0);
    first->next = Ptr32<LinkBlockString>(first);
    heap.count = 1;
    heap.tail = first->next;
    return;
  }
  LinkBlockString* block = first;
  std::uint32_t k = 0;
  for (;;) {
    const std::uint32_t n = count - k < kLinkSlots ? count - k : kLinkSlots;
    Str* items = block->items;
    for (std::uint32_t i = 0; i < n; ++i) items[i] = item(k + i);
    k += n;
    if (k == count) break;
    LinkBlockString* next = block + 1;
    block->next = Ptr32<LinkBlockString>(next);
    block = next;
  }
  block->next = Ptr32<LinkBlockString>(first);
  heap.count = count;
  heap.tail = Ptr32<LinkBlockString>(block);
}

// Calls visit(items, n) for each link block of the ring in item order, with the block's first
// slot and the number of items it holds (15, but for the last block): a walk for native
// routines that read a heap that does not change meanwhile (no sequence record, no frames).
template <class Visit>
void heap_for_each_block(const HeapString& heap, Visit&& visit) {
  std::uint32_t left = heap.count;
  if (left == 0) return;
  for (const LinkBlockString* block = heap.tail->next.get();; block = block->next.get()) {
    const std::uint32_t n = left < kLinkSlots ? left : kLinkSlots;
    visit(static_cast<const Str*>(block->items), n);
    left -= n;
    if (left == 0) return;
  }
}

// Sets up a walk (the caller's part of the protocol): heap, start, item := none, first := 0,
// state := 1.
inline void heap_walk_start(HeapIterator& it, HeapString& heap, std::uint32_t start = 0) {
  it.heap = Ptr32<HeapString>(&heap);
  it.start = start;
  it.item = Ptr32<Str>();
  sequence_start(it.head);
}

// KORVA$HEAP..HEAP..STRING: delivers the next item (state 2, item set) or finishes (state 0).
// A safe method and a general handler.
void heap_next(HeapIterator& it);

// The iterator methods; each faults with "The iterator is not active." on a finished walk.
// KORVA$INDEX..HEAP..HEAP..STRING: 1-based index of the current item.
std::uint32_t index(HeapIterator& it);
// KORVA$IS.LAST..HEAP..HEAP..STRING: 1 when the current item is the heap's last.
std::uint8_t is_last(HeapIterator& it);
// KORVA$MOVE..HEAP..HEAP..STRING: positions the walk at item n (the next call delivers item
// n + 1); n = 0 keeps the index and rewinds the block. Faults when n is above the heap.
void move(HeapIterator& it, std::uint32_t n);
// KORVA$PRIOR..HEAP..HEAP..STRING: steps back one item and returns its slot; at the first item
// it ends the walk (as suspend) and returns none.
Str* prior(HeapIterator& it);
// KORVA$SUSPEND..HEAP..HEAP..STRING: returns the 1-based index, then ends the walk.
std::uint32_t suspend(HeapIterator& it);

extern MethodDescriptor kPileHeapString, kPileAtHeapString, kNewLinkBlockString,
    kFreeLinkBlockString, kFreeLinkBlockPathList, kDrainHeapString, kDrainHeapPathList,
    kHeapHeapString, kIndexHeap, kIsLastHeap, kMoveHeap, kPriorHeap, kSuspendHeap;

}  // namespace korva
