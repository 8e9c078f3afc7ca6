// Fuzz target: KORVA$UNQUOTE..STRING on arbitrary bytes, checked against the plain model.
//
// Input: the text to unquote (up to 4096 bytes). A successful unquote must print nothing and
// give the model's content and rest; a failing one must end the thread with exactly the
// model's report and status -4.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/args/arguments.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/unquote_model.h"

using namespace korva;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_runtime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  const std::string in(reinterpret_cast<const char*>(data), size);
  const fuzz::UnquoteResult want = fuzz::model_unquote(in);
  std::string content, rest;
  fuzz::Outcome got = fuzz::run_captured([&] {
    String s = String::adopt(test::make(in));
    String r = String::adopt(test::make("stale rest"));
    unquote(s, r);
    content = test::text(s);
    rest = test::text(r);
  });
  if (want.ok) {
    fuzz::expect_outcome("unquote " + fuzz::escaped(in), got, "", false, 0);
    if (content != want.content) fuzz::finding("unquote content", want.content, content);
    if (rest != want.rest) fuzz::finding("unquote rest", want.rest, rest);
  } else {
    fuzz::expect_outcome("unquote " + fuzz::escaped(in), got,
                         fuzz::error_report(want.context, want.message, "Korva$Unquote..String",
                                            want.line),
                         true, -4);
  }
  return 0;
}
