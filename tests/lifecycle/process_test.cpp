// The process start around a root method: module elaboration (phase 0 does nothing, phase 1
// finalises the runtime module, whose trace strings it releases), the guard's "Bam:" line, and
// the program's name in the platform's last-resort messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/lifecycle/process.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/program_name.h"
#include "tests/support/capture.h"

namespace {

TEST(Elaborate, PhaseOneFinalisesTheModulesPhaseZeroDoesNothing) {
  // Both strings are filled first, so finding them intact after phase 0 and empty after phase 1
  // shows which phase did the releasing.
  korva_run::trace_path() = korva::String::adopt(korva::test::make("trace.log"));
  korva_run::trace_text() = korva::String::adopt(korva::test::make("some trace text"));
  auto o = korva::test::run_captured([] { korva_run::elaborate(0); });
  EXPECT_EQ(korva::test::text(korva_run::trace_path()), "trace.log");
  EXPECT_EQ(korva::test::text(korva_run::trace_text()), "some trace text");
  // The outcome of the first run is overwritten here, so the checks on its end and its output
  // cover phase 1 alone.
  o = korva::test::run_captured([] { korva_run::elaborate(1); });
  EXPECT_FALSE(o.ended);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(korva_run::trace_path().empty());
  EXPECT_TRUE(korva_run::trace_text().empty());
}

TEST(BamLine, CodeInLowerCaseHexWithoutLeadingZeros) {
  const struct {
    std::uint32_t code;
    const char* line;
  } cases[] = {
      {0, "Bam:  code=0\n"},
      {0xF, "Bam:  code=f\n"},
      {0x10, "Bam:  code=10\n"},
      {0xC0000005, "Bam:  code=c0000005\n"},
      {0x0A0B0C0D, "Bam:  code=a0b0c0d\n"},
      {0xFFFFFFFF, "Bam:  code=ffffffff\n"},
  };
  for (const auto& c : cases) {
    // The longest line, with eight digits, takes 20 characters.
    char line[32];
    // The text is rebuilt from the returned length, so the check does not depend on a terminator.
    // Only leading zeros go: 0x0A0B0C0D gives a0b0c0d, with its inner zeros kept.
    std::size_t n = korva::bam_line(c.code, line);
    EXPECT_EQ(std::string(line, n), c.line) << std::hex << c.code;
  }
}

TEST(ProgramName, SetUpFailureNamesTheProgramOnStandardError) {
  // A child is needed because the call ends its process, here with status 255.
  auto o = korva::test::run_forked([] {
    korva::platform::set_program_name("wordy");
    korva::platform::setup_failed("cannot map the address space");
  });
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "wordy: cannot map the address space\n");
  EXPECT_EQ(o.status, 255);
}

}  // namespace
