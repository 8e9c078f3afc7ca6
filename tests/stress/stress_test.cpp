// Stress tests of the whole program, run as a child process: the largest dictionary, the longest
// lines, a number with millions of encodings, a million numbers and the deepest digit-first
// chains. Each compares the output (its bytes, or its size, line count and checksum) with the
// simple solver and bounds the peak resident memory. Times and memory are printed as figures,
// never asserted. DIGITWORD_STRESS_BIG=1 runs the larger variants.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/digitword.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/map.h"
#include "tests/fuzz/program_model.h"
#include "tests/stress/stress_support.h"
#include "tests/support/capture.h"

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

// Under an emulator a peak includes the emulator's own memory: a bound on a whole run adds what
// the emulator takes to run the program on nothing (its help text).
long peak_bound(long mib) {
  static const long emulator_kb = korva::test::emulated() ? stress::digitword({}).peak_rss_kb : 0;
  return MiB(mib) + emulator_kb;
}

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
std::string numbers_for(const std::vector<std::string>& words, std::size_t count,
                        std::uint64_t seed) {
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
  EXPECT_LT(r.peak_rss_kb, peak_bound(96));
}

// The same dictionary loaded in process: the map holds one entry per distinct key, in full key
// blocks of 681 entries (the last one holds the rest) under one tree index; every key comes back
// in ascending order with its words in file order.
TEST(Stress, DictionaryOf75000WordsSplitsTheMap) {
  stress::TempDir dir;
  const std::vector<std::string> words = words_75000(75000);
  const std::string path = dir.write("words.txt", lines_of(words));
  std::map<std::string, std::vector<std::string>> want;
  for (const std::string& w : words) want[korva::fuzz::digit_key(w)].push_back(w);

  korva::InRegion<korva::Map> map;
  std::int32_t shortest = 0;
  korva::test::Outcome o = korva::test::run_captured([&] {
    korva::String p = korva::String::adopt(korva::test::make(path));
    shortest = app::load_dictionary(*map, p);
  });
  ASSERT_FALSE(o.ended) << o.out;
  EXPECT_EQ(map->count, want.size());
  ASSERT_EQ(korva::tag_of(map->root), korva::kTagTreeIndex);
  const auto* index = static_cast<const korva::TreeIndex*>(korva::host(korva::untag(map->root)));
  EXPECT_EQ(index->count, (want.size() + korva::kKeyBlockEntries - 1) / korva::kKeyBlockEntries);
  std::size_t entries = 0;
  auto next = want.begin();
  bool same = true;  // keys in ascending order, each with its words in file order
  for (std::uint32_t c = 0; c < index->count; ++c) {
    korva::KeyBlock* block = index->children[c].get();
    EXPECT_EQ(block->count, c + 1 < index->count ? korva::kKeyBlockEntries
                                                 : want.size() - c * korva::kKeyBlockEntries);
    for (std::uint32_t e = 0; e < block->count && next != want.end(); ++e, ++next, ++entries) {
      korva::MapEntry& entry = block->entries[e];
      if (korva::test::text(entry.key) != next->first) same = false;
      std::vector<std::string> got;
      korva::HeapIterator it{};
      korva::heap_walk_start(it, entry.value);
      for (korva::heap_next(it); it.head.state != 0; korva::heap_next(it))
        got.push_back(korva::test::text(*it.item));
      if (got != next->second) same = false;
    }
  }
  EXPECT_TRUE(same);
  std::printf("[ figures  ] %u distinct keys in %u key blocks\n", map->count,
              unsigned(index->count));
  EXPECT_EQ(entries, want.size());
  EXPECT_EQ(shortest, 2);
  korva::drain(*map);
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
// ---- the longest lines -------------------------------------------------------------------------

constexpr std::size_t kLongestLine = (1u << 24) - 1;  // the longest string value

std::string fault_reading(const std::string& path) {
  return "\r\n" + path +
         ") FAULT: An error occured reading text.\r\n"
         "( Korva$Read.Text @ 67)  Terminating after a program fault exception occured.\r\n";
}

TEST(Stress, LongestLineInEachFile) {
  stress::TempDir dir;
  // A dictionary word of 2^24 - 1 letters is a word like any other: its key has as many digits.
  const std::string d = dir.write("words.txt", "an\n" + std::string(kLongestLine, 'a') + "\nso\n");
  // A phone line of 2^24 - 1 digits is read whole and then refused as too long.
  const std::string p =
      dir.write("numbers.txt", "51\n5-138\n" + std::string(kLongestLine, '5') + "\n77\n");
  ChildRun r = stress::digitword({d, p});
  stress::figure("lines of 2^24 - 1 bytes", r);
  EXPECT_EQ(r.exit_status, 252);
  EXPECT_EQ(r.out.kept,
            "51: an\r\n5-138: an so\r\n"
            "\r\nline = 3) ERROR: Phone number is too long.\r\n"
            "( Digitword @ 52)  Terminating after a fatal exception occured.\r\n");
  EXPECT_LT(r.peak_rss_kb, peak_bound(160));
}

TEST(Stress, LineBeyondTheLongestStringIsAReadFault) {
  stress::TempDir dir;
  const std::string too_long(kLongestLine + 1, 'a');
  {
    const std::string d = dir.write("words.txt", "an\n" + too_long + "\n");
    const std::string p = dir.write("numbers.txt", "51\n");
    ChildRun r = stress::digitword({d, p});
    stress::figure("dictionary line of 2^24 bytes", r);
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.out.kept, fault_reading(d));
    EXPECT_LT(r.peak_rss_kb, peak_bound(160));
  }
  {
    const std::string d = dir.write("words.txt", "an\n");
    const std::string p = dir.write("numbers.txt", "51\n" + std::string(kLongestLine + 1, '5'));
    ChildRun r = stress::digitword({d, p});
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_EQ(r.out.kept, "51: an\r\n" + fault_reading(p));
  }
}

// An encoding is built by appending " " and the next element to the text so far; a text longer
// than the longest string value fails as that append, with its line for the operands' forms.
// "a", hyphens and "n" make a word of any length with the key 51.
std::string word_51(std::size_t length) { return "a" + std::string(length - 2, '-') + "n"; }

std::string append_fault(int line) {
  return "\r\nFAULT: Append result => 2^24 characters.\r\n( Korva_Run$Append.A @ " +
         std::to_string(line) + ")  Terminating after a program fault exception occured.\r\n";
}

TEST(Stress, EncodingBeyondTheLongestStringIsAnAppendFault) {
  struct Case {
    const char* what;
    std::size_t word_length;  // of the word with the key 51
    const char* phone;
    std::string out;
    int status;
  };
  const std::string fits = "40051: Fee " + word_51(kLongestLine - 4) + "\r\n";
  const Case cases[] = {
      // The text is the longest word; " " behind it is one character too many.
      {"longest word, then a word", kLongestLine, "5151", append_fault(225), 255},
      {"longest word, then a digit", kLongestLine, "515", append_fault(225), 255},
      // "Fee" and " " make a pointer string; the word is one too.
      {"short word, then a long word", kLongestLine - 3, "40051", append_fault(77), 255},
      // "7" and " " are an immediate string.
      {"digit, then a long word", kLongestLine - 1, "751", append_fault(151), 255},
      // A text one character short of the limit: " " fits, the digit behind it does not.
      {"long word, then a digit", kLongestLine - 1, "515", append_fault(225), 255},
      {"exactly the longest string", kLongestLine - 4, "40051", fits, 0},
      // The two 2s after them have no encoding, yet the full search builds the text of the two
      // long words before it finds that out.
      {"a branch that prints nothing", kLongestLine, "515122", append_fault(225), 255},
      {"a branch that prints nothing, two long words", kLongestLine - 1, "515122", append_fault(77),
       255},
  };
  stress::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string d = dir.write("words.txt", "Fee\n" + word_51(c.word_length) + "\n");
    const std::string p = dir.write("numbers.txt", std::string(c.phone) + "\n");
    ChildRun r = stress::digitword({d, p});
    Digest want;
    want.add(c.out);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out.bytes, want.bytes);
    EXPECT_EQ(r.out.hash, want.hash);
    EXPECT_EQ(r.out.kept, want.kept);
    EXPECT_LT(r.peak_rss_kb, MiB(160));
  }
}

// ---- millions of encodings of one number ------------------------------------------------------

// With the words e [0] and E-e [00], a run of n zeros has Fibonacci(n + 1) encodings.
ChildRun zeros(std::size_t n, Digest* want) {
  stress::TempDir dir;
  const std::string dictionary = "e\nE-e\n";
  const std::string phones = std::string(n, '0') + "\n";
  const std::string d = dir.write("words.txt", dictionary), p = dir.write("numbers.txt", phones);
  *want = Digest{};
  korva::fuzz::SimpleDictionary model;
  model.add("e");
  model.add("E-e");
  const std::string line = std::string(n, '0');
  korva::fuzz::encodings(model, line, [&](const std::string& text) {
    want->add(line);
    want->add(": ");
    want->add(text);
    want->add("\r\n");
    return true;
  });
  return stress::digitword({d, p});
}

TEST(Stress, MillionsOfEncodingsStreamWithFlatMemory) {
  Digest small_want, want;
  ChildRun small = zeros(12, &small_want);
  EXPECT_EQ(small.out.lines, 233u);
  expect_same(small_want, small);
  const std::size_t n = stress::big() ? 36 : 30;  // 24,157,817 or 1,346,269 encodings
  ChildRun r = zeros(n, &want);
  stress::figure(std::to_string(n) + " zeros", r);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.lines, n == 36 ? 24157817u : 1346269u);
  expect_same(want, r);
  // The output is never held: the peak stays that of a run with a few hundred lines.
  EXPECT_LT(r.peak_rss_kb, small.peak_rss_kb + MiB(8));
}

// ---- a million numbers ----------------------------------------------------------------------

TEST(Stress, MillionNumbers) {
  stress::TempDir dir;
  Rng rng(1000000);
  std::vector<std::string> words;
  for (int i = 0; i < 2000; ++i) words.push_back(stress::random_word(rng, rng.in(3, 8)));
  const std::string dictionary = lines_of(words);
  auto numbers = [&](std::size_t count) {
    std::string file;
    Rng r(count);
    for (std::size_t i = 0; i < count; ++i) file += stress::random_phone(r, r.in(1, 9)) + "\r\n";
    return file;
  };
  const std::string d = dir.write("words.txt", dictionary);
  const std::string few = numbers(1000), many = numbers(1000000);
  ChildRun small = stress::digitword({d, dir.write("few.txt", few)});
  expect_same(model_digest(dictionary, few, d), small);
  const std::string p = dir.write("numbers.txt", many);
  ChildRun r = stress::digitword({d, p});
  stress::figure("1,000,000 numbers", r);
  EXPECT_EQ(r.exit_status, 0);
  expect_same(model_digest(dictionary, many, d), r);
  EXPECT_LT(r.peak_rss_kb, small.peak_rss_kb + MiB(8));
}

// ---- deep digit-first chains -----------------------------------------------------------------

// With j [1] the only word, 2121...: every 2 stands for itself and every 1 is j, fifty levels
// deep; 1212... starts with a word; 22 is a dead end after the first digit; 1111... is j fifty
// times; a chain that ends in a digit; and every length from 1 to 50 of each.
TEST(Stress, DeepDigitFirstChains) {
  stress::TempDir dir;
  const std::string dictionary = "j\n";
  std::string phones;
  const std::string patterns[] = {"21", "12", "1", "2", "112", "2211", "121", "212"};
  for (std::size_t len = 1; len <= 50; ++len)
    for (const std::string& pat : patterns) {
      std::string line;
      while (line.size() < len) line += pat;
      line.resize(len);
      phones += line + "\n";
    }
  const std::string d = dir.write("words.txt", dictionary), p = dir.write("numbers.txt", phones);
  ChildRun r = stress::digitword({d, p});
  stress::figure("digit-first chains", r);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_LT(r.peak_rss_kb, peak_bound(16));
  const Digest want = model_digest(dictionary, phones, d);
  expect_same(want, r);
  // The fifty-deep chain itself.
  std::string chain = "21212121212121212121212121212121212121212121212121: ";
  for (int i = 0; i < 25; ++i) chain += i ? " 2 j" : "2 j";
  EXPECT_NE(r.out.kept.find(chain + "\r\n"), std::string::npos);
}

}  // namespace
