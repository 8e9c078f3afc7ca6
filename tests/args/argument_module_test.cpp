// The module's finalisation: it empties its two module-level sequences only when the phase is
// not 0, giving their link blocks back to the pools.
#include <gtest/gtest.h>

#include "runtime/args/arguments.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/pools.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

TEST(ArgumentModule, FinalisationDrainsBothSequences) {
  HeapString& strings = argument_module_strings();
  for (int i = 0; i < 16; ++i) {  // two link blocks
    String s = String::adopt(test::make("item" + std::to_string(i)));
    pile(strings, s);
  }
  Addr last = strings.tail.a;
  Addr first = strings.tail->next.a;
  ASSERT_NE(first, last);

  // A one-block path list made by hand (nothing in the program builds one).
  Addr block = raw_allocate(512);
  auto* link = static_cast<LinkBlockPathList*>(host(block));
  link->next = Ptr32<LinkBlockPathList>(block);
  link->items[0] = test::make("c:\\dir\\file");
  HeapPathList& paths = argument_module_paths();
  paths.count = 1;
  paths.tail = Ptr32<LinkBlockPathList>(block);

  root_argument(0);
  EXPECT_EQ(strings.count, 16u);
  EXPECT_EQ(paths.count, 1u);
  EXPECT_NE(pool_view(512).head, block);

  root_argument(1);
  EXPECT_EQ(strings.count, 0u);
  EXPECT_EQ(strings.tail.a, 0u);
  EXPECT_EQ(paths.count, 0u);
  EXPECT_EQ(paths.tail.a, 0u);
  // Blocks go back tail first, so the first block is the one handed out next.
  EXPECT_EQ(pool_view(512).head, block);
  EXPECT_EQ(pool_view(64).head, first);
  EXPECT_EQ(new_block_64(), first);
  EXPECT_EQ(new_block_64(), last);

  // A second finalisation has nothing left to give back.
  Addr head64 = pool_view(64).head;
  root_argument(1);
  EXPECT_EQ(pool_view(64).head, head64);
  EXPECT_EQ(pool_view(512).head, block);
}

}  // namespace
}  // namespace korva
