// digitword under an address-space limit (ulimit -v): the region shrinks to what the limit
// allows, the output is the same as without a limit, and data too big for the smaller region is
// the out-of-memory report. The Windows programs take the same limits under Wine
// (scripts/ports/windows), which itself needs about 1.7 GB of address space to start: at 2.0, 2.5
// and 3.0 GB the program runs in what Wine leaves and prints the unlimited output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

// An emulator's own address space (its code cache, its heap, the guest's loader) counts against
// the limit too: under emulation every limit is raised by this much.
constexpr long kEmulatorAllowanceKiB = 300000;

// (Wine's own share is in the limits the Windows programs are given.)
long limit_kib(long kib) {
  if (korva::test::runs_windows_programs()) return kib;
  return korva::test::emulated() ? kib + kEmulatorAllowanceKiB : kib;
}

e2e::Run limited(long kib, const std::string& dictionary, const std::string& phones) {
  return e2e::shell("ulimit -v " + std::to_string(limit_kib(kib)) + " && exec " +
                    e2e::program_word(DIGITWORD_BINARY) + " '" + dictionary + "' '" + phones + "'");
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

TEST(AddressLimit, ExamplesAndAGermanDictionaryGiveTheUnlimitedOutput) {
  // AddressSanitizer reserves terabytes of shadow memory, so a sanitized program cannot start
  // under any such limit; the release build runs these.
  if (sanitized()) GTEST_SKIP() << "an address-space limit cannot apply to a sanitized build";
  const std::string words = std::string(EXAMPLES_DIR) + "/words.txt";
  const std::string phones = std::string(EXAMPLES_DIR) + "/phones.txt";
  e2e::ScratchDir dir;
  std::vector<std::pair<std::string, std::string>> inputs = {{words, phones}};
  const std::string german = "/usr/share/dict/ngerman";
  ASSERT_TRUE(std::filesystem::exists(german))
      << "wngerman is not installed (scripts/test installs it)";
  const std::string d = dir.path() + "/german.txt";
  ASSERT_EQ(e2e::run(DICT_BINARY, {"-q", "-o", d, german}).status, 0);
  inputs.push_back({d, phones});
  for (const auto& [dictionary, numbers] : inputs) {
    e2e::Run free_run = e2e::digitword({dictionary, numbers});
    ASSERT_EQ(free_run.status, 0);
    ASSERT_GT(free_run.out.size(), 100u);
    const std::vector<long> limits = korva::test::runs_windows_programs()
                                         ? std::vector<long>{3000000L, 2500000L, 2000000L}
                                         : std::vector<long>{1000000L, 300000L};
    for (long kib : limits) {
      SCOPED_TRACE(dictionary + " under ulimit -v " + std::to_string(kib));
      e2e::Run r = limited(kib, dictionary, numbers);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, free_run.out);
    }
  }
}

TEST(AddressLimit, DataTooBigForTheSmallerRegionIsOutOfMemory) {
  if (korva::test::runs_windows_programs())
    GTEST_SKIP() << "Wine needs about 1.7 GB of address space to start, and every limit it starts "
                    "under (1.75 GB and up) leaves the program a region that holds this data";
  if (sanitized()) GTEST_SKIP() << "an address-space limit cannot apply to a sanitized build";
  // 75,000 words of 1,000 letters: about 150 MB as words and keys, which fits a 512 MiB region
  // (1 GB limit) but not the 128 MiB one that 300 MB leave room for.
  e2e::ScratchDir dir;
  const std::string big = dir.path() + "/big.txt";
  {
    std::ofstream f(big, std::ios::binary);
    std::string word(1000, 'a');
    std::uint32_t x = 12345;
    for (int i = 0; i < 75000; ++i) {
      for (char& c : word) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 16) % 26);
      }
      f << word << '\n';
    }
  }
  const std::string phones = dir.write("phones.txt", "5624-82\n");
  e2e::Run fits = limited(1000000, big, phones);
  EXPECT_EQ(fits.status, 0) << fits.out.substr(0, 300);
  EXPECT_EQ(fits.out, "");
  e2e::Run r = limited(300000, big, phones);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "\r\nFAULT: No more memory is available.\r\n"
            "( Korva_Run$Korva.New.String @ 37)  Terminating after a program fault exception "
            "occured.\r\n");
  EXPECT_EQ(r.status, 255);
  std::filesystem::remove(big);
}

}  // namespace
