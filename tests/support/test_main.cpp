// Shared main of the test programs: brings the runtime up as the entry routine does.
#include <gtest/gtest.h>

#include "runtime/lifecycle/startup.h"
#include "tests/support/capture.h"

int main(int argc, char** argv) {
  korva::runtime_startup();
  testing::InitGoogleTest(&argc, argv);
  // A program started by run_forked writes only what the call it runs writes.
  if (korva::test::in_forked_child()) {
    testing::TestEventListeners& l = testing::UnitTest::GetInstance()->listeners();
    delete l.Release(l.default_result_printer());
    (void)!RUN_ALL_TESTS();
    return 125;  // the wanted call was never reached
  }
  return RUN_ALL_TESTS();
}
