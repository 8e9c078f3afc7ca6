// Shared pieces of the fuzz targets.
//
// A target runs a piece of the runtime in process with the console captured and "end the
// thread" turned into a return (run_captured), so that a reported error or fault is an ordinary
// outcome whose bytes and status the target checks against a simple model. Anything else that
// goes wrong — a sanitizer report, a crash outside the system's own reports, a model mismatch —
// is a finding: finding() prints what differed and aborts, which libFuzzer records with the
// input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace korva::fuzz {

using test::Outcome;
using test::run_captured;

// Brings the runtime up once (address space, static segment, locks).
void start_runtime();

// Prints a description of the finding (both strings escaped) to stderr and aborts.
[[noreturn]] void finding(std::string_view what, std::string_view expected, std::string_view got);

// Checks that a run ended exactly as expected: output bytes, whether the thread was ended, and
// the status. A mismatch is a finding.
void expect_outcome(std::string_view what, const Outcome& got, const std::string& out, bool ended,
                    std::int32_t status);

// The report text of an exception that ends the program (tests/support/report_text.h).
using test::Ending;
using test::error_report;
using test::fault_report;
using test::report;

// A scratch file for targets that read files: created once per process (mkstemp in the
// temporary directory), rewritten by every call, removed at exit.
class ScratchFile {
 public:
  explicit ScratchFile(const char* tag);
  ~ScratchFile();
  // Replaces the file's content.
  void write(const void* data, std::size_t n);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Escapes bytes for messages: printable ASCII as is, the rest as \xNN.
std::string escaped(std::string_view bytes);

}  // namespace korva::fuzz
