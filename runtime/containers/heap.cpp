// Heaps of strings as rings of 64-byte link blocks, and the heap walk.
#include "runtime/containers/heap.h"

#include <cstring>

#include "runtime/containers/pools.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/core/strings/hunk.h"

namespace korva {

// Stores strings in a circular chain of fixed-size blocks and walks them one item per call. The
// heap record keeps just a count and the last block, so appending is immediate and the first block
// is one link further on. Walk position lives in a private record that heap_next opens and the
// iterator methods read and change between calls. That record must exist and the walk must be
// unfinished before those methods run, so heap_next has to be called first.
constinit MethodDescriptor kPileHeapString{"KORVA$PILE..HEAP..STRING", 2};
constinit MethodDescriptor kPileAtHeapString{"KORVA$PILE.AT..HEAP..STRING", 2};
constinit MethodDescriptor kNewLinkBlockString{"KORVA$NEW..LINK.BLOCK..STRING", 1};
constinit MethodDescriptor kFreeLinkBlockString{"KORVA$FREE..LINK.BLOCK..STRING", 1};
constinit MethodDescriptor kFreeLinkBlockPathList{"KORVA$FREE..LINK.BLOCK..PATH.LIST", 1};
constinit MethodDescriptor kDrainHeapString{"KORVA$DRAIN..HEAP..STRING", 1};
constinit MethodDescriptor kDrainHeapPathList{"KORVA$DRAIN..HEAP..PATH.LIST", 1};
constinit MethodDescriptor kHeapHeapString{"KORVA$HEAP..HEAP..STRING", 1,
                                           kSafeMethod | kGeneralHandler};
constinit MethodDescriptor kIndexHeap{"KORVA$INDEX..HEAP..HEAP..STRING", 2};
constinit MethodDescriptor kIsLastHeap{"KORVA$IS.LAST..HEAP..HEAP..STRING", 2};
constinit MethodDescriptor kMoveHeap{"KORVA$MOVE..HEAP..HEAP..STRING", 2};
constinit MethodDescriptor kPriorHeap{"KORVA$PRIOR..HEAP..HEAP..STRING", 2};
constinit MethodDescriptor kSuspendHeap{"KORVA$SUSPEND..HEAP..HEAP..STRING", 2};

namespace {

constexpr std::int32_t kLineCalledTooOften = 42;
constexpr std::int32_t kLineAboveHeap = 137;

// Zero steps return b itself. The blocks form a ring, so a large enough count wraps past the tail
// to the first block.
inline LinkBlockString* advance(LinkBlockString* b, std::uint32_t times) {
  while (times--) b = b->next.get();
  return b;
}

// Needs a heap with at least one item, because an empty one has no tail to follow.
inline LinkBlockString* first_block(const HeapString& h) { return h.tail->next.get(); }

// The walk's private record, or the fault of an iterator that is not active. A walk that has
// not started has no private record yet and counts as not active.
inline HeapWalkPrivate* active(HeapIterator& it, MethodDescriptor& method) {
  if (it.head.state == kSequenceFinished || it.head.private_record == 0)
    raise_from(method, msg::fault(msg::P::IteratorNotActive), Str(), kNoSourceLine);
  return sequence_private<HeapWalkPrivate>(it.head);
}

// The picture "=#H#": '#' and the upper-case hexadecimal digits of n.
String hex_picture(std::uint32_t n) {
  // Nine characters at most: the mark and eight digits. Digits come out lowest first and are then
  // reversed, so 31 gives F, 1 and ends as #1F; the do loop makes 0 give #0.
  char buf[10];
  int len = 0;
  buf[len++] = '#';
  char digits[8];
  int d = 0;
  do {
    digits[d++] = "0123456789ABCDEF"[n & 15u];
    n >>= 4;
  } while (n);
  while (d) buf[len++] = digits[--d];
  return String::adopt(korva_run::make_string(buf, static_cast<std::uint32_t>(len)));
}

// State 0 and the cleared private record both make a later active call fault.
void end_walk(HeapIterator& it) {
  raw_free(it.head.private_record);
  it.head.private_record = 0;
  it.head.state = 0;
  it.head.first = 0;
  it.start = 0;
}

}  // namespace

LinkBlockString* new_link_block_string() {
  Addr b = new_block_64();
  // pile_at hands out slots without writing them, so this clearing is what makes them empty.
  std::memset(host(b), 0, sizeof(LinkBlockString));
  return static_cast<LinkBlockString*>(host(b));
}

void free_link_block(LinkBlockString* block) { free_block_64(addr_of(block)); }
void free_link_block(LinkBlockPathList* block) { free_block_512(addr_of(block)); }

Str* pile_at(HeapString& heap) {
  // Zero means that there is no block yet or that the tail is full. With 15 items a new block is
  // linked and its slot 0 used; with 16, slot 1 of the tail.
  std::uint32_t r = heap.count % kLinkSlots;
  Str* slot;
  if (r == 0) {
    LinkBlockString* b = new_link_block_string();
    Ptr32<LinkBlockString> bp(b);
    if (heap.count == 0) {
      b->next = bp;
    } else {
      // The new block must take over the link to the first block before the old tail is
      // redirected, or the ring would lose its start.
      b->next = heap.tail->next;
      heap.tail->next = bp;
    }
    heap.tail = bp;
    slot = &b->items[0];
  } else {
    slot = &heap.tail->items[r];
  }
  ++heap.count;
  return slot;
}

void pile(HeapString& heap, Str s) {
  // The count already includes this slot while the copy is made, so a copy that fails leaves an
  // empty last item.
  Str* slot = pile_at(heap);
  *slot = string_copy(s);
}

void drain(HeapString& heap) {
  if (heap.count == 0) return;
  LinkBlockString* tail = heap.tail.get();
  LinkBlockString* b = tail;
  do {
    // The link is read before the block that holds it is freed. Count and tail stay as they were,
    // so a second drain without clearing the record would free the same blocks again.
    LinkBlockString* next = b->next.get();
    free_link_block(b);
    b = next;
  } while (b != tail);
}

void drain(HeapPathList& heap) {
  if (heap.count == 0) return;
  LinkBlockPathList* tail = heap.tail.get();
  LinkBlockPathList* b = tail;
  do {
    LinkBlockPathList* next = b->next.get();
    free_link_block(b);
    b = next;
  } while (b != tail);
}

void heap_next(HeapIterator& it) {
  MethodFrame frame(kHeapHeapString);
  guarded(
      frame,
      [&] {
        HeapWalkPrivate* p;
        const HeapString& h = *it.heap;
        if (it.head.state == kSequenceNotStarted) {
          p = sequence_open<HeapWalkPrivate>(it.head);
          // Also catches an empty heap, before first_block would follow its missing tail.
          if (it.start >= h.count) {
            sequence_finish(it.head);
            return;
          }
          p->index = it.start;
          // A start of 32 skips two blocks and begins at slot 2 of the third.
          p->block = Ptr32<LinkBlockString>(advance(first_block(h), it.start / kLinkSlots));
          p->slot = it.start % kLinkSlots;
        } else if (it.head.state == kHeapDelivered) {
          it.head.first = 0;
          p = sequence_private<HeapWalkPrivate>(it.head);
          ++p->index;
          if (++p->slot == kLinkSlots) {
            p->slot = 0;
            // After a full tail this wraps to the first block, but the index test below then
            // finishes the walk before anything is delivered from it. The count is read afresh on
            // each call, so items piled during the walk are delivered too.
            p->block = p->block->next;
          }
          if (p->index >= h.count) {
            sequence_finish(it.head);
            return;
          }
        } else {
          sequence_called_too_often(kLineCalledTooOften);
        }
        // Points into the block itself; piling more items never moves it, but draining the heap
        // ends its validity.
        it.item = Ptr32<Str>(&p->block->items[p->slot]);
        it.head.state = kHeapDelivered;
      },
      [&] {
        sequence_drop_private(it.head);
        safe_check();
      });
}

std::uint32_t index(HeapIterator& it) { return active(it, kIndexHeap)->index + 1; }

std::uint8_t is_last(HeapIterator& it) {
  HeapWalkPrivate* p = active(it, kIsLastHeap);
  return it.heap->count == p->index + 1 ? 1 : 0;
}

void move(HeapIterator& it, std::uint32_t n) {
  HeapWalkPrivate* p = active(it, kMoveHeap);
  const HeapString& h = *it.heap;
  LinkBlockString* b = first_block(h);
  p->slot = 0;
  if (n >= 1) {
    if (n - 1 >= h.count) {
      String text = hex_picture(n);
      raise_from(kMoveHeap, msg::fault(msg::P::IndexAboveHeap), text, kLineAboveHeap);
    }
    // For n = 16 the index becomes 15, at slot 0 of the second block, and the next heap_next
    // delivers index 16 from slot 1. The iterator's item field keeps its old address until then.
    p->index = n - 1;
    b = advance(b, (n - 1) / kLinkSlots);
    p->slot = (n - 1) % kLinkSlots;
  }
  p->block = Ptr32<LinkBlockString>(b);
}

// The item field and the state are left alone while stepping back, so the next heap_next delivers
// the item that was current before this call.
Str* prior(HeapIterator& it) {
  HeapWalkPrivate* p = active(it, kPriorHeap);
  const HeapString& h = *it.heap;
  p->slot = p->index % kLinkSlots;
  if (p->slot > 0) {
    --p->index;
    --p->slot;
    return &p->block->items[p->slot];
  }
  // With 40 items and index 30, two steps forward from the third block reach the second, giving
  // index 29 at slot 14.
  if (p->index > 0) {
    // The ring has (count - 1) div 15 + 1 blocks: that many steps less one come back round to
    // the block before this one.
    LinkBlockString* b = advance(p->block.get(), (h.count - 1) / kLinkSlots);
    p->block = Ptr32<LinkBlockString>(b);
    --p->index;
    p->slot = kLinkSlots - 1;
    return &b->items[p->slot];
  }
  end_walk(it);
  return nullptr;
}

std::uint32_t suspend(HeapIterator& it) {
  // Read before end_walk frees the record. Passed as the start of a new walk, this number resumes
  // just after the current item, since starts count from 0.
  std::uint32_t r = active(it, kSuspendHeap)->index + 1;
  end_walk(it);
  return r;
}

}  // namespace korva
