// digitword-dict's memory: a large list piped in converts under an address-space limit with a
// small resident set (what is held is the sample, not the input), and running out of memory is
// a message and status 1 that leaves the output file alone.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/dict/limited_run.h"
#include "tests/e2e/run_program.h"

namespace {

// Under an emulator the limit would bind the emulator's own memory as well, and a gigabyte through
// it takes minutes: the converter has no code of its own per platform, so the native run of these
// tests covers it.
bool emulated() { return korva::test::emulated(); }

constexpr int kWidth = 8;  // 8 letters and LF: 9 bytes a word

// Feeds words 0, 1, 2, ... of the sorted 8-letter list until `count` are written.
void feed_words(int fd, std::uint64_t count) {
  std::string chunk;
  for (std::uint64_t i = 0; i < count; ++i) {
    chunk += dict_test::nth_word(i, kWidth);
    chunk += '\n';
    if (chunk.size() >= (1u << 20) || i + 1 == count) {
      if (!dict_test::write_all(fd, chunk)) return;
      chunk.clear();
    }
  }
}

// The converter run on the first `count` words of the list, piped in under a 300 MiB
// address-space limit.
dict_test::LimitedRun run_on_words(const std::vector<std::string>& args, std::uint64_t count) {
  return dict_test::run_limited(DICT_BINARY, args, RLIMIT_AS, 300u << 20,
                                [&](int fd) { feed_words(fd, count); });
}

// `out` is 75,000 lines of a word each, in input order (so no word twice).
void expect_words_in_input_order(const std::string& out) {
  ASSERT_EQ(out.size(), 75000u * (kWidth + 1));
  std::string previous;
  for (std::size_t k = 0; k < 75000; ++k) {
    const std::string w = out.substr(k * (kWidth + 1), kWidth);
    ASSERT_GT(w, previous);
    ASSERT_EQ(out[k * (kWidth + 1) + kWidth], '\n');
    previous = w;
  }
}

TEST(DictMemory, GigabytePipedUnderAnAddressSpaceLimit) {
  if (dict_test::kSanitized)
    GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  if (emulated()) GTEST_SKIP() << "the limit would bind the emulator's own memory";
  const std::uint64_t count = 1'000'000'000 / (kWidth + 1);  // a gigabyte
  const dict_test::LimitedRun r = run_on_words({"-s"}, count);
  EXPECT_EQ(r.err, "digitword-dict: read " + std::to_string(count) +
                       ", wrote 75000 (0 converted), dropped " + std::to_string(count - 75000) +
                       "\n  not in the even sample of 75000 (seed 1): " +
                       std::to_string(count - 75000) + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.peak_rss_kib, 100 * 1024);
  ASSERT_NO_FATAL_FAILURE(expect_words_in_input_order(r.out));
  // From the whole list.
  EXPECT_LT(r.out.substr(0, kWidth), dict_test::nth_word(count / 100, kWidth));
  EXPECT_GT(r.out.substr(r.out.size() - kWidth - 1, kWidth),
            dict_test::nth_word(count - count / 100, kWidth));
}

// The default choice holds the words it keeps and their keys, not the input either.
TEST(DictMemory, DefaultChoiceOfAQuarterGigabyte) {
  if (dict_test::kSanitized)
    GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  if (emulated()) GTEST_SKIP() << "the limit would bind the emulator's own memory";
  const std::uint64_t count = 250'000'000 / (kWidth + 1);
  const dict_test::LimitedRun r = run_on_words({}, count);
  EXPECT_EQ(r.err, "digitword-dict: read " + std::to_string(count) +
                       ", wrote 75000 (0 converted), dropped " + std::to_string(count - 75000) +
                       "\n  not among the 75000 chosen (one word per digit key, shortest first): " +
                       std::to_string(count - 75000) + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.peak_rss_kib, 100 * 1024);
  ASSERT_NO_FATAL_FAILURE(expect_words_in_input_order(r.out));
}

TEST(DictMemory, OutOfMemoryIsAMessageAndStatusOne) {
  if (dict_test::kSanitized)
    GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  if (emulated()) GTEST_SKIP() << "the limit would bind the emulator's own memory";
  // Where the memory runs out: --unique remembers every word, all new, on the side that reads
  // the lines; the default choice holds 75,000 words of 1,500 bytes, on the side that chooses.
  // Neither fits in 64 MB.
  const std::string tail(1492, 'a');
  struct Row {
    std::vector<std::string> args;
    std::function<void(int)> feed;
  };
  const Row rows[] = {
      {{"-u"}, [](int fd) { feed_words(fd, 20'000'000); }},
      {{},
       [&](int fd) {
         std::string chunk;
         for (std::uint64_t i = 0; i < 75'000; ++i) {
           chunk += dict_test::nth_word(i, kWidth) + tail + '\n';
           if (chunk.size() >= (1u << 20) && !dict_test::write_all(fd, chunk)) return;
           if (chunk.size() >= (1u << 20)) chunk.clear();
         }
         dict_test::write_all(fd, chunk);
       }},
  };
  for (const Row& row : rows) {
    e2e::ScratchDir dir;
    const std::string out = dir.write("d.txt", "Old\n");
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"-o", out});
    dict_test::LimitedRun r =
        dict_test::run_limited(DICT_BINARY, args, RLIMIT_AS, 64u << 20, row.feed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "digitword-dict: out of memory\n") << row.args.size();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::read_file(out), "Old\n");
  }
}

}  // namespace
