// The README's recipe for large phone files: GNU parallel --pipe -k cuts the phone file into
// parts and feeds each to its own digitword on /dev/stdin. The output of valid input is the
// output of one plain run, byte for byte and in order; a bad line ends only its own part and its
// report counts lines within that part. The Windows programs (under Wine, scripts/ports/windows)
// read /dev/stdin as their standard input too, so the recipe holds for them as it stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/e2e/run_program.h"

namespace {

bool have_parallel() { return e2e::shell("command -v parallel").status == 0; }

// A phone file of `lines` numbers of 3 to 14 characters, with some '/' and '-', from a fixed
// generator.
std::string phone_file(int lines) {
  std::uint32_t x = 12345;
  auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xFFFF; };
  std::string s;
  for (int i = 0; i < lines; ++i) {
    const int len = 3 + static_cast<int>(next() % 12);
    for (int k = 0; k < len; ++k) {
      const std::uint32_t r = next() % 24;
      s.push_back(k > 0 && r == 22   ? '/'
                  : k > 0 && r == 23 ? '-'
                                     : static_cast<char>('0' + r % 10));
    }
    s.push_back('\n');
  }
  return s;
}

// One word for every key of two and of three digits (a letter per digit: e j r d f a c b l g),
// so that most numbers have encodings.
std::string dictionary() {
  const char letter[] = "ejrdfacblg";
  std::string s;
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 10; ++b) {
      s += std::string{letter[a], letter[b]} + "\n";
      for (int c = 0; c < 10; ++c) s += std::string{letter[a], letter[b], letter[c]} + "\n";
    }
  }
  return s;
}

std::string recipe(const std::string& dict, const std::string& phones) {
  return "parallel --pipe -k -j 4 --block 20k " + e2e::program_word(DIGITWORD_BINARY) + " '" +
         dict + "' /dev/stdin < '" + phones + "'";
}

TEST(ParallelRecipe, SameOutputAsOnePlainRun) {
  if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/test installs it)";
  e2e::ScratchDir dir;
  const std::string text = phone_file(20000);  // about 180 kB: nine or more parts
  const std::string phones = dir.write("phones.txt", text);
  const std::string dict = dir.write("words.txt", dictionary());
  e2e::Run plain = e2e::digitword({dict, phones});
  ASSERT_EQ(plain.status, 0);
  ASSERT_GT(plain.out.size(), 100000u);
  e2e::Run split = e2e::shell(recipe(dict, phones));
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out, plain.out);
  EXPECT_EQ(split.err, "");
}

TEST(ParallelRecipe, BadLineEndsOnlyItsPart) {
  if (!have_parallel()) GTEST_SKIP() << "GNU parallel is not installed (scripts/test installs it)";
  e2e::ScratchDir dir;
  std::string text = phone_file(20000);
  // Line 15000 (in a later part) gets a letter.
  std::size_t at = 0;
  for (int i = 1; i < 15000; ++i) at = text.find('\n', at) + 1;
  text.insert(at, "x");
  const std::string phones = dir.write("phones.txt", text);
  const std::string dict = dir.write("words.txt", dictionary());
  e2e::Run plain = e2e::digitword({dict, phones});
  EXPECT_EQ(plain.status, 252);
  ASSERT_NE(plain.out.find("\r\nline = 15000) ERROR: Invalid phone number.\r\n"),
            std::string::npos);
  e2e::Run split = e2e::shell(recipe(dict, phones));
  EXPECT_NE(split.status, 0);  // parallel counts the failed part
  // The report's line number counts within the part.
  const std::size_t report = split.out.find(") ERROR: Invalid phone number.\r\n");
  ASSERT_NE(report, std::string::npos);
  const std::size_t number = split.out.rfind("\r\nline = ", report) + 9;
  const int line = std::stoi(split.out.substr(number, report - number));
  EXPECT_GT(line, 0);
  EXPECT_LT(line, 15000);
  // The parts after it still ran to their end: the output ends as a plain run over the last
  // thousand lines (all valid) ends.
  std::size_t tail = text.size() - 1;
  for (int i = 0; i < 1000; ++i) tail = text.rfind('\n', tail - 1);
  e2e::Run last = e2e::digitword({dict, dir.write("last.txt", text.substr(tail + 1))});
  ASSERT_EQ(last.status, 0);
  ASSERT_GT(last.out.size(), 1000u);
  ASSERT_GE(split.out.size(), last.out.size());
  EXPECT_EQ(split.out.substr(split.out.size() - last.out.size()), last.out);
}

}  // namespace
