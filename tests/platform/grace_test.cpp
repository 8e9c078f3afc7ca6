// The console deadline's grace rule (console_os::Grace) as a table of looks: each look says
// whether the output moved since the last; the grace is over after two still looks in a row, or
// once the time it was given is used up, whichever comes first. No clock is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/console_os.h"

namespace {

using korva::platform::console_os::Grace;

struct GraceCase {
  const char* name;
  int ticks_given;          // the grace, in looks
  std::vector<bool> moved;  // what each look saw
  int over_at;              // the look (from 1) at which it is over
};

TEST(ConsoleGrace, EndsOnStillOutputOrWhenUsedUp) {
  const GraceCase cases[] = {
      {"still at once", 5, {false, false}, 2},
      {"a move starts the count again", 5, {false, true, false, false}, 4},
      {"moves between still looks", 9, {false, true, false, true, false, false}, 6},
      {"moving all along: the grace given", 5, {true, true, true, true, true}, 5},
      {"one look given", 1, {true}, 1},
      {"used up while still", 3, {true, true, false}, 3},
  };
  for (const GraceCase& c : cases) {
    Grace g;
    g.left_ms = c.ticks_given * static_cast<int>(Grace::kTickMs);
    int over_at = 0;
    for (std::size_t i = 0; i < c.moved.size() && over_at == 0; ++i) {
      if (g.over_after(c.moved[i])) over_at = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(over_at, c.over_at) << c.name;
  }
}

}  // namespace
