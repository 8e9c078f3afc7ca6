// The argument scanner: the process's argument cursor and the comma fields of each element.
//
// The cursor (vector, count, next index) is module state, one per process; element 0 (the
// program path) is never read. The caller owns the remainder, the unread part of the current
// element; the cursor moves to the next element only when the remainder has been used up.
#include <cstring>

#include "runtime/args/arg_text.h"
#include "runtime/args/arguments.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/core/strings/string_ops.h"

namespace korva {

using args_detail::string_of;
using korva_run::head;
using korva_run::tail;

namespace {

ArgumentCursor g_cursor;

constinit MethodDescriptor kOpenArgument{"KORVA$OPEN.ARGUMENT", 2};
constinit MethodDescriptor kNextArgument{"KORVA$NEXT.ARGUMENT", 3};
constinit MethodDescriptor kCToString{"KORVA$C.TO.STRING", 2, kSafeMethod};
constinit MethodDescriptor kSplitQuoteLeft{"KORVA$SPLIT.QUOTE.LEFT..STRING", 3};
constinit MethodDescriptor kTrimLead{"KORVA$TRIM.LEAD..STRING", 2};

constexpr Str kOmitted = imm(",");

}  // namespace

const ArgumentCursor& argument_cursor() { return g_cursor; }

void open_argument(std::int32_t argc, const char* const* argv) {
  MethodFrame frame(kOpenArgument);
  g_cursor.argv = argv;
  g_cursor.argc = argc;
  g_cursor.next = 1;
}

String c_to_string(const char* bytes) {
  MethodFrame frame(kCToString);
  return guarded(
      frame,
      [&]() -> String {
        std::size_t n = std::strlen(bytes);
        if (n > kMaxStringLength) {
          // Building a value byte by byte appends to it; a text too long for a string value fails
          // there, as the append of a single byte to a long left part.
          raise_from(korva_run::kAppendA, msg::library_fault(msg::L::AppendTooLong), Str(),
                     korva_run::kLineAppendByte);
        }
        return string_of(std::string_view(bytes, n));
      },
      [&] { safe_check(); });
}

void split_quote_left(String& text, String& left, std::uint8_t delimiter) {
  MethodFrame frame(kSplitQuoteLeft);
  std::uint8_t scratch[3];
  const korva_run::TextAccess t = korva_run::do_string(text, scratch);
  std::uint8_t quote = 0;
  for (std::uint32_t p = 0; p < t.length; ++p) {
    const std::uint8_t c = t.text[p];
    if (c == delimiter && quote == 0) {
      const auto before = static_cast<std::int32_t>(p);
      left = String::adopt(head(text, before, korva::kNoSourceLine));
      text = String::adopt(tail(text, before, korva::kNoSourceLine));
      return;
    }
    if (quote == 0) {
      if (c == '"' || c == '\'') quote = c;
    } else if (c == quote) {
      quote = 0;
    }
  }
  left = String::adopt(text.release());
}

void trim_lead(String& text, Str lead) {
  MethodFrame frame(kTrimLead);
  const auto n = static_cast<std::int32_t>(length(lead));
  if (n == 0) return;
  String start = String::adopt(head(text, n, korva::kNoSourceLine));
  if (!equal(start, lead)) return;
  text = String::adopt(tail(text, n, korva::kNoSourceLine));
}

String next_argument(String& remainder, bool raw) {
  MethodFrame frame(kNextArgument);
  String result;
  if (g_cursor.next >= g_cursor.argc) return result;
  if (remainder.empty()) remainder = c_to_string(g_cursor.argv[g_cursor.next]);
  if (raw) {
    result = String::adopt(remainder.release());
  } else {
    split_quote_left(remainder, result, ',');
    trim_lead(remainder, kOmitted);
  }
  if (result.empty()) result.reset(kOmitted);
  if (remainder.empty()) g_cursor.next += 1;
  return result;
}

}  // namespace korva
