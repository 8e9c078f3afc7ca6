// Shared main of the test programs: brings the runtime up as the entry routine does.
#include <gtest/gtest.h>

#include "runtime/lifecycle/startup.h"

int main(int argc, char** argv) {
  korva::runtime_startup();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
