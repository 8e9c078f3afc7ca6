// Reading a dictionary-sized text file (75,000 lines of words, CR LF line ends) through the text
// reader, against std::getline over the same file in the same run. Each iteration reads the
// whole file; items are lines. The file is written once into a fresh temporary directory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#if defined(_WIN32)
#include <process.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/containers/sequence.h"
#include "runtime/io/text_reader.h"
#include "runtime/core/strings/hunk.h"

namespace {

constexpr int kLines = 75000;

// A file of word-like lines (1 to 20 letters, most of them 6 to 12), made once.
const std::string& words_file() {
  static const std::string path = [] {
#if defined(_WIN32)
    std::string dir =
        (std::filesystem::temp_directory_path() / ("digitword-bench-" + std::to_string(_getpid())))
            .string();
    std::filesystem::create_directories(dir);
#else
    std::string dir = (std::filesystem::temp_directory_path() / "digitword-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
#endif
    std::string p = dir + "/words.txt";
    std::ofstream out(p, std::ios::binary);
    std::uint32_t x = 12345;
    for (int i = 0; i < kLines; ++i) {
      x = x * 1103515245u + 12345u;
      int len = 1 + static_cast<int>((x >> 16) % 20);
      if (len < 6 && (x & 1)) len += 6;
      std::string w;
      for (int k = 0; k < len; ++k) {
        x = x * 1103515245u + 12345u;
        w.push_back(static_cast<char>('a' + (x >> 16) % 26));
      }
      out << w << "\r\n";
    }
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::path(words_file()).parent_path());
    });
    return p;
  }();
  return path;
}

void BM_ReadText(benchmark::State& state) {
  const std::string& path = words_file();
  std::int64_t lines = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    korva::TextReader r{};
    r.path = korva_run::make_string(path.data(), static_cast<std::uint32_t>(path.size()));
    korva::sequence_start(r.head);
    for (;;) {
      korva::read_text(&r);
      if (r.head.state == 0) break;
      bytes += r.line.length();
      ++lines;
    }
    korva::text_reader_clear(&r);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

void BM_StdGetline(benchmark::State& state) {
  const std::string& path = words_file();
  std::int64_t lines = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bytes += line.size();
      ++lines;
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_StdGetline)->Unit(benchmark::kMillisecond);

}  // namespace
