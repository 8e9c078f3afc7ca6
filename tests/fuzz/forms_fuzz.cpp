// Fuzz target: KORVA_RUN$FORM.WORD, KORVA_RUN$FORM.BYTE and KORVA_RUN$FORM.STRING.
//
// Input: byte 0 selects the mode.
//   bit 7 set — an integer picture from the family of forms_model.h, built from the next bytes
//     (value: 4 bytes little-endian; kind; width; lead spaces / escape; trailing text), through
//     FORM.WORD or (bit 6) FORM.BYTE. The result must equal the model exactly.
//   bit 7 clear, bit 6 set — FORM.STRING: byte 1 is the source length (mod 64), then the source,
//     then the form. The result, or the fault / error report, must equal the model exactly.
//   otherwise — FORM.WORD (or, bit 5, FORM.BYTE) with 4 value bytes and an arbitrary form. No
//     model: the call must return a value and print nothing, or end with a well-formed fault
//     report of a form message with the form as its text (status -1), or with the report of
//     runtime code 12 or 13 (status 12 or 13).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/format/forms.h"
#include "tests/fuzz/forms_model.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korva;

namespace {

// Drives the form formatting calls with fuzzed bytes and reports results that differ from what is
// expected. The first byte picks one of three paths, and each checks the input length before
// decoding its fields. Two paths compute the expected result from a model, then make the real call
// inside run_captured and compare. The third has no model, so it judges only how the call ended,
// using the two report recognizers defined first. The runtime must be started by the initializer
// before any input is run.
const char* const kFormFaults[] = {"A literal is not a printable character.",
                                   "The repeat count for a literal is over 24.",
                                   "Missing a character before a repeat count.",
                                   "Repeat value is 0.",
                                   "Mixed radix in a form.",
                                   "Mixed radix.",
                                   "Decimals can not be rounded.",
                                   "Hex numbers can not be rounded.",
                                   "Octals can not be rounded.",
                                   "Binary numbers can not be rounded.",
                                   "T left of radix digit.",
                                   "T truncate right of Z rounding.",
                                   "N mixed with Z rounding.",
                                   "Z round is to the right of T truncation.",
                                   "A form has no radix characters.",
                                   "Truncate before first digit.",
                                   "Can't mix lead character types.",
                                   "Literal missing at end of the form.",
                                   "Radix must be 2 through 36.",
                                   "No signs in a form.",
                                   "No dollar signs in a form.",
                                   "Place is 0."};
// Methods accepted as the source of a form fault. A fault raised from a method not listed here
// counts as a finding.
const char* const kFormMethods[] = {"Korva_Run$Form.Word",      "Korva_Run$Form.Byte",
                                    "Korva_Run$Equal.Space",    "Korva_Run$Format.Character",
                                    "Korva_Run$Format.Integer", "Korva_Run$Format.Cell",
                                    "Korva_Run$Format.Radix",   "Korva_Run$To.Cell"};

// Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not
// overflow a signed int. Four FF bytes give -1. The caller must have checked that four bytes are
// there.
std::int32_t le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

// substr clamps to the length of s, so a text shorter than the prefix compares unequal without a
// separate size check.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test must come first, because the subtraction would wrap for a text shorter than the
// suffix.
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A fault report of one of the form messages, with the form as its text, raised by one of the
// form methods with a positive line number.
bool is_form_fault_report(const std::string& out, const std::string& form) {
  for (const char* m : kFormFaults) {
    // The form is matched as part of the whole head, so line breaks or parentheses inside it
    // cannot confuse the parsing. An empty form drops the ") " as well.
    std::string head =
        "\r\n" + (form.empty() ? std::string() : form + ") ") + "FAULT: " + m + "\r\n( ";
    if (!starts_with(out, head)) continue;
    std::string_view tail = std::string_view(out).substr(head.size());
    for (const char* method : kFormMethods) {
      std::string mh = std::string(method) + " @ ";
      if (!starts_with(tail, mh)) continue;
      std::string_view rest = tail.substr(mh.size());
      std::size_t d = 0;
      while (d < rest.size() && rest[d] >= '0' && rest[d] <= '9') ++d;
      // The line number needs at least one digit and no leading zero, so "12)" passes while "0)"
      // and "012)" fail. Testing d first also keeps rest[0] from being read when nothing is left.
      if (d > 0 && rest[0] != '0' &&
          rest.substr(d) == ")  Terminating after a program fault exception occured.\r\n")
        return true;
    }
  }
  return false;
}

// Only the start and the end are compared; the location between them is left open. Any code other
// than 12 is taken as 13, so callers must pass one of those two.
bool is_runtime_code_report(const std::string& out, int code) {
  const char* m = code == 12 ? "FAULT:  Function index under 0." : "FAULT:  Function index <= 0.";
  return starts_with(out, std::string("\r\n") + m + "\r\n( ") &&
         ends_with(out, ")  Terminating after a fatal exception occured.\r\n");
}

// Gives a std::string that outlives the runtime String, which is destroyed when the captured
// lambda returns.
std::string as_text(Str s) { return test::text(s); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_runtime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Returning -1 tells libFuzzer to keep this input out of the corpus.
  if (size == 0 || size > 512) return -1;
  const std::uint8_t mode = data[0];

  if (mode & 0x80) {
    // Indexes 0 to 8 are read below: mode, four value bytes, kind, width, lead and escape,
    // trailing text.
    if (size < 9) return -1;
    fuzz::SimplePicture p;
    const std::int32_t value = le32(data + 1);
    p.kind = static_cast<fuzz::Picture>(data[5] % static_cast<unsigned>(fuzz::Picture::kCount));
    p.width = 1 + data[6] % 12;
    p.lead_spaces.assign(data[7] & 3, ' ');
    // The lead byte is shared: its low two bits count the spaces and the upper six choose the
    // character. The character is used only with bit 7 set, which limits it to codes 64 to 95. For
    // example, 0x84 gives no spaces and 33 + 32 = 65, 'A'.
    const char escaped = static_cast<char>(32 + (data[7] >> 2) % 95);
    if (data[7] & 0x80) p.escaped = escaped;
    const std::uint8_t t = data[8];
    // A byte of 5 gives one space followed by "xD=".
    p.trailing = std::string(t & 3, ' ') + ((t & 4) ? "xD=" : "");
    const bool byte = (mode & 0x40) != 0;
    const std::string form = fuzz::picture_form(p);
    // The model gets the full value and a bit width, while the real byte call gets the value
    // already narrowed: 255 reaches FORM.BYTE as -1.
    const std::string want = fuzz::model_simple_picture(p, value, byte ? 8 : 32);
    std::string result;
    fuzz::Outcome got = fuzz::run_captured([&] {
      String f = String::adopt(test::make(form));
      String r = String::adopt(byte ? korva_run::form_byte(static_cast<std::int8_t>(value), f)
                                    : korva_run::form_word(value, f));
      result = as_text(r);
    });
    const std::string what = std::string(byte ? "FORM.BYTE " : "FORM.WORD ") +
                             std::to_string(byte ? std::int8_t(value) : value) + " [" +
                             fuzz::escaped(form) + "]";
    fuzz::expect_outcome(what, got, "", false, 0);
    if (result != want) fuzz::finding(what, want, result);
    return 0;
  }

  if (mode & 0x40) {
    if (size < 2) return -1;
    std::size_t n = data[1] % 64;
    // Checked before the strings are built, since both are copied straight from the input.
    // Whatever follows the source is the form, which may be empty.
    if (size < 2 + n) return -1;
    const std::string source(reinterpret_cast<const char*>(data + 2), n);
    const std::string form(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n);
    const fuzz::FormResult want = fuzz::model_form_string(source, form);
    std::string result;
    fuzz::Outcome got = fuzz::run_captured([&] {
      String s = String::adopt(test::make(source));
      String f = String::adopt(test::make(form));
      String r = String::adopt(korva_run::form_string(s, f));
      result = as_text(r);
    });
    const std::string what =
        "FORM.STRING [" + fuzz::escaped(source) + "] [" + fuzz::escaped(form) + "]";
    switch (want.end) {
      case fuzz::FormEnd::Value:
        fuzz::expect_outcome(what, got, "", false, 0);
        if (result != want.value) fuzz::finding(what, want.value, result);
        break;
      case fuzz::FormEnd::Fault:
        fuzz::expect_outcome(what, got,
                             fuzz::fault_report(want.context, want.message, want.method, want.line),
                             true, -1);
        break;
      case fuzz::FormEnd::Error:
        fuzz::expect_outcome(what, got,
                             fuzz::error_report(want.context, want.message, want.method, want.line),
                             true, -4);
        break;
      case fuzz::FormEnd::RuntimeCode12:
        if (!got.ended || got.status != 12 || !is_runtime_code_report(got.out, 12))
          fuzz::finding(what + ": runtime code 12", "its report, status 12",
                        got.out + " status " + std::to_string(got.status));
        break;
      case fuzz::FormEnd::Unspecified:
        // The model makes no prediction here, so any returned value is accepted and only an ending
        // without a form fault report is a finding.
        if (got.ended && !is_form_fault_report(got.out, form))
          fuzz::finding(what + ": unexpected end", "a value or a form fault", got.out);
        break;
    }
    return 0;
  }

  if (size < 5) return -1;
  const std::int32_t value = le32(data + 1);
  const std::string form(reinterpret_cast<const char*>(data + 5), size - 5);
  // Bit 5 selects the byte call because bits 6 and 7 are already known to be clear on this path.
  const bool byte = (mode & 0x20) != 0;
  std::string result;
  fuzz::Outcome got = fuzz::run_captured([&] {
    String f = String::adopt(test::make(form));
    String r = String::adopt(byte ? korva_run::form_byte(static_cast<std::int8_t>(value), f)
                                  : korva_run::form_word(value, f));
    result = as_text(r);
  });
  const std::string what = std::string(byte ? "FORM.BYTE " : "FORM.WORD ") + std::to_string(value) +
                           " [" + fuzz::escaped(form) + "]";
  // With no model the returned text is not judged; a call that returns must only have printed
  // nothing.
  if (!got.ended) {
    if (!got.out.empty()) fuzz::finding(what + ": printed", "", got.out);
  } else if (got.status == -1) {
    if (!is_form_fault_report(got.out, form))
      fuzz::finding(what + ": fault report", "a form fault with the form as text", got.out);
  } else if (got.status == 12 || got.status == 13) {
    if (!is_runtime_code_report(got.out, got.status))
      fuzz::finding(what + ": runtime code report", "the report of the code", got.out);
  } else {
    // Every other status is a finding, including the -4 that the FORM.STRING path accepts when its
    // model predicts an error.
    fuzz::finding(what + ": status", "-1, 12 or 13 (or a value)",
                  std::to_string(got.status) + " " + got.out);
  }
  return 0;
}
