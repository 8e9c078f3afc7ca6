// Module elaboration: phase 0 does nothing, phase 1 finalises the runtime module (whose trace
// strings it releases).
#include <gtest/gtest.h>

#include "app/entry.h"
#include "runtime/lifecycle/startup.h"
#include "tests/support/capture.h"

namespace {

TEST(Elaborate, PhaseOneFinalisesTheModulesPhaseZeroDoesNothing) {
  // Both texts exceed three characters, so each variable owns a hunk that phase 1 has to release;
  // an immediate string would leave nothing to free.
  korva_run::trace_path() = korva::String::adopt(korva::test::make("trace.log"));
  korva_run::trace_text() = korva::String::adopt(korva::test::make("some trace text"));
  auto o = korva::test::run_captured([] { korva_run::elaborate(0); });
  EXPECT_EQ(korva::test::text(korva_run::trace_path()), "trace.log");
  EXPECT_EQ(korva::test::text(korva_run::trace_text()), "some trace text");
  o = korva::test::run_captured([] { korva_run::elaborate(1); });
  EXPECT_FALSE(o.ended);
  EXPECT_EQ(o.out, "");
  // empty() holds only for word 0, so a hunk freed while its variable still named it would fail
  // here.
  EXPECT_TRUE(korva_run::trace_path().empty());
  EXPECT_TRUE(korva_run::trace_text().empty());
}

}  // namespace
