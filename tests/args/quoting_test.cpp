// Quoted literals: doubled delimiters, decimal, hexadecimal and control escapes, and every
// unquoting error with its exact report.
#include <gtest/gtest.h>

#include <string>

#include "runtime/args/arguments.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace korva {
namespace {

using test::make;
using test::text;

// The two results of unquoting: the text between the delimiters with its escapes resolved, and
// whatever followed the closing delimiter.
struct Unquoted {
  std::string content;
  std::string rest;
};

Unquoted unquote_text(const std::string& in) {
  String s = String::adopt(make(in));
  // The old text shows that unquote overwrites rest even when nothing follows the closing
  // delimiter; otherwise "stale" would turn up in the results.
  String rest = String::adopt(make("stale"));
  unquote(s, rest);
  return {text(s), text(rest)};
}

TEST(Unquote, Literals) {
  struct Case {
    std::string in, content, rest;
  };
  // The first character is the delimiter, whatever it is: in xaxxbx it is x, the doubled x stands
  // for one, and the last x closes, giving axb. Expected texts with control bytes are built with
  // an explicit length, since the first one begins with a zero byte that would end a C string.
  const Case cases[] = {
      {"'It''s ^065^#42_43# ok'", "It's ABC ok", ""},
      {"\"ab\"cd", "ab", "cd"},
      {"'^#414243#'", "ABC", ""},
      {"'^#41#'", "A", ""},
      {"''", "", ""},
      {"'a'''", "a'", ""},
      {"xaxxbx", "axb", ""},
      {"'^^x'", "^x", ""},
      {"'^@^a^Z^[^\\^]^>^?'", std::string("\x00\x01\x1A\x1B\x1C\x1D\x1E\x1F", 8), ""},
      {"'^009^255'", std::string("\x09\xFF", 2), ""},
      {"'^#fF_0a#'", std::string("\xFF\x0A", 2), ""},
      // Produced bytes are not scanned again: a produced delimiter or caret is text.
      {"'^039'z", "'", "z"},
      {"'^#27#'", "'", ""},
      {"'^#5E#41'", "^41", ""},
      {"'^094065'", "^065", ""},
      {"'a'b'c", "a", "b'c"},
  };
  for (const Case& c : cases) {
    Unquoted u = unquote_text(c.in);
    EXPECT_EQ(u.content, c.content) << c.in;
    EXPECT_EQ(u.rest, c.rest) << c.in;
  }
}

std::string report(const std::string& shown, const std::string& message, int line) {
  return test::error_report(shown, message, "Korva$Unquote..String", line);
}

// Each case runs in its own capture because the error ends it. The line tells apart errors with
// the same text: '^2' lacks its second digit and reports 49, while '^25' lacks only the third and
// reports 53. In 'a'' the last two quotes are read as one doubled quote, so the literal is left
// unclosed.
TEST(Unquote, ErrorsAreReportedWithTheirLines) {
  struct Case {
    std::string in, message;
    int line;
    std::string shown;
  };
  const std::string kControl = "Control characters in quotes must be letters or:  > ? @ [ / ]";
  // Only the control character errors display the offending literal; for the others the shown text
  // is empty.
  const Case cases[] = {
      {"'", "Quote under 2 characters long.", 26, ""},
      {"", "Quote under 2 characters long.", 26, ""},
      {"'ab^",
       "No text after escape (??"
       "?).",
       43, ""},
      {"'^2'", "Expected 3 decimal digits in a literal character.", 49, ""},
      {"'^25'", "Expected 3 decimal digits in a literal character.", 53, ""},
      {"'^25", "Expected 3 decimal digits in a literal character.", 53, ""},
      {"'^256'", "Decimal character code is over 255.", 55, ""},
      {"'^#_41#'", "A leading undercore is not allowed in a hexadecimal quote sequence.", 65, ""},
      {"'^##'", "Expected pairs of hexadecimal digits.", 66, ""},
      {"'^#41", "No closing pound sign in a hexadecimal sequence.", 70, ""},
      {"'^#g1#'", "Expected a hexadecimal digit in a quote sequence.", 75, ""},
      {"'^#4'", "Expected a hexadecimal digit in a quote sequence.", 82, ""},
      {"'^#41_#'", "A trailing undercore is not allowed in a hexadecimal quote sequence.", 92, ""},
      {"'abc", "Missing closing delimiter.", 118, ""},
      {"'a''", "Missing closing delimiter.", 118, ""},
      {"'^_'", kControl, 123, "'^_'"},
      {"'^{'", kControl, 123, "'^{'"},
  };
  for (const Case& c : cases) {
    test::Outcome o = test::run_captured([&] { unquote_text(c.in); });
    EXPECT_TRUE(o.ended) << c.in;
    EXPECT_EQ(o.status, -4) << c.in;
    EXPECT_EQ(o.out, report(c.shown, c.message, c.line)) << c.in;
  }
}

}  // namespace
}  // namespace korva
