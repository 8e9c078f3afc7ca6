// The binder: declaring signatures and parameters, keyword matching, the binding walk over
// positional values, keywords, the lone "-", switches and lists, and the after-walk pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/args/arguments.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace korva {
namespace {

using test::make;
using test::text;

// One parameter to declare. Leaving out default_text passes an empty default, which the cases
// below treat as having none: an omitted argument then leaves the entry empty or holding the
// marker.
struct Declared {
  const char* name;
  std::uint32_t kind;
  const char* default_text = "";
};

// What is left after a run: the text of each entry in declaration order, and how the run ended.
// Both are filled even when binding raises an error, so a failing case can also check what had
// been bound before it.
struct Bound {
  std::vector<std::string> values;
  test::Outcome outcome;
};

// Declares the parameters, binds the arguments (after a program path) and returns what each
// entry holds afterwards, together with the console output and how the run ended.
Bound bind(const std::vector<Declared>& params, const std::vector<const char*>& args) {
  // Element 0 stands in for the program path and is not bound: with no further arguments both CODE
  // and PHONE stay empty.
  std::vector<const char*> argv{"digitword"};
  argv.insert(argv.end(), args.begin(), args.end());
  Signature sig;
  ParameterTable table(static_cast<std::uint8_t>(params.size()));
  // One entry per declared parameter, kept outside the captured run so that the entries can still
  // be read after an error has ended it. Position 1 of the signature belongs to values[0].
  std::vector<String> values(params.size());
  Bound b;
  b.outcome = test::run_captured([&] {
    String name = String::adopt(make("TEST"));
    signature(sig, name, table, 0, Str());
    for (const Declared& s : params) {
      // These strings last for one turn of the loop only. That is enough because the parameter
      // records hold their own copies, as DeclaredRecords checks.
      String n = String::adopt(make(s.name));
      String d = String::adopt(make(s.default_text));
      parameter(sig, n, 3, s.kind, d, Str(), Str(), true);
    }
    // This check is reached only when binding returns. After a raised error the run ends inside
    // the call, and the caller sees it in outcome.ended.
    EXPECT_TRUE(argument_positional(static_cast<std::int32_t>(argv.size()), argv.data(), sig,
                                    values));
  });
  for (const String& v : values) b.values.push_back(text(v));
  return b;
}

// The first argument of the shared helper is text displayed with the error. Binder errors display
// none, so it stays empty here.
std::string error_report(const std::string& message, const std::string& method, int line) {
  return test::error_report("", message, method, line);
}

// CODE is position 1 and PHONE position 2, so bare values fill them in that order.
const std::vector<Declared> kCodePhone = {{"CODE", kKindLiteralDefault},
                                          {"PHONE", kKindLiteralDefault}};

struct BindCase {
  std::vector<const char*> args;
  std::vector<std::string> values;
};

// Binds each case afresh and requires that the run went to its end, printed nothing and left
// exactly the expected entries. The label puts brackets round each argument, so that an empty one
// still shows up, as [].
void expect_bound(const std::vector<Declared>& params, const std::vector<BindCase>& cases) {
  for (const BindCase& c : cases) {
    std::string label;
    for (const char* a : c.args) label += std::string("[") + a + "]";
    Bound b = bind(params, c.args);
    EXPECT_FALSE(b.outcome.ended) << label << b.outcome.out;
    EXPECT_EQ(b.outcome.out, "") << label;
    EXPECT_EQ(b.values, c.values) << label;
  }
}

// A case that must raise. The message, method and line together identify the raising place, since
// one message text can come from several lines, as the closing quote errors of other tests show.
struct FailCase {
  std::vector<const char*> args;
  std::string message, method;
  int line;
  std::vector<std::string> values;  // what stays bound
};

// Each case must end the run with status -4, the status of a raised error; a fault such as the one
// in ATableIsNeverWrittenPastItsEnd ends with -1. The entries are compared too, because values
// bound before the error must survive it.
void expect_failed(const std::vector<Declared>& params, const std::vector<FailCase>& cases) {
  for (const FailCase& c : cases) {
    std::string label;
    for (const char* a : c.args) label += std::string("[") + a + "]";
    Bound b = bind(params, c.args);
    EXPECT_TRUE(b.outcome.ended) << label;
    EXPECT_EQ(b.outcome.status, -4) << label;
    EXPECT_EQ(b.outcome.out, error_report(c.message, c.method, c.line)) << label;
    EXPECT_EQ(b.values, c.values) << label;
  }
}

// Method names as the error reports spell them. kSet reports a value that has no place to go,
// kKeyword a name that cannot be resolved, kWalk a command line that stops too early, and
// kUnquoteName a malformed quoted literal.
const char* const kSet = "Korva$Set.Positional";
const char* const kKeyword = "Korva$Keyword.Parameter";
const char* const kWalk = "Korva$Argument.Positional";
const char* const kUnquoteName = "Korva$Unquote..String";

TEST(Binder, CodeAndPhoneBindings) {
  // A keyword fills its own parameter and leaves the next bare value to the first one still in
  // line: "-phone b a" gives PHONE b, then CODE a. When the keyword names the parameter that is
  // next, the position moves on, so "-code a b" puts b in PHONE. A name that matches nothing, such
  // as -x, is an ordinary value, and a lone "-" makes the following argument a value even if it
  // looks like a keyword.
  expect_bound(kCodePhone,
               {
                   {{}, {"", ""}},
                   {{"a", "b"}, {"a", "b"}},
                   {{"-phone", "b", "a"}, {"a", "b"}},
                   {{"-code", "a", "b"}, {"a", "b"}},
                   {{"-c", "a"}, {"a", ""}},
                   {{"-CO", "a"}, {"a", ""}},
                   {{"-Code", "a"}, {"a", ""}},
                   {{"-CODE", "a"}, {"a", ""}},
                   {{"-p", "b"}, {"", "b"}},
                   {{"-PH", "b"}, {"", "b"}},
                   {{"-x", "b"}, {"-x", "b"}},
                   {{"-", "-x"}, {"-x", ""}},
                   {{"a", "-", "-p"}, {"a", "-p"}},
                   {{"-Phone", "numbers.txt"}, {"", "numbers.txt"}},
                   {{"words.txt"}, {"words.txt", ""}},
                   {{"-c", "words.txt", "-p", "numbers.txt"}, {"words.txt", "numbers.txt"}},
                   {{"-PHONE", "numbers.txt", "-code", "words.txt"}, {"words.txt", "numbers.txt"}},
                   {{"words.txt", "numbers.txt"}, {"words.txt", "numbers.txt"}},
                   {{"words.txt,numbers.txt"}, {"words.txt", "numbers.txt"}},
                   {{"-code,w,n"}, {"w", "n"}},
                   {{"-help"}, {"-help", ""}},
                   {{""}, {",", ""}},
                   {{"a", ""}, {"a", ","}},
                   {{"'quoted'"}, {"'quoted'", ""}},
               });
}

TEST(Binder, CodeAndPhoneErrors) {
  // A value given by position counts as set, so "a -code b" fails just like naming -Code twice,
  // and the first value is kept. A keyword or a lone "-" at the end still waits for its value. The
  // "-" only changes how the next argument is read; it makes no room for a third value.
  expect_failed(kCodePhone,
                {
                    {{"a", "b", "c"}, "Too many arguments,", kSet, 20, {"a", "b"}},
                    {{"a", "-code", "b"}, "Argument set twice.", kSet, 34, {"a", ""}},
                    {{"-Code", "a", "-Code", "b"}, "Argument set twice.", kSet, 34, {"a", ""}},
                    {{"-code"}, "Expected a final argument.", kWalk, 129, {"", ""}},
                    {{"a", "-"}, "Expected a final argument.", kWalk, 129, {"a", ""}},
                    {{"a", "b", "-", "c"}, "Too many arguments,", kSet, 20, {"a", "b"}},
                });
}

TEST(Binder, KeywordMatching) {
  // "co" is a beginning of both CODE and COLOR and equals neither, so no choice is possible.
  expect_failed({{"CODE", 0x222}, {"COLOR", 0x222}},
                {{{"-co", "x"}, "Ambiguous keyword.", kKeyword, 38, {"", ""}}});
  // Two exact matches are a different error from two abbreviations: the declaration itself is at
  // fault here, not the way the user shortened the name.
  expect_failed({{"CODE", 0x222}, {"CODE", 0x222}},
                {{{"-code", "x"}, "Duplicate keys in list.", kKeyword, 34, {"", ""}}});
  // An exact name wins over an abbreviation, before or after it.
  expect_bound({{"CO", 0x222}, {"CODE", 0x222}}, {{{"-co", "x"}, {"x", ""}}});
  // With CODE declared first, "co" meets an abbreviation before the exact name. The search must
  // therefore go on after the first fit, or x would land in CODE. "cod" is longer than CO and fits
  // CODE alone.
  expect_bound({{"CODE", 0x222}, {"CO", 0x222}},
               {{{"-co", "x"}, {"", "x"}}, {{"-cod", "x"}, {"x", ""}}});
  // Two names that fit only by abbreviation stay ambiguous even with a later exact match.
  expect_failed({{"COLOR", 0x222}, {"CODE", 0x222}, {"CO", 0x222}},
                {{{"-co", "x"}, "Ambiguous keyword.", kKeyword, 38, {"", "", ""}}});
}

// The result is the 1-based position of the match, or 0 for none. Keywords come without their dash
// and in either case. "alphas" gives 0 because it runs past ALPHA, "beta" gives 2 because the
// exact name beats BETAMAX, and "betam" is long enough to mean only position 3.
TEST(Binder, KeywordParameterReturnsPositions) {
  Signature sig;
  ParameterTable table(3);
  signature(sig, Str(), table, 0, Str());
  for (const char* n : {"ALPHA", "BETA", "BETAMAX"}) {
    String name = String::adopt(make(n));
    parameter(sig, name, 0, 0, Str(), Str(), Str(), false);
  }
  struct Case {
    const char* keyword;
    int position;
  };
  for (Case c : {Case{"a", 1}, Case{"Alpha", 1}, Case{"alphas", 0}, Case{"beta", 2},
                 Case{"betam", 3}, Case{"z", 0}}) {
    String k = String::adopt(make(c.keyword));
    EXPECT_EQ(keyword_parameter(sig, k), c.position) << c.keyword;
  }
}

TEST(Binder, Switches) {
  // A named switch takes no value from the command line; its entry becomes "1". A bare value can
  // still land in it by position, as the case with "a" alone shows.
  const std::vector<Declared> params = {{"VERBOSE", kKindSwitch}, {"FILE", kKindValue}};
  expect_bound(params, {
                           // Naming the switch that is next in line moves the positional index on.
                           {{"-v", "a"}, {"1", "a"}},
                           {{"a"}, {"a", ""}},
                           {{"-file", "f", "-verbose"}, {"1", "f"}},
                       });
  // The second -V differs only in case and so sets the same switch again. In the last case -v and
  // a have used both positions, which leaves b without one.
  expect_failed(params, {{{"-v", "-V"}, "Argument set twice.", kSet, 34, {"1", ""}},
                         {{"-file", "f", "-"}, "Expected a final argument.", kWalk, 129, {"", "f"}},
                         {{"-v", "a", "b"}, "Too many arguments,", kSet, 20, {"1", "a"}}});
  // A switch named while a list collects ends the list; the list stays first in line, so a
  // later positional value still joins it.
  expect_bound({{"ITEMS", kKindList}, {"FLAG", kKindSwitch}, {"NAME", kKindValue}},
               {{{"-items", "x", "y", "-f", "-name", "n"}, {"x;y", "1", "n"}},
                {{"-items", "x", "-f", "n"}, {"x;n", "1", ""}}});
}

TEST(Binder, Lists) {
  // Both list codes must behave alike, so the same cases run for each.
  for (std::uint32_t kind : {kKindList, kKindList2}) {
    const std::vector<Declared> params = {{"ITEMS", kind}, {"OUT", kKindValue}};
    // Items are joined with ";", whether they come from separate arguments or from comma fields.
    // An empty field between two commas joins as the marker ",". An unknown name such as -zz
    // becomes an item, while -out ends the list and takes its own value. After a lone "-" even
    // -out is an item, so "-items a - -out b" gives "a;-out;b" and leaves OUT empty.
    expect_bound(params, {
                             {{"a", "b", "c"}, {"a;b;c", ""}},
                             {{"a,b", "c"}, {"a;b;c", ""}},
                             {{"a,,b"}, {"a;,;b", ""}},
                             {{"-items", "a", "b", "-out", "o"}, {"a;b", "o"}},
                             {{"-out", "o", "a", "b"}, {"a;b", "o"}},
                             {{"-items", "a", "-zz", "b"}, {"a;-zz;b", ""}},
                             {{"-items", "a", "-", "-out", "b"}, {"a;-out;b", ""}},
                             {{"-", "-out", "b"}, {"-out;b", ""}},
                         });
    // The list collected before a failing keyword stays bound: "-items a -out" leaves "a". A list
    // named without a single item is an error as well, not an empty list.
    expect_failed(params,
                  {{{"-items", "a", "-out"}, "Expected a final argument.", kWalk, 129, {"a", ""}},
                   {{"-items"}, "Expected a final argument.", kWalk, 129, {"", ""}},
                   {{"-out", "o", "-out", "p"}, "Argument set twice.", kSet, 34, {"", "o"}}});
  }
  // A list default is taken as it stands.
  expect_bound({{"ITEMS", kKindList, "'a;b'"}}, {{{}, {"'a;b'"}}, {{""}, {"'a;b'"}}});
  // A code of 65536 or more is an ordinary value, even with a list's low bits.
  expect_failed({{"ITEMS", 0x10333}}, {{{"a", "b"}, "Too many arguments,", kSet, 20, {"a"}}});
}

TEST(Binder, RawParameter) {
  const std::vector<Declared> params = {{"FIRST", kKindValue}, {"REST", kKindRaw}};
  // In "a,x,'y" FIRST takes the field up to the comma and REST takes all that is left, comma and
  // open quote included. In "'p,q'tail" the comma does not split either, but the value begins with
  // a quote, so the later unquoting reduces it to p,q and drops the tail.
  expect_bound(params, {
                           {{"a,x,'y"}, {"a", "x,'y"}},
                           {{"a", "x,y"}, {"a", "x,y"}},
                           {{"a", "'p,q'tail"}, {"a", "p,q"}},
                           // Raw only applies while the raw parameter is the next positional one.
                           {{"-rest", "x,y"}, {"y", "x"}},
                       });
}

TEST(Binder, DefaultsAndUnquoting) {
  // An omitted value, written as "" or as a lone comma, counts as not given and gets the default.
  // A literal default is unquoted when it is used, so the doubled quote in PHONE's default yields
  // one quote: a"b.
  expect_bound({{"CODE", kKindLiteralDefault, "'words.txt'"},
                {"PHONE", kKindLiteralDefault, "\"a\"\"b\""}},
               {
                   {{}, {"words.txt", "a\"b"}},
                   {{"", ","}, {"words.txt", "a\"b"}},
                   {{"mine"}, {"mine", "a\"b"}},
                   // A value given for a literal-default parameter is not unquoted.
                   {{"'mine'"}, {"'mine'", "a\"b"}},
               });
  // Values (and defaults) of 0x222, 0x111 and 0x53 that begin with a quote are unquoted.
  expect_bound({{"V", kKindValue, "'d^065'"}, {"S", kKindSwitch}, {"R", kKindRaw}},
               {{{"\"x\"y", "-s", "'r'"}, {"x", "1", "r"}}, {{}, {"dA", "", ""}}});
  // For kKindValue a default without a leading quote is used as it stands. The same default on a
  // kKindLiteralDefault parameter is an error, as the next test shows.
  expect_bound({{"V", kKindValue, "plain"}}, {{{}, {"plain"}}, {{"'q'"}, {"q"}}});
  // Other codes keep their values and defaults as they are; a code over 65535 too.
  expect_bound({{"O", 0x777, "'d'"}, {"P", 0x10222}},
               {{{"-", "'x'", "'y'"}, {"'x'", "'y'"}}, {{}, {"'d'", ""}}});
  // Without a default an omitted value stays the marker.
  expect_bound({{"V", kKindValue}}, {{{","}, {","}}});
}

TEST(Binder, UnquotingErrorsComeFromTheAfterWalkPass) {
  // A literal default is unquoted unconditionally, so the p of "plain" is taken as the delimiter
  // and no second p closes it. The entry stays empty because the default is stored only after
  // unquoting succeeds.
  expect_failed({{"CODE", kKindLiteralDefault, "plain"}},
                {{{}, "Missing closing delimiter.", kUnquoteName, 118, {""}}});
  // The walk has already stored the value when unquoting fails, so the entry keeps its text with
  // the quote still on it.
  expect_failed({{"V", kKindValue}},
                {{{"'abc"}, "Missing closing delimiter.", kUnquoteName, 118, {"'abc"}}});
  expect_failed(
      {{"V", kKindValue}},
      {{{"'^256'"}, "Decimal character code is over 255.", kUnquoteName, 55, {"'^256'"}}});
}

TEST(Binder, DeclaredRecords) {
  Signature sig;
  ParameterTable table(2);
  String name = String::adopt(make("DIGITWORD"));
  String description = String::adopt(make("Print word combinations."));
  signature(sig, name, table, 7, description);
  String code = String::adopt(make("CODE"));
  String help = String::adopt(make("Path of a file."));
  String second = String::adopt(make("<path>"));
  String dflt = String::adopt(make("'x'"));
  // The last argument sets bit 8 of class_flag on top of the 3 passed in, giving 3 | 8 = 11.
  parameter(sig, code, 3, kKindLiteralDefault, dflt, help, second, true);
  // Only the low three bits of the number passed in are kept: 13 is 8 + 4 + 1, so 5 remains. Bit 8
  // comes from the last argument alone, which is false here. The kind is stored whole, even above
  // 16 bits.
  parameter(sig, code, 13, 0x70000, Str(), Str(), Str(), false);
  EXPECT_EQ(sig.count, 2);
  EXPECT_EQ(sig.flag, 7);
  EXPECT_EQ(text(sig.name), "DIGITWORD");
  EXPECT_EQ(text(sig.description), "Print word combinations.");
  // The signature refers to the caller's table and does not copy it, so the table must live as
  // long as the signature is used.
  EXPECT_EQ(sig.table.get(), table.data());
  const Parameter& p1 = sig.at(1);
  EXPECT_EQ(p1.position, 1);
  EXPECT_EQ(p1.kind, 0x444u);
  EXPECT_EQ(text(p1.name), "CODE");
  EXPECT_EQ(text(p1.default_text), "'x'");
  EXPECT_EQ(text(p1.help), "Path of a file.");
  EXPECT_EQ(text(p1.second), "<path>");
  EXPECT_EQ(p1.class_flag, 3 | 8);
  // The records hold copies of the texts, not the caller's hunks.
  EXPECT_NE(p1.name.get().w, code.get().w);
  const Parameter& p2 = sig.at(2);
  EXPECT_EQ(p2.position, 2);
  EXPECT_EQ(p2.kind, 0x70000u);
  EXPECT_EQ(p2.class_flag, 13 & 7);
  // Declaring again starts the count over.
  signature(sig, name, table, 0, Str());
  EXPECT_EQ(sig.count, 0);
}

TEST(Binder, ATableIsNeverWrittenPastItsEnd) {
  Signature sig;
  ParameterTable table(1);
  // Both declarations run inside the capture, because the second one ends the run. The table has a
  // single record, so B would need a second one that does not exist.
  test::Outcome o = test::run_captured([&] {
    signature(sig, Str(), table, 0, Str());
    parameter(sig, imm("A"), 0, 0, Str(), Str(), Str(), false);
    parameter(sig, imm("B"), 0, 0, Str(), Str(), Str(), false);
  });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "\r\nFAULT:  An array index is out of bounds.\r\n( Korva$Parameter)  Terminating after "
            "a program fault exception occured.\r\n");
  // The count still covers A alone: the fault comes before the count moves on, so it does not
  // refer to a record outside the table.
  EXPECT_EQ(sig.count, 1);
}

TEST(Binder, SetPositionalPassesBackTheNextIndex) {
  Signature sig;
  ParameterTable table(2);
  signature(sig, Str(), table, 0, Str());
  parameter(sig, imm("L"), 0, kKindList, Str(), Str(), Str(), false);
  parameter(sig, imm("V"), 0, kKindValue, Str(), Str(), Str(), false);
  std::vector<String> values(2);
  // The index is 1-based and is passed back through the argument. A list keeps it in place so that
  // the next value joins the same entry, which is why a and b both go in at 1.
  std::int32_t index = 1;
  set_positional(sig, imm("a"), index, values);
  set_positional(sig, imm("b"), index, values);
  EXPECT_EQ(index, 1);
  // The list at position 1 does not give up its turn by itself, so the test moves on to V by hand.
  // An ordinary value then advances the index from 2 to 3, one past the last parameter.
  index = 2;
  set_positional(sig, imm("c"), index, values);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(text(values[0]), "a;b");
  EXPECT_EQ(text(values[1]), "c");
}

}  // namespace
}  // namespace korva
