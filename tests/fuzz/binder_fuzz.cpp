// Fuzz target: an argument vector through the scanner and the binder, checked against the
// plain model.
//
// Input: byte 0 selects the signature. With bit 7 clear it is the program's own (CODE, PHONE,
// both kind 0x444 without defaults); otherwise 1 + (byte 0 & 3) parameters follow, one byte each:
// bits 0..2 the name, bits 3..5 the kind, bits 6..7 the default (tables below). The remaining
// bytes, split at NUL bytes, are the elements of the vector after the program path (at most 32).
// A successful binding must print nothing and give the model's values; a failing one must end
// with exactly the model's report and status -4.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/args/arguments.h"
#include "tests/fuzz/binder_model.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korva;

namespace {

const char* const kNames[8] = {"CODE", "PHONE", "CO", "COLOR", "P", "LIST", "SW", "RAW"};
const std::uint32_t kKinds[8] = {0x111, 0x222, 0x333, 0x444, 0x555, 0x53, 0x999, 0x10444};
const char* const kDefaults[4] = {"", "'d''q'", "\"^#41_42#\"x", "plain"};

String str(const std::string& s) { return String::adopt(test::make(s)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_runtime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return -1;
  std::vector<fuzz::ModelParameter> params;
  std::size_t pos = 1;
  if ((data[0] & 0x80) == 0) {
    params = {{"CODE", 0x444, ""}, {"PHONE", 0x444, ""}};
  } else {
    std::size_t n = 1 + (data[0] & 3);
    if (size < 1 + n) return -1;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t b = data[pos++];
      params.push_back({kNames[b & 7], kKinds[(b >> 3) & 7], kDefaults[b >> 6]});
    }
  }
  std::vector<std::string> elements;
  if (pos < size) {
    std::string cur;
    for (std::size_t i = pos; i < size; ++i) {
      if (data[i] == 0) {
        elements.push_back(cur);
        cur.clear();
      } else {
        cur += static_cast<char>(data[i]);
      }
    }
    elements.push_back(cur);
  }
  if (elements.size() > 32) return -1;

  const fuzz::BindResult want = fuzz::BinderModel(params, elements).run();

  std::vector<const char*> argv{"digitword"};
  for (const std::string& e : elements) argv.push_back(e.c_str());
  argv.push_back(nullptr);
  std::vector<std::string> got_values;
  fuzz::Outcome got = fuzz::run_captured([&] {
    Signature sig;
    ParameterTable table(static_cast<std::uint8_t>(params.size()));
    String name = str("DIGITWORD"), description = str("Fuzzed signature.");
    signature(sig, name, table, 0, description);
    for (const fuzz::ModelParameter& p : params) {
      String pname = str(p.name), pdefault = str(p.default_text), help = str("Help.");
      parameter(sig, pname, 3, p.kind, pdefault, help, Str(), false);
    }
    String values[4];
    argument_positional(static_cast<std::int32_t>(argv.size() - 1), argv.data(), sig,
                        std::span<String>(values, params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) got_values.push_back(test::text(values[i]));
  });

  std::string what = "bind";
  for (const std::string& e : elements) what += " [" + fuzz::escaped(e) + "]";
  if (want.ok) {
    fuzz::expect_outcome(what, got, "", false, 0);
    for (std::size_t i = 0; i < params.size(); ++i)
      if (got_values[i] != want.values[i])
        fuzz::finding(what + ": value of " + params[i].name, want.values[i], got_values[i]);
  } else {
    fuzz::expect_outcome(what, got,
                         fuzz::error_report(want.context, want.message, want.method, want.line),
                         true, -4);
  }
  return 0;
}
