// The tools' shared command line (tools/common/gnu_options.h) in process: --version's text, which
// each tool's command-line tests only check to be its own, the loop that hands a tool its
// options and operands, and whole counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/gnu_options.h"

namespace {

TEST(ToolsCommandLine, VersionText) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // print_version writes to a stdio stream, so a temporary file stands in for standard output and
  // is rewound to be read back from its start.
  tools::print_version(f, "digitword-x");
  std::rewind(f);
  std::string text;
  // c is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  EXPECT_EQ(text, std::string("digitword-x (digitword) ") + DIGITWORD_VERSION +
                      "\n"
                      "Copyright (c) 2026 The digitword developers\n"
                      "License MIT: <https://opensource.org/license/mit>.\n"
                      "This is free software: you are free to change and redistribute it.\n"
                      "There is NO WARRANTY, to the extent permitted by law.\n");
}

void no_usage(std::FILE*) {}

// Options in any order among the operands, short and long, with and without values, the
// operands as given and in order, and "--" ending the options.
TEST(ToolsCommandLine, HandsOverOptionsAndOperands) {
  // The last field is the code handed over: "--lines" shares 'n' with its short form, while
  // "--seed" has no letter and needs a code of its own. The all-zero entry ends the table.
  const option options[] = {{"lines", required_argument, nullptr, 'n'},
                            {"phones", no_argument, nullptr, 'p'},
                            {"seed", required_argument, nullptr, tools::kFirstLongOption},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, tools::kVersionOption},
                            {nullptr, 0, nullptr, 0}};
  const tools::CommandLine line{"digitword-x", no_usage, ":n:ph", options};
  // "-pn5" is a cluster: 'p' takes no value, so 'n' follows it and takes "5". The last "-p" comes
  // after "--" and so must come back as an operand.
  std::vector<std::string> words = {"digitword-x", "a", "-n", "3",  "--lines=4", "-pn5",
                                    "--seed",      "7", "b",  "--", "-p"};
  // The pointers lead into the strings of words, which must stay unchanged while argv is in use.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::pair<int, std::string>> taken;
  const std::vector<std::string> operands =
      line.parse(static_cast<int>(words.size()), argv.data(),
                 [&taken](int code, const char* value) {
                   // An option without a value comes with a null pointer, from which no
                   // std::string may be built.
                   taken.emplace_back(code, value == nullptr ? "(none)" : value);
                 });
  const std::vector<std::pair<int, std::string>> want = {
      {'n', "3"}, {'n', "4"}, {'p', "(none)"}, {'n', "5"}, {tools::kFirstLongOption, "7"}};
  EXPECT_EQ(taken, want);
  EXPECT_EQ(operands, (std::vector<std::string>{"a", "b", "-p"}));
}

TEST(ToolsCommandLine, WholeCounts) {
  struct Case {
    const char* text;
    unsigned long long max;
    bool ok;
    unsigned long long value;
  };
  // The maximum itself is accepted. 18446744073709551616 is 2^64, one more than 64 bits hold, and
  // must be refused rather than wrap to 0.
  const Case cases[] = {
      {"0", 5, true, 0},
      {"5", 5, true, 5},
      {"6", 5, false, 0},
      {"007", 10, true, 7},
      {"18446744073709551615", ~0ull, true, ~0ull},
      {"18446744073709551616", ~0ull, false, 0},
      {"", 5, false, 0},
      {"-1", 5, false, 0},
      {"+1", 5, false, 0},
      {" 1", 5, false, 0},
      {"1 ", 5, false, 0},
      {"1x", 5, false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 99, so an accepted count that was never stored shows up.
    unsigned long long value = 99;
    EXPECT_EQ(tools::parse_count(c.text, c.max, value), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
  }
}

}  // namespace
