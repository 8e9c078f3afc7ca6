// Fault and error reports: the first handler, the last handler (the report itself) and the
// letter-run helpers they use.
//
// A report goes to the default output stream:
//   CR LF
//   [text ") "] [prefix] message CR LF          (only when the message is not empty)
//   "( " Method.Name [" @ " line] ")  Terminating after " ending CR LF
// The prefix is none when the message's first non-letter is ':', else "FAULT: " or "ERROR: " by
// the kind recorded by the first handler.
#pragma once

#include <cstdint>

#include "runtime/core/exceptions/exceptions.h"

namespace korva_run {

using korva::MethodDescriptor;
using korva::Str;

extern constinit MethodDescriptor kFirstHandler;
extern constinit MethodDescriptor kLastHandler;

// KORVA_RUN$FIRST_HANDLER: records the exception; a fault (kind != 0) is reported and ends the
// thread with -1; an error returns 0.
std::uint32_t first_handler(Str message, Str text, Str method_name, std::int32_t line,
                            std::uint32_t kind);
// KORVA_RUN$LAST_HANDLER: writes the report.
void last_handler(Str message, Str text, Str method_name, std::int32_t line, std::uint8_t kind);

// The reported exception record (process-wide): message copy and kind (5 bits).
struct ReportedException {
  Str message;
  std::uint8_t kind;
};
ReportedException& reported_exception();

}  // namespace korva_run

namespace korva {

// KORVA$FIRST.FAULT: the first handler's path for a fault.
[[noreturn]] void first_fault(Str message, Str text, Str method_name, std::int32_t line,
                              std::uint32_t kind);
// KORVA$FORM.METHOD.NAME (safe): the name in proper case. Fresh result.
Str form_method_name(Str name);
// KORVA$PROPER..STRING (safe): in every run of ASCII letters the first is upper case and the
// others lower case. Fresh result.
Str proper(Str s);
// KORVA$SKIP.ALPHA..STRING (safe): index (1-based) of the first non-letter at or after start.
std::int32_t skip_alpha(Str s, std::int32_t start);

}  // namespace korva
