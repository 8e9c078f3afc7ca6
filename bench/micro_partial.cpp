// The digit index that PARTIAL walks (app/digit_index.h): its build over the loaded map and a walk
// along every rest of the digits. Also the map's searches: a lookup of every rest from the root
// (FIND.AT), and the halving search of one full key block (BINARY.KEY).
//
// The dictionary is 75,000 deterministic pseudo-words of 2..12 letters (sorted, so the keys
// arrive scattered as a real dictionary gives them), loaded as the program loads its words; or
// the words of the file named by KORVA_BENCH_WORDS (one per line, letters, '-' and '"'). The
// digit strings are the rests of 2,000 random numbers at every position, or of the lines of the
// file named by KORVA_BENCH_PHONES (its digits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/containers/heap.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/map.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_ops.h"
#include "app/digit_index.h"
#include "bench/bench_words.h"

namespace {

using namespace korva;

struct Loaded {
  InRegion<Map> map;
  std::vector<Str> owned;  // keys and words made here
  std::uint32_t shortest = 99;

  Loaded() {
    std::vector<std::string> w;
    if (const char* path = std::getenv("KORVA_BENCH_WORDS")) {
      std::ifstream in(path);
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) w.push_back(line);
      }
    } else {
      w = bench::generated_words();
    }
    for (auto& s : w) {
      std::string k = bench::digit_key(s);
      shortest = std::min<std::uint32_t>(shortest, static_cast<std::uint32_t>(k.size()));
      Str word = korva_run::make_string(s.data(), static_cast<std::uint32_t>(s.size()));
      Str key = korva_run::make_string(k.data(), static_cast<std::uint32_t>(k.size()));
      pile(put_at(*map, key)->value, word);
      owned.push_back(word);
      owned.push_back(key);
    }
  }
};

Loaded& loaded() {
  static Loaded d;
  return d;
}

// The rest of the digits at every position of 2,000 random numbers of 5..30 digits.
std::vector<Str> rests() {
  std::vector<std::string> numbers;
  if (const char* path = std::getenv("KORVA_BENCH_PHONES")) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      std::string d;
      for (char c : line)
        if (c >= '0' && c <= '9') d.push_back(c);
      if (!d.empty()) numbers.push_back(d);
    }
  } else {
    std::mt19937 rng(2000);
    for (int i = 0; i < 2000; ++i) {
      std::string s;
      int n = 5 + static_cast<int>(rng() % 26);
      for (int j = 0; j < n; ++j) s.push_back(static_cast<char>('0' + rng() % 10));
      numbers.push_back(s);
    }
  }
  std::vector<Str> r;
  for (const std::string& s : numbers)
    for (std::size_t p = 0; p < s.size(); ++p)
      r.push_back(korva_run::make_string(s.data() + p, static_cast<std::uint32_t>(s.size() - p)));
  return r;
}

// The build of the digit index over the loaded map (the step DIGITWORD adds after loading).
void BM_DigitIndexBuild(benchmark::State& state) {
  Loaded& d = loaded();
  app::DigitIndex index;
  for (auto _ : state) app::digit_index_build(index, *d.map);
  state.counters["nodes/key"] =
      static_cast<double>(index.count) / static_cast<double>(d.map->count);
  app::digit_index_clear(index);
}
BENCHMARK(BM_DigitIndexBuild)->Unit(benchmark::kMillisecond);

// Every entry whose key is a prefix of each rest, through the digit index.
void BM_DigitIndexWalk(benchmark::State& state) {
  Loaded& d = loaded();
  app::DigitIndex index;
  app::digit_index_build(index, *d.map);
  std::vector<Str> r = rests();
  std::int64_t matches = 0;
  for (auto _ : state) {
    for (Str rest : r) {
      std::uint8_t scratch[3];
      std::uint32_t n;
      const std::uint8_t* digits = text_of(rest, scratch, &n);
      app::DigitCursor c{0, 0};
      while (app::digit_index_next(index, c, digits, n).entry) ++matches;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(r.size()));
  state.counters["matches/walk"] =
      static_cast<double>(matches) / static_cast<double>(state.iterations() * r.size());
  for (Str s : r) string_release(s);
  app::digit_index_clear(index);
}
BENCHMARK(BM_DigitIndexWalk)->Unit(benchmark::kMillisecond);

// A lookup from the root for every rest of the digits: a miss almost always, so a full search
// of the index and of one key block.
void BM_FindRest(benchmark::State& state) {
  Loaded& d = loaded();
  std::vector<Str> r = rests();
  std::int64_t found = 0;
  for (auto _ : state)
    for (Str rest : r) found += find_at(*d.map, rest).found;
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(r.size()));
  for (Str s : r) string_release(s);
}
BENCHMARK(BM_FindRest)->Unit(benchmark::kMillisecond);

// KORVA$BINARY.KEY over one full key block: 681 ascending digit keys of 4..12 characters, probed
// with 4,096 digit strings of 1..12 characters (the key order on every probe).
void BM_BinaryKeyBlock(benchmark::State& state) {
  std::mt19937 rng(681);
  std::vector<std::string> texts;
  while (texts.size() < kKeyBlockEntries) {
    std::string k;
    for (int n = 4 + static_cast<int>(rng() % 9); n > 0; --n)
      k.push_back(static_cast<char>('0' + rng() % 10));
    texts.push_back(k);
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  }
  std::vector<MapEntry> entries(kKeyBlockEntries);
  for (std::size_t i = 0; i < texts.size(); ++i)
    entries[i].key =
        korva_run::make_string(texts[i].data(), static_cast<std::uint32_t>(texts[i].size()));
  std::vector<Str> probes;
  for (int i = 0; i < 4096; ++i) {
    std::string k;
    for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n)
      k.push_back(static_cast<char>('0' + rng() % 10));
    probes.push_back(korva_run::make_string(k.data(), static_cast<std::uint32_t>(k.size())));
  }
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (Str k : probes) sum += binary_key(k, entries.data(), kKeyBlockEntries).position;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(probes.size()));
  for (Str k : probes) string_release(k);
  for (MapEntry& e : entries) string_release(e.key);
}
BENCHMARK(BM_BinaryKeyBlock);

}  // namespace
