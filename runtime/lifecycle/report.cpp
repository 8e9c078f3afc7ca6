// The first and last handlers and the letter-run methods of the reports.
#include "runtime/lifecycle/report.h"

#include "runtime/core/exceptions/messages.h"
#include "runtime/format/forms.h"
#include "runtime/io/stream.h"
#include "runtime/platform/console.h"
#include "runtime/core/strings/hunk.h"

namespace korva_run {

// Source lines of the raises of the handlers (the handlers' own lines, as reported).
constexpr std::int32_t kLineKindCheck = 33;

constinit MethodDescriptor kFirstHandler{"KORVA_RUN$FIRST_HANDLER", 5};
constinit MethodDescriptor kLastHandler{"KORVA_RUN$LAST_HANDLER", 5};

namespace {

ReportedException g_reported{};

const korva::StaticString kTerminating(")  Terminating after ");
const korva::StaticString kCatchNoRetry("an exception in a Catch with no Retry.");
const korva::StaticString kSafeMethodEnd("an exception in a Safe method.");
const korva::StaticString kProgramFault("a program fault");
const korva::StaticString kFatal("a fatal");
const korva::StaticString kOccured(" exception occured.");
const korva::StaticString kFaultPrefix("FAULT: ");
const korva::StaticString kErrorPrefix("ERROR: ");

// Decimal text of a positive line number (the empty form), or '#' and upper-case hexadecimal of
// the magnitude of a negative one (the form "=#H#").
Str line_number_text(std::int32_t line) {
  static const korva::StaticString kHexForm("=#H#");
  if (line >= 0) return form_word(line, Str());
  return form_word(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(line)), kHexForm);
}

// Prints one piece of the report; a failed write raises its code from the last handler, which
// ends the thread at once without a report.
void put(Str s) {
  if (std::uint32_t r = korva::stream_print(s, korva::kDefaultOutput))
    korva::raise_exception(r, Str(), korva::kNoSourceLine);
}

// The report cannot reach standard output once that has failed: the console then sends it to
// standard error, or nowhere after a broken pipe. Either way the report ends with the print
// failure, raised from the last handler, so the thread ends with status 23.
void print_failed() {
  korva::raise_exception(korva::rc::kPrintFailed, Str(), korva::kNoSourceLine);
}

}  // namespace

ReportedException& reported_exception() { return g_reported; }

std::uint32_t first_handler(Str message, Str text, Str method_name, std::int32_t line,
                            std::uint32_t kind) {
  korva::MethodFrame frame(kFirstHandler);
  if (kind > 22) korva::raise_exception(korva::rc::kEnumCast, Str(), kLineKindCheck);
  korva::string_release(g_reported.message);
  // Messages are constants of the static segment; only another text needs a private copy.
  g_reported.message = korva::is_static_string(message) ? message : korva::string_copy(message);
  g_reported.kind = static_cast<std::uint8_t>(kind & 0x1F);
  if (kind != 0) korva::first_fault(message, text, method_name, line, kind);
  return 0;
}

void last_handler(Str message, Str text, Str method_name, std::int32_t line, std::uint8_t kind) {
  korva::MethodFrame frame(kLastHandler);
  if (kind > 22) korva::raise_exception(korva::rc::kEnumCast, Str(), kLineKindCheck);
  if (!korva::platform::console_report_begin()) print_failed();
  put(korva::kCrLf);
  if (!message.empty()) {
    if (!text.empty()) {
      put(text);
      put(korva::imm(") "));
    }
    std::int32_t i = korva::skip_alpha(message, 1);
    std::uint8_t scratch[3];
    std::uint32_t len;
    const std::uint8_t* t = korva::text_of(message, scratch, &len);
    bool own_prefix = static_cast<std::uint32_t>(i) <= len && t[i - 1] == ':';
    if (!own_prefix) put(g_reported.kind != 0 ? kFaultPrefix.value() : kErrorPrefix.value());
    put(message);
    put(korva::kCrLf);
  }
  put(korva::imm("( "));
  korva::String name = korva::String::adopt(korva::proper(method_name));
  put(name);
  if (line != 0) {
    put(korva::imm(" @ "));
    korva::String number = korva::String::adopt(line_number_text(line));
    put(number);
  }
  put(kTerminating);
  switch (kind) {
    case 3: put(kCatchNoRetry); break;
    case 2: put(kSafeMethodEnd); break;
    case 0:
      put(kFatal);
      put(kOccured);
      break;
    default:
      put(kProgramFault);
      put(kOccured);
      break;
  }
  put(korva::kCrLf);
  if (!korva::platform::console_report_end()) print_failed();
}

}  // namespace korva_run

namespace korva {

namespace {
constexpr std::int32_t kLineSkipAlphaStart = 16;  // SKIP.ALPHA given a start below 1
constinit MethodDescriptor kFirstFault{"KORVA$FIRST.FAULT", 5};
constinit MethodDescriptor kFormMethodName{"KORVA$FORM.METHOD.NAME", 2, kSafeMethod};
constinit MethodDescriptor kProper{"KORVA$PROPER..STRING", 2, kSafeMethod};
constinit MethodDescriptor kSkipAlpha{"KORVA$SKIP.ALPHA..STRING", 3, kSafeMethod};

inline bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

[[noreturn]] void first_fault(Str message, Str text, Str method_name, std::int32_t line,
                              std::uint32_t kind) {
  MethodFrame frame(kFirstFault);
  String name = String::adopt(form_method_name(method_name));
  korva_run::last_handler(message, text, name, line, static_cast<std::uint8_t>(kind));
  platform::end_thread(-1);
}

Str form_method_name(Str name) {
  MethodFrame frame(kFormMethodName);
  return guarded(
      frame, [&] { return proper(name); }, [] { safe_check(); });
}

Str proper(Str s) {
  MethodFrame frame(kProper);
  return guarded(
      frame,
      [&] {
        std::uint8_t scratch[3];
        std::uint32_t n;
        const std::uint8_t* t = text_of(s, scratch, &n);
        if (n == 0) return Str();
        Addr buffer;
        korva_run::new_hunk_buffer(n, &buffer);
        std::uint8_t* out = bytes(buffer);
        bool in_word = false;
        for (std::uint32_t i = 0; i < n; ++i) {
          std::uint8_t c = t[i];
          if (!is_letter(c)) {
            in_word = false;
          } else if (!in_word) {
            in_word = true;
            c &= 0xDF;
          } else {
            c |= 0x20;
          }
          out[i] = c;
        }
        Str r = korva_run::make_string(out, n);
        korva_run::free_hunk(n + 2, buffer);
        return r;
      },
      [] { safe_check(); });
}

std::int32_t skip_alpha(Str s, std::int32_t start) {
  MethodFrame frame(kSkipAlpha);
  return guarded(
      frame,
      [&] {
        if (start <= 0) raise_exception(rc::kIndexLe0, Str(), kLineSkipAlphaStart);
        std::uint8_t scratch[3];
        std::uint32_t n;
        const std::uint8_t* t = text_of(s, scratch, &n);
        std::int32_t i = start;
        while (static_cast<std::uint32_t>(i) <= n && is_letter(t[i - 1])) ++i;
        return i;
      },
      [] { safe_check(); });
}

}  // namespace korva
