// The hunk allocator: size classes, carving, the piece-list upkeep, chunk order, the big-hunk
// cache and its eviction, the copy routines and the allocation faults.
//
// Every test starts from empty allocator lists (hunk_allocator_reset_for_tests) and inspects
// them white-box through hunk_allocator_stats() and the words stored in free blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/heap.h"
#include "runtime/core/strings/hunk.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

using korva_run::hunk_allocator_stats;
using Pieces = std::vector<std::pair<Addr, std::uint32_t>>;

class Hunks : public ::testing::Test {
 protected:
  void SetUp() override { korva_run::hunk_allocator_reset_for_tests(); }
  void TearDown() override {
    platform::heap_set_fail_hook(nullptr);
    korva_run::hunk_allocator_reset_for_tests();
  }

  // A free piece of `size` bytes at a fresh, 16-aligned place, pushed on the piece list front.
  static Addr piece(std::uint32_t size) {
    Addr a = platform::heap_allocate(size);
    korva_run::hunk_allocator_push_piece_for_tests(a, size);
    return a;
  }
  static Pieces pieces() {
    Pieces r;
    // Bounded, so a list that has become a cycle shows up as a mismatch instead of a hang.
    for (Addr p = hunk_allocator_stats().piece_head; p != 0 && r.size() < 64; p = load32(p + 4)) {
      r.emplace_back(p, load32(p));
    }
    return r;
  }
  static Addr class_head(unsigned c) { return hunk_allocator_stats().class_head[c]; }
  // The big-hunk cache from "first", one circle.
  static Pieces big_nodes() {
    Pieces r;
    auto s = hunk_allocator_stats();
    if (s.big_first == 0) return r;
    Addr n = s.big_first;
    do {
      r.emplace_back(n, load32(n));
      n = load32(n + 4);
    } while (n != s.big_first && r.size() < 64);
    return r;
  }
};

// ---- layout ----------------------------------------------------------------------------------

TEST_F(Hunks, ThreeCharactersAreImmediateAndFourMakeAShortHunk) {
  EXPECT_EQ(test::make(":").w, 0x3A000008u);
  EXPECT_EQ(test::make(" ").w, 0x20000008u);
  EXPECT_EQ(test::make("\r\n").w, 0x0D0A0010u);
  EXPECT_EQ(test::make("ab").w, 0x61620010u);
  EXPECT_EQ(test::make("abc").w, 0x61626318u);
  EXPECT_EQ(test::make("").w, 0u);

  Str s = test::make("wxyz");
  ASSERT_TRUE(s.is_pointer());
  EXPECT_EQ(load32(s.hunk()), 4u + 256u * 'w' + 65536u * 'x' + 16777216u * 'y');
  EXPECT_EQ(load32(s.hunk() + 4), std::uint32_t('z'));  // text then zero padding
  EXPECT_EQ(length(s), 4u);
  string_release(s);
}

// A 255-character string is a short hunk of 256 bytes, a 256-character one a long hunk of 260
// bytes: carved from a fresh chunk, the remainder starts right after the granules used.
TEST_F(Hunks, ShortAndLongLayoutAt255And256Characters) {
  struct Case {
    std::uint32_t length;
    std::uint32_t header;  // the header cell
    Addr text_offset;
    std::uint32_t size;      // bytes of the hunk
    std::uint32_t occupied;  // bytes of its granules
  } cases[] = {{255, 255u + 256u * 'q' + 65536u * 'q' + 16777216u * 'q', 1, 256, 256},
               {256, 65536, 4, 260, 272}};
  for (const Case& c : cases) {
    korva_run::hunk_allocator_reset_for_tests();
    std::string text(c.length, 'q');
    text.back() = 'z';
    Str s = test::make(text);
    ASSERT_TRUE(s.is_pointer());
    Addr h = s.hunk();
    EXPECT_EQ(load32(h), c.header) << c.length;
    EXPECT_EQ(s.hunk_text_addr(), h + c.text_offset);
    EXPECT_EQ(length(s), c.length);
    EXPECT_EQ(test::text(s), text);
    EXPECT_EQ(korva_run::hunk_size(h), c.size);
    // Zero padding to the end of the last cell.
    for (Addr b = h + c.text_offset + c.length; (b & 3u) != 0; ++b) EXPECT_EQ(load8(b), 0u) << b;
    // Carved from a fresh chunk: the remainder starts right after the granules used.
    Pieces p = pieces();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].first, h + c.occupied);
    EXPECT_EQ(p[0].second, 4096u - c.occupied);
    string_release(s);
  }
}

TEST_F(Hunks, MakeStringKeepsTheCanonicalForm) {
  for (std::uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 100u, 255u, 256u, 5000u}) {
    std::string t(n, 'k');
    Str s = test::make(t);
    EXPECT_EQ(s.empty(), n == 0) << n;
    EXPECT_EQ(s.is_immediate(), n >= 1 && n <= 3) << n;
    EXPECT_EQ(s.is_pointer(), n >= 4) << n;
    EXPECT_EQ(test::text(s), t) << n;
    string_release(s);
  }
}

// ---- size classes and reuse ------------------------------------------------------------------

TEST_F(Hunks, FreedBlockGoesToItsClassAndComesBackFirst) {
  struct Case {
    std::uint32_t alloc_size, free_size, again_size;
    unsigned cls;
  } cases[] = {{1, 16, 1, 0},       {16, 1, 8, 0},       {17, 32, 20, 1},        {100, 112, 97, 6},
               {256, 256, 241, 15}, {260, 270, 272, 16}, {4080, 4065, 4080, 254}};
  for (const Case& c : cases) {
    Addr a = korva_run::new_hunk(c.alloc_size);
    korva_run::free_hunk(c.free_size, a);
    EXPECT_EQ(class_head(c.cls), a) << c.alloc_size;
    EXPECT_EQ(korva_run::new_hunk(c.again_size), a) << c.alloc_size;
    EXPECT_EQ(class_head(c.cls), 0u) << c.alloc_size;
  }
}

TEST_F(Hunks, ClassListIsLastInFirstOut) {
  Addr a = korva_run::new_hunk(40), b = korva_run::new_hunk(40), c = korva_run::new_hunk(40);
  korva_run::free_hunk(40, a);
  korva_run::free_hunk(40, b);
  korva_run::free_hunk(40, c);
  EXPECT_EQ(korva_run::new_hunk(40), c);
  EXPECT_EQ(korva_run::new_hunk(40), b);
  EXPECT_EQ(korva_run::new_hunk(40), a);
}

TEST_F(Hunks, NewHunkClearsOnlyTheLastCell) {
  Addr a = korva_run::new_hunk(40);
  std::memset(bytes(a), 0xEE, 48);
  korva_run::free_hunk(40, a);
  ASSERT_EQ(korva_run::new_hunk(37), a);
  EXPECT_EQ(load32(a + 36), 0u);           // the cell holding byte 36
  EXPECT_EQ(load32(a + 32), 0xEEEEEEEEu);  // untouched
  EXPECT_EQ(load32(a + 40), 0xEEEEEEEEu);
  EXPECT_EQ(korva_run::new_hunk_last(a, 33), a);
  EXPECT_EQ(load32(a + 32), 0u);
}

TEST_F(Hunks, Size4080IsSmallAnd4081Big) {
  Addr small = korva_run::new_hunk(4080);
  // A fresh chunk cut into 4080 bytes and a 16-byte remainder, which lands on class list 0.
  EXPECT_EQ(class_head(0), small + 4080);
  EXPECT_TRUE(pieces().empty());
  korva_run::free_hunk(4080, small);
  EXPECT_EQ(class_head(254), small);

  Addr big = korva_run::new_hunk(4081);
  EXPECT_EQ(class_head(254), small);  // not served from the small lists
  korva_run::free_hunk(4081, big);
  auto s = hunk_allocator_stats();
  EXPECT_EQ(s.big_first, big);
  EXPECT_EQ(s.big_last, big);
  EXPECT_EQ(s.big_total, 4096u);
  EXPECT_EQ(load32(big), 4096u);
  EXPECT_EQ(load32(big + 4), big);  // a one-node circle
}

// ---- chunks --------------------------------------------------------------------------------

TEST_F(Hunks, ChunksComeFromTheHighestAddressDown) {
  platform::HeapCounter heap;
  Addr c0 = korva_run::korva_new_string();
  EXPECT_EQ(hunk_allocator_stats().chunk_head, c0 - 4096);
  for (Addr k = 1; k < 128; ++k) EXPECT_EQ(korva_run::korva_new_string(), c0 - k * 4096) << k;
  EXPECT_EQ(hunk_allocator_stats().chunk_head, 0u);
  EXPECT_EQ(heap.allocations, 1u);  // one 512 KiB block
  EXPECT_EQ((c0 - 0x7F000) % 16, 0u);
  Addr next = korva_run::korva_new_string();  // a second block
  EXPECT_EQ(heap.allocations, 2u);
  EXPECT_EQ(hunk_allocator_stats().chunk_head, next - 4096);
}

// ---- carving and the piece list ---------------------------------------------------------------

TEST_F(Hunks, FirstPieceIsTakenWholeOrSplit) {
  struct Case {
    std::uint32_t piece_size, request;
    bool whole;
    std::uint32_t remainder;  // 16: to class list 0; larger: to the piece list front
  } cases[] = {{64, 64, true, 0}, {64, 49, true, 0},    {80, 64, false, 16},
               {80, 65, true, 0}, {128, 50, false, 64}, {4096, 4080, false, 16}};
  for (const Case& c : cases) {
    korva_run::hunk_allocator_reset_for_tests();
    Addr p = piece(c.piece_size);
    EXPECT_EQ(korva_run::new_hunk(c.request), p) << c.piece_size << "/" << c.request;
    Pieces left = pieces();
    if (c.whole) {
      EXPECT_TRUE(left.empty());
      EXPECT_EQ(class_head(0), 0u);
    } else if (c.remainder == 16) {
      EXPECT_TRUE(left.empty());
      EXPECT_EQ(class_head(0), p + c.piece_size - 16);
    } else {
      EXPECT_EQ(left, (Pieces{{p + c.piece_size - c.remainder, c.remainder}}));
    }
  }
}

// The walk examines further pieces until one fits; the largest too-small piece moves to the
// front, the fitting piece is unlinked and carved, its remainder goes to the front.
TEST_F(Hunks, FittingPieceIsUnlinkedAndLargestMovesToFront) {
  Addr c = piece(200), b = piece(64), a = piece(48), f = piece(32);  // list: f a b c
  EXPECT_EQ(korva_run::new_hunk(150), c);
  EXPECT_EQ(pieces(), (Pieces{{c + 160, 40}, {b, 64}, {f, 32}, {a, 48}}));
  EXPECT_EQ(class_head(2), 0u);  // nothing freed into a class when a piece fitted
}

// Nothing fits: the smallest piece of at most 256 bytes that never was the largest goes to its
// class list, the largest moves to the front and a fresh chunk is carved.
TEST_F(Hunks, NoFitFreesTheSmallestSmallPieceAndTakesAChunk) {
  Addr e = piece(48), d = piece(300), c = piece(80), b = piece(64), a = piece(100), f = piece(32);
  Addr h = korva_run::new_hunk(500);
  Pieces p = pieces();
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0], std::make_pair(h + 512, 4096u - 512));
  EXPECT_EQ(Pieces(p.begin() + 1, p.end()),
            (Pieces{{d, 300}, {f, 32}, {a, 100}, {b, 64}, {c, 80}}));
  EXPECT_EQ(class_head(2), e);  // 48 bytes: class 2
  EXPECT_EQ(load32(e + 4), 0u);
}

TEST_F(Hunks, SmallPieceDirectlyBeforeTheLargestStays) {
  Addr c = piece(250), b = piece(48), a = piece(200), f = piece(32);  // f a b c
  Addr h = korva_run::new_hunk(500);
  EXPECT_EQ(pieces(), (Pieces{{h + 512, 3584}, {c, 250}, {f, 32}, {a, 200}, {b, 48}}));
  EXPECT_EQ(class_head(2), 0u);
}

TEST_F(Hunks, PiecesAbove256BytesAreNeverFreedIntoAClass) {
  Addr c = piece(272), b = piece(400), a = piece(288), f = piece(32);  // f a b c; b largest
  Addr h = korva_run::new_hunk(1000);
  EXPECT_EQ(pieces(), (Pieces{{h + 1008, 4096 - 1008}, {b, 400}, {f, 32}, {a, 288}, {c, 272}}));
  for (unsigned k = 0; k < 255; ++k) EXPECT_EQ(class_head(k), 0u) << k;
}

// At most 7 pieces after the first are examined: an 8th that would fit is left alone.
TEST_F(Hunks, SearchExaminesAtMostSevenFurtherPieces) {
  Addr p8 = piece(128);
  Addr p7 = piece(64), p6 = piece(48), p5 = piece(32), p4 = piece(48), p3 = piece(64),
       p2 = piece(80), p1 = piece(96);
  Addr f = piece(32);
  Addr h = korva_run::new_hunk(100);
  EXPECT_NE(h, p8);
  // p1 was the largest; p5 (32 bytes) the smallest that never was the largest: class 1.
  EXPECT_EQ(class_head(1), p5);
  EXPECT_EQ(pieces(), (Pieces{{h + 112, 4096 - 112},
                              {p1, 96},
                              {f, 32},
                              {p2, 80},
                              {p3, 64},
                              {p4, 48},
                              {p6, 48},
                              {p7, 64},
                              {p8, 128}}));
}

TEST_F(Hunks, SeventhFurtherPieceIsStillExamined) {
  Addr p7 = piece(128);
  Addr p6 = piece(48), p5 = piece(32), p4 = piece(48), p3 = piece(64), p2 = piece(80),
       p1 = piece(96);
  Addr f = piece(32);
  EXPECT_EQ(korva_run::new_hunk(100), p7);
  // A fit: nothing freed into a class; p1 to the front; p7's remainder (16 bytes) to class 0.
  EXPECT_EQ(class_head(1), 0u);
  EXPECT_EQ(class_head(0), p7 + 112);
  EXPECT_EQ(pieces(),
            (Pieces{{p1, 96}, {f, 32}, {p2, 80}, {p3, 64}, {p4, 48}, {p5, 32}, {p6, 48}}));
}

// ---- big hunks --------------------------------------------------------------------------------

TEST_F(Hunks, BigHunkComesBackForTheSameRoundedSize) {
  Addr a = korva_run::new_hunk(5000);
  korva_run::free_hunk(5000, a);
  EXPECT_EQ(hunk_allocator_stats().big_total, 5008u);
  Addr other = korva_run::new_hunk(5009);  // 5024: not the cached size
  EXPECT_NE(other, a);
  EXPECT_EQ(hunk_allocator_stats().big_total, 5008u);
  EXPECT_EQ(korva_run::new_hunk(4993), a);  // also 5008
  auto s = hunk_allocator_stats();
  EXPECT_EQ(s.big_total, 0u);
  EXPECT_EQ(s.big_first, 0u);
  EXPECT_EQ(s.big_last, 0u);
  korva_run::free_hunk(5009, other);
}

TEST_F(Hunks, BigSearchRotatesAndUnlinksTheMatch) {
  Addr a = korva_run::new_hunk(5000), b = korva_run::new_hunk(6000), c = korva_run::new_hunk(7000);
  korva_run::free_hunk(5000, a);
  korva_run::free_hunk(6000, b);
  korva_run::free_hunk(7000, c);
  EXPECT_EQ(big_nodes(), (Pieces{{c, 7008}, {b, 6000}, {a, 5008}}));
  EXPECT_EQ(hunk_allocator_stats().big_last, a);
  EXPECT_EQ(korva_run::new_hunk(5008), a);  // examined c, b, then a
  EXPECT_EQ(big_nodes(), (Pieces{{c, 7008}, {b, 6000}}));
  EXPECT_EQ(hunk_allocator_stats().big_last, b);
  EXPECT_EQ(hunk_allocator_stats().big_total, 13008u);
  // A miss leaves the circle turned by the nodes examined (7 with two nodes: one turn odd).
  Addr fresh = korva_run::new_hunk(9000);
  EXPECT_EQ(big_nodes(), (Pieces{{b, 6000}, {c, 7008}}));
  EXPECT_EQ(hunk_allocator_stats().big_total, 13008u);
  korva_run::free_hunk(9000, fresh);
}

constexpr std::uint32_t MiB = 1u << 20;

// At exactly 16 MiB a new size is allocated without eviction; one cached big hunk more and the
// largest node examined goes back to the process heap.
TEST_F(Hunks, SixteenMebibytesIsTheEvictionThreshold) {
  Addr x = korva_run::new_hunk(4081), a = korva_run::new_hunk(8 * MiB),
       b = korva_run::new_hunk(8 * MiB);
  korva_run::free_hunk(8 * MiB, a);
  korva_run::free_hunk(8 * MiB, b);
  Addr d = korva_run::new_hunk(MiB);
  EXPECT_EQ(hunk_allocator_stats().big_total, 16ull * MiB);
  EXPECT_EQ(big_nodes().size(), 2u);
  korva_run::free_hunk(4081, x);  // 16 MiB + 4096: the circle is x a b
  Addr e = korva_run::new_hunk(2 * MiB);
  EXPECT_EQ(hunk_allocator_stats().big_total, 8ull * MiB + 4096);
  EXPECT_EQ(big_nodes(), (Pieces{{b, 8 * MiB}, {x, 4096}}));
  korva_run::free_hunk(MiB, d);
  korva_run::free_hunk(2 * MiB, e);
}

// Above 16 MiB a request of a new size evicts the largest node examined; below 17 MiB the
// search stops there.
TEST_F(Hunks, AboveSixteenMebibytesTheLargestExaminedNodeIsEvicted) {
  Addr a = korva_run::new_hunk(6 * MiB), b = korva_run::new_hunk(7 * MiB),
       c = korva_run::new_hunk(5 * MiB);
  korva_run::free_hunk(6 * MiB, a);
  korva_run::free_hunk(7 * MiB, b);
  korva_run::free_hunk(5 * MiB, c);  // 18 MiB: c b a
  Addr d = korva_run::new_hunk(MiB);
  EXPECT_EQ(hunk_allocator_stats().big_total, 11ull * MiB);
  EXPECT_EQ(big_nodes(), (Pieces{{a, 6 * MiB}, {c, 5 * MiB}}));
  EXPECT_EQ(hunk_allocator_stats().big_last, c);
  korva_run::free_hunk(MiB, d);
}

TEST_F(Hunks, EvictionRepeatsUntilBelowSeventeenMebibytes) {
  Addr a = korva_run::new_hunk(8 * MiB), b = korva_run::new_hunk(8 * MiB),
       l = korva_run::new_hunk(8 * MiB + 16), s = korva_run::new_hunk(MiB);
  korva_run::free_hunk(8 * MiB, a);
  korva_run::free_hunk(8 * MiB, b);
  korva_run::free_hunk(8 * MiB + 16, l);
  korva_run::free_hunk(MiB, s);  // s l b a: 25 MiB + 16
  Addr d = korva_run::new_hunk(2 * MiB);
  // The first pass evicts l, leaving exactly 17 MiB (still at least 17 MiB); the second evicts
  // the first 8 MiB node it examines: 9 MiB is below 17 MiB.
  EXPECT_EQ(big_nodes(), (Pieces{{s, MiB}, {b, 8 * MiB}}));
  EXPECT_EQ(hunk_allocator_stats().big_total, 9ull * MiB);
  EXPECT_EQ(hunk_allocator_stats().big_last, b);
  korva_run::free_hunk(2 * MiB, d);
}

TEST_F(Hunks, EvictionAlsoRunsWhenAMatchIsFound) {
  Addr a = korva_run::new_hunk(9 * MiB), b = korva_run::new_hunk(8 * MiB);
  korva_run::free_hunk(8 * MiB, b);
  korva_run::free_hunk(9 * MiB, a);            // a b: 17 MiB
  EXPECT_EQ(korva_run::new_hunk(8 * MiB), b);  // a examined first, did not match: evicted
  auto s = hunk_allocator_stats();
  EXPECT_EQ(s.big_total, 0u);
  EXPECT_EQ(s.big_first, 0u);
  EXPECT_EQ(s.big_last, 0u);
}

// ---- copy routines ----------------------------------------------------------------------------

TEST_F(Hunks, CopyHunkCopiesWholeCells) {
  Addr src = korva_run::new_hunk(16), dst = korva_run::new_hunk(16);
  for (int i = 0; i < 16; ++i) store8(src + i, std::uint8_t(i + 1));
  std::memset(bytes(dst), 0xEE, 16);
  korva_run::copy_hunk(5, src, dst);  // two cells
  for (int i = 0; i < 8; ++i) EXPECT_EQ(load8(dst + i), i + 1) << i;
  for (int i = 8; i < 16; ++i) EXPECT_EQ(load8(dst + i), 0xEE) << i;
  korva_run::copy_hunk(0, src + 8, dst + 8);
  EXPECT_EQ(load8(dst + 8), 0xEE);
}

TEST_F(Hunks, CopyHugeShiftsAShortHunkIntoTheLongLayout) {
  Str s = test::make("abcdefg");  // 8 bytes: header 7 and the text
  Addr dst = korva_run::new_hunk(32);
  std::memset(bytes(dst), 0xEE, 32);
  korva_run::copy_huge(8, s.hunk(), dst);
  const std::uint8_t want[12] = {0, 0, 0, 7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0};
  EXPECT_EQ(std::memcmp(bytes(dst), want, 12), 0);
  EXPECT_EQ(load8(dst + 12), 0xEE);  // 2 + 1 cells written
  string_release(s);
}

TEST_F(Hunks, CopyLeftTakesTheHeadOfALongText) {
  std::string text(300, 'x');
  for (int i = 0; i < 10; ++i) text[i] = char('A' + i);
  Str s = test::make(text);
  Addr dst = korva_run::new_hunk(32);
  std::memset(bytes(dst), 0xEE, 32);
  korva_run::copy_left(5, s.hunk(), dst);
  EXPECT_EQ(load8(dst), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(dst + 1)), 5), "ABCDE");
  EXPECT_EQ(load8(dst + 8), 0xEE);  // 5 / 4 + 1 = 2 cells written
  korva_run::copy_left(8, s.hunk(), dst);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(dst + 1)), 8), "ABCDEFGH");
  EXPECT_EQ(load8(dst + 12), 0xEE);  // 3 cells
  string_release(s);
}

TEST_F(Hunks, CopyHeadAndCopyText) {
  Str s = test::make(std::string(300, 'm'));
  Str c = korva_run::copy_head(s.hunk());
  ASSERT_TRUE(c.is_pointer());
  EXPECT_NE(c.w, s.w);
  EXPECT_TRUE(equal(c, s));
  EXPECT_EQ(std::memcmp(bytes(c.hunk()), bytes(s.hunk()), 304), 0);

  // COPY.TEXT frees the old hunk first, so a same-class old block is reused.
  Str old = test::make(std::string(290, 'o'));
  Addr old_hunk = old.hunk();
  Str r = korva_run::copy_text(s.hunk(), old);
  EXPECT_EQ(r.w, old_hunk + 1);
  EXPECT_EQ(test::text(r), std::string(300, 'm'));
  // The old value's own hunk as the source: nothing is freed or copied.
  Str same = korva_run::copy_text(r.hunk(), r);
  EXPECT_EQ(same.w, r.w);
  EXPECT_EQ(test::text(r), std::string(300, 'm'));
  EXPECT_NE(hunk_allocator_stats().class_head[18], r.hunk());
  // Immediate old value: nothing to free.
  Str r2 = korva_run::copy_text(s.hunk(), imm("ab"));
  EXPECT_TRUE(equal(r2, s));
  for (Str x : {s, c, r, r2}) string_release(x);
}

TEST_F(Hunks, NewHunkBufferHasRoomForTwoMoreBytes) {
  Addr out = 0;
  korva_run::new_hunk_buffer(15, &out);  // 17 bytes: class 1
  korva_run::free_hunk(17, out);
  EXPECT_EQ(class_head(1), out);
}

TEST_F(Hunks, NewCopyHunkJoinsOverflowAndBuffer) {
  Addr buf = korva_run::new_hunk(512), ovf = korva_run::new_hunk(512);
  struct Case {
    std::string overflow;  // m - 1 characters at overflow bytes 1..
    std::string buffer;    // at buffer bytes 1.. (m = 0) or 0.. (m > 0)
    bool with_overflow;
  } cases[] = {{"", "hello", false},
               {"", std::string(300, 'b'), false},
               {"abc", "defg", true},
               {"", "wxyz", true},  // m = 1: no overflow characters
               {std::string(200, 'o'), std::string(100, 'b'), true}};
  for (const Case& c : cases) {
    std::memcpy(bytes(ovf + 1), c.overflow.data(), c.overflow.size());
    std::uint32_t m = c.with_overflow ? std::uint32_t(c.overflow.size()) + 1 : 0;
    std::uint32_t n;
    if (c.with_overflow) {
      std::memcpy(bytes(buf), c.buffer.data(), c.buffer.size());
      n = std::uint32_t(c.buffer.size()) - 1;
    } else {
      std::memcpy(bytes(buf + 1), c.buffer.data(), c.buffer.size());
      n = std::uint32_t(c.buffer.size());
    }
    Str out;
    korva_run::new_copy_hunk(n, buf, m, ovf, &out);
    std::string want = c.overflow + c.buffer;
    EXPECT_EQ(test::text(out), want);
    ASSERT_TRUE(out.is_pointer());
    EXPECT_EQ(load8(out.hunk()) == 0, want.size() >= 256) << want.size();
    Str ref = test::make(want);
    EXPECT_TRUE(equal(out, ref));  // same cells, padding included
    string_release(ref);
    string_release(out);
  }
}

// ---- failures -----------------------------------------------------------------------------------

bool g_fail_once_armed = false;
std::uint32_t g_fail_size = 0;
bool fail_once(std::uint32_t size) {
  if (g_fail_once_armed && size == g_fail_size) {
    g_fail_once_armed = false;
    return true;
  }
  return false;
}

TEST_F(Hunks, NoBlockForChunksIsAFault) {
  g_fail_size = 512 * 1024;
  g_fail_once_armed = true;
  platform::heap_set_fail_hook(fail_once);
  auto o = test::run_captured([] { korva_run::new_hunk(10); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nFAULT: No more memory is available.\r\n"
            "( Korva_Run$Korva.New.String @ 37)  Terminating after a program fault exception "
            "occured.\r\n");
  // The lists are consistent and the allocator works on.
  Addr a = korva_run::new_hunk(10);
  korva_run::free_hunk(10, a);
  EXPECT_EQ(korva_run::new_hunk(10), a);
}

TEST_F(Hunks, NoBlockForABigHunkIsAFault) {
  g_fail_size = 5008;
  g_fail_once_armed = true;
  platform::heap_set_fail_hook(fail_once);
  auto o = test::run_captured([] { korva_run::new_hunk(5000); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nFAULT: Can't allocate a big string.\r\n"
            "( Korva_Run$New.Hunk.Big @ 100)  Terminating after a program fault exception "
            "occured.\r\n");
  Addr a = korva_run::new_hunk(5000);
  EXPECT_NE(a, 0u);
  korva_run::free_hunk(5000, a);
}

TEST_F(Hunks, CopyRoutineFailures) {
  Addr dst = korva_run::new_hunk(64);
  struct Case {
    void (*call)(Addr);
    const char* report;
    std::int32_t status;
  } cases[] = {
      {[](Addr d) { korva_run::copy_hunk(-1, d, d); },
       "\r\nERROR: COPY.HUNK:  Size is under 0.\r\n"
       "( Korva_Run$Copy.Hunk @ 18)  Terminating after a fatal exception occured.\r\n",
       -4},
      {[](Addr d) { korva_run::copy_huge(-1, d, d); },
       "\r\nFAULT: COPY.HUNK:  Size is under 0.\r\n"
       "( Korva_Run$Copy.Huge @ 29)  Terminating after a program fault exception occured.\r\n",
       -1},
      {[](Addr d) { korva_run::copy_huge(4097, d, d); },
       "\r\nFAULT: COPY.HUNK:  Size exceeds Block.Max.\r\n"
       "( Korva_Run$Copy.Huge @ 30)  Terminating after a program fault exception occured.\r\n",
       -1},
  };
  for (const Case& c : cases) {
    auto o = test::run_captured([&] { c.call(dst); });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.report);
  }
}

}  // namespace
}  // namespace korva
