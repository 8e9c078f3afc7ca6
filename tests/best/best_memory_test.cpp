// digitword-best's memory: one number with millions of lines, piped in, passes under an
// address-space limit with a small resident set (what is held is the kept lines, not the input).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "tests/dict/limited_run.h"
#include "tests/e2e/run_program.h"

namespace {

// The sanitizers reserve far more address space than any limit here allows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Line i of one number: "ab", then one to seven words "cd" and up to four lone digits, in
// cycles of 35 lines.
std::string nth_line(std::uint64_t i, std::uint64_t count) {
  const std::uint64_t digits = (count - i) % 5, words = 1 + (count - i) % 7;
  std::string line = "0/123-456: ab";
  for (std::uint64_t k = 0; k < words; ++k) line += " cd";
  for (std::uint64_t k = 0; k < digits; ++k) line += " 9 ef";
  return line + "\r\n";
}

TEST(BestMemory, HundredsOfMegabytesOfOneNumberUnderAnAddressSpaceLimit) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  if (korva::test::emulated()) GTEST_SKIP() << "the limit would bind the emulator's own memory";
  const std::uint64_t count = 10'000'000;  // 370 MB
  dict_test::LimitedRun r =
      dict_test::run_limited(BEST_BINARY, {"-n", "1000"}, RLIMIT_AS, 64u << 20, [&](int fd) {
        std::string chunk;
        for (std::uint64_t i = 0; i < count; ++i) {
          chunk += nth_line(i, count);
          if (chunk.size() >= (1u << 20) || i + 1 == count) {
            if (!dict_test::write_all(fd, chunk)) return;
            chunk.clear();
          }
        }
      });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.peak_rss_kib, 16 * 1024);
  // The best are the lines with no digit and one word after "ab", in input order: i with
  // (count - i) a multiple of 35.
  std::string expected;
  for (std::uint64_t i = 0, kept = 0; i < count && kept < 1000; ++i) {
    if ((count - i) % 35 == 0) {
      expected += nth_line(i, count);
      ++kept;
    }
  }
  EXPECT_EQ(r.out, expected);
}

}  // namespace
