// The console's fast-path contract: a commit beyond the room handed out is caught in Debug builds.
#include <gtest/gtest.h>

#include <cstddef>

#include "runtime/platform/console.h"

namespace korva::platform {
namespace {

#ifndef NDEBUG
TEST(ConsoleDeathTest, ACommitBeyondTheRoomHandedOutIsCaught) {
  EXPECT_DEATH(
      {
        std::size_t free = 0;
        console_room(16, &free);
        console_commit(free + 1);
      },
      "console_commit beyond the room handed out");
}
#endif
}  // namespace
}  // namespace korva::platform
