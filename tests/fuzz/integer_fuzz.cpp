// Fuzz target: the syntax test KORVA$IS.KORVA.INTEGER and the parser KORVA$INTEGER.KORVA..CELL,
// checked against the plain model.
//
// Input: byte 0 — bits 0..2 the position (0 = whole-text mode), bit 3 whether the syntax test
// allows a prefix; the rest is the text (at most 256 bytes). The syntax test must give the
// model's answer and print nothing. The parser must give the model's value and position, or end
// with exactly the model's report and status -4.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/format/integer_constant.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/integer_model.h"

using namespace korva;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_runtime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 257) return -1;
  const std::int32_t position = data[0] & 7;
  const bool allow_prefix = (data[0] & 8) != 0;
  const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string what = "integer [" + fuzz::escaped(s) + "] at " + std::to_string(position);

  bool syntax = false;
  fuzz::Outcome got = fuzz::run_captured([&] {
    String t = String::adopt(test::make(s));
    syntax = is_korva_integer(t, allow_prefix);
  });
  fuzz::expect_outcome(what + ": syntax test", got, "", false, 0);
  const bool want_syntax = fuzz::model_is_integer(s, allow_prefix);
  if (syntax != want_syntax)
    fuzz::finding(what + ": syntax test" + (allow_prefix ? " with prefix" : ""),
                  std::to_string(want_syntax), std::to_string(syntax));

  const fuzz::IntegerResult want = fuzz::model_integer(s, position);
  CellResult cell{0, 0};
  got = fuzz::run_captured([&] {
    String t = String::adopt(test::make(s));
    cell = integer_korva_cell(t, position);
  });
  if (want.ok) {
    fuzz::expect_outcome(what, got, "", false, 0);
    if (cell.value != want.value || cell.position != want.position)
      fuzz::finding(what + ": value and position",
                    std::to_string(want.value) + " @" + std::to_string(want.position),
                    std::to_string(cell.value) + " @" + std::to_string(cell.position));
  } else {
    fuzz::expect_outcome(what, got,
                         fuzz::error_report(want.context, want.message, want.method, want.line),
                         true, -4);
  }
  return 0;
}
