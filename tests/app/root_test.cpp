// ROOT's help: a failed print of a help line raises with the line of that print. The console is
// made to fail when its buffer fills inside a chosen help line, so the earlier lines went into
// the buffer and the failure is the chosen line's own.
#include <gtest/gtest.h>

#include <string>

#include "app/digitword.h"
#include "runtime/platform/console.h"
#include "runtime/platform/files.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace {

const std::string kLine1 = "digitword:  Print word combinations for a list of phone numbers.";
const std::string kLine2 = "  -Code   <path>       Path of a code word dictionary file.";

// Every write of standard output fails as a full disk would (the report then goes to stderr).
std::uint32_t stdout_full(korva::platform::FileOp op, korva::platform::FileHandle h, const char*) {
  return op == korva::platform::FileOp::Write && h == 1 ? korva::platform::kErrDiskFull : 0u;
}

TEST(Help, AFailedHelpLineRaisesWithItsOwnLine) {
  const struct {
    std::size_t fits;  // help bytes that still fit the console buffer (a pipe's fill)
    int line;
  } cases[] = {
      {10, 9},                                          // inside the first line
      {kLine1.size(), 9},                               // the first line fills the buffer
      {kLine1.size() + 1, 9},                           // its line end does
      {kLine1.size() + 2 + 5, 11},                      // inside the second line
      {kLine1.size() + 2 + kLine2.size() + 1, 11},      // the second line end
      {kLine1.size() + 2 + kLine2.size() + 2 + 3, 12},  // inside the third line
  };
  for (const auto& c : cases) {
    korva::test::Outcome o = korva::test::run_forked([&] {
      const std::string filler(korva::platform::kConsoleStreamFill - c.fits, 'x');
      korva::platform::console_write(filler.data(), filler.size());
      korva::platform::file_set_fail_hook(stdout_full);
      char name[] = "digitword";
      char* argv[] = {name, nullptr};
      app::root(1, argv, nullptr);
    });
    EXPECT_EQ(o.out, "") << c.fits;
    EXPECT_EQ(o.err, korva::test::error_report("", " Print: Could not write to a file or stream.",
                                               "Help.Digitword", c.line))
        << c.fits;
    EXPECT_EQ(o.status, 23) << c.fits;
  }
}

}  // namespace
