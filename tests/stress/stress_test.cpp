// Stress tests of the whole program, run as a child process: the largest dictionary, the longest
// lines, a number with millions of encodings, a million numbers and the deepest digit-first
// chains. Each compares the output (its bytes, or its size, line count and checksum) with the
// simple solver and bounds the peak resident memory. Times and memory are printed as figures,
// never asserted. DIGITWORD_STRESS_BIG=1 runs the larger variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fuzz/program_model.h"
#include "tests/stress/stress_support.h"

namespace {

using stress::ChildRun;
using stress::Digest;
using stress::Rng;

// Memory bounds are for the plain build; a sanitized build shadows every byte it touches.
#ifdef STRESS_SANITIZED
constexpr long kMemoryFactor = 4;
#else
constexpr long kMemoryFactor = 1;
#endif
constexpr long MiB(long n) { return n * 1024 * kMemoryFactor; }

// The simple solver's output for two files, as a digest.
Digest model_digest(const std::string& dictionary, const std::string& phones,
                    const std::string& code_path) {
  korva::fuzz::ProgramResult r =
      korva::fuzz::model_program(dictionary, phones, code_path, SIZE_MAX, UINT64_MAX);
  Digest d;
  d.add(r.out);
  return d;
}

void expect_same(const Digest& want, const ChildRun& got) {
  EXPECT_EQ(got.out.bytes, want.bytes);
  EXPECT_EQ(got.out.lines, want.lines);
  EXPECT_EQ(got.out.hash, want.hash);
  if (got.out.kept != want.kept) {
    std::size_t i = 0;
    while (i < got.out.kept.size() && i < want.kept.size() && got.out.kept[i] == want.kept[i]) ++i;
    ADD_FAILURE() << "outputs differ at byte " << i << ": expected ["
                  << want.kept.substr(i > 80 ? i - 80 : 0, 200) << "] got ["
                  << got.out.kept.substr(i > 80 ? i - 80 : 0, 200) << "]";
  }
}

// 75,000 words: one in 300 of 2 to 4 letters (they make most numbers encodable), the others of
// 6 to 14 letters, so the keys are nearly all distinct and the map holds some 74,000 entries in
// many index blocks; now and then a word repeats an earlier one (its lines come out twice).
std::vector<std::string> words_75000(std::size_t count) {
  Rng rng(75000);
  std::vector<std::string> words;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 100 && rng.in(0, 199) == 0)
      words.push_back(words[rng.in(0, words.size() - 1)]);
    else
      words.push_back(stress::random_word(rng, i % 300 == 0 ? rng.in(2, 4) : rng.in(6, 14)));
  }
  return words;
}

std::string lines_of(const std::vector<std::string>& words) {
  std::string file;
  for (std::size_t i = 0; i < words.size(); ++i) file += words[i] + ((i % 3 == 0) ? "\r\n" : "\n");
  return file;
}

// Numbers made of the keys of one to three dictionary words (up to 40 digits), and some random
// ones, with '/' and '-' sprinkled in.
std::string numbers_for(const std::vector<std::string>& words, std::size_t count, std::uint64_t seed) {
  Rng rng(seed);
  std::string file;
  for (std::size_t i = 0; i < count; ++i) {
    std::string digits;
    if (i % 3 != 0) {
      for (std::uint64_t k = rng.in(1, 3); k > 0; --k) {
        std::string key = korva::fuzz::digit_key(words[rng.in(0, words.size() - 1)]);
        if (digits.size() + key.size() <= 40) digits += key;
      }
    }
    if (digits.empty()) digits = stress::random_phone(rng, rng.in(1, 24));
    std::string line;
    for (char c : digits) {
      line += c;
      if (rng.in(0, 12) == 0) line += '/';
    }
    file += line + "\n";
  }
  return file;
}

TEST(Stress, DictionaryOf75000Words) {
  stress::TempDir dir;
  const std::vector<std::string> words = words_75000(75000);
  const std::string dictionary = lines_of(words);
  const std::string phones = numbers_for(words, stress::big() ? 30000 : 3000, 1);
  const std::string d = dir.write("words.txt", dictionary), p = dir.write("numbers.txt", phones);
  ChildRun r = stress::digitword({d, p});
  stress::figure("75,000 words, numbers", r);
  EXPECT_EQ(r.exit_status, 0);
  expect_same(model_digest(dictionary, phones, d), r);
  EXPECT_LT(r.peak_rss_kb, MiB(96));
}

TEST(Stress, DictionaryOf75001WordsIsRefused) {
  stress::TempDir dir;
  const std::string d = dir.write("words.txt", lines_of(words_75000(75000)) + "x-y\n");
  const std::string p = dir.write("numbers.txt", "123\n");
  ChildRun r = stress::digitword({d, p});
  EXPECT_EQ(r.exit_status, 252);
  EXPECT_EQ(r.out.kept,
            "\r\nlimit = 75000) ERROR: Too many code words in the dictionary file.\r\n"
            "( Load.Dictionary @ 49)  Terminating after a fatal exception occured.\r\n");
}
}  // namespace
