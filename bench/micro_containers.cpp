// The containers on the program's hot paths: loading a dictionary of 75,000 words in dictionary
// order (put + pile), finding every key, and prefix walks as the encoder makes them.
//
// The words are generated here (deterministic pseudo-words of 2..12 letters, sorted) and turned
// into digit keys through the letter code table, so that the keys arrive in the scattered order
// a real dictionary gives them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "runtime/containers/heap.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/map.h"
#include "runtime/core/strings/hunk.h"
#include "bench/bench_words.h"

namespace {

using namespace korva;

struct Dictionary {
  std::vector<Str> words, keys;
  std::vector<std::string> key_text;
  std::uint32_t shortest = 99;

  Dictionary() {
    for (auto& s : bench::generated_words()) {
      std::string k = bench::digit_key(s);
      shortest = std::min<std::uint32_t>(shortest, static_cast<std::uint32_t>(k.size()));
      words.push_back(korva_run::make_string(s.data(), static_cast<std::uint32_t>(s.size())));
      keys.push_back(korva_run::make_string(k.data(), static_cast<std::uint32_t>(k.size())));
      key_text.push_back(k);
    }
  }
};

const Dictionary& dictionary() {
  static Dictionary d;
  return d;
}

void load(Map& m, const Dictionary& d) {
  for (std::size_t i = 0; i < d.words.size(); ++i) pile(put_at(m, d.keys[i])->value, d.words[i]);
}

// Releases the keys and words the map holds, then its blocks.
void unload(Map& m) {
  MapIterator it{};
  map_walk_start(it, m, Str());
  for (map_next(it); it.head.state; map_next(it)) {
    MapEntry& e = *it.entry;
    string_release(e.key);
    HeapIterator hi{};
    heap_walk_start(hi, e.value, 0);
    for (heap_next(hi); hi.head.state; heap_next(hi)) string_release(*hi.item);
    drain(e.value);
  }
  drain(m);
  m = Map{};
}

void BM_PutDictionaryOrder(benchmark::State& state) {
  const Dictionary& d = dictionary();
  InRegion<Map> m;
  for (auto _ : state) {
    load(*m, d);
    state.PauseTiming();
    unload(*m);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.words.size()));
}
BENCHMARK(BM_PutDictionaryOrder)->Unit(benchmark::kMillisecond);

void BM_FindEveryKey(benchmark::State& state) {
  const Dictionary& d = dictionary();
  InRegion<Map> m;
  load(*m, d);
  for (auto _ : state) {
    std::uint32_t found = 0;
    for (Str k : d.keys) found += find_at(*m, k).found;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.keys.size()));
  unload(*m);
}
BENCHMARK(BM_FindEveryKey)->Unit(benchmark::kMillisecond);

// Phone numbers of 5..20 digits; at every position a walk starts with the first `shortest`
// digits of the rest, as the encoder's partial-match sequence does.
struct Phones {
  std::vector<std::string> digits;
  Phones() {
    std::mt19937 rng(1000);
    for (int i = 0; i < 1000; ++i) {
      std::string s;
      int n = 5 + static_cast<int>(rng() % 16);
      for (int j = 0; j < n; ++j) s.push_back(static_cast<char>('0' + rng() % 10));
      digits.push_back(s);
    }
  }
};

// Full prefix walks: every entry whose key begins with the start digits.
void BM_PrefixWalk(benchmark::State& state) {
  const Dictionary& d = dictionary();
  Phones phones;
  InRegion<Map> m;
  load(*m, d);
  std::vector<Str> starts;
  for (auto& p : phones.digits)
    for (std::size_t i = 0; i + d.shortest <= p.size(); ++i)
      starts.push_back(korva_run::make_string(p.data() + i, d.shortest));
  std::int64_t delivered = 0;
  for (auto _ : state) {
    for (Str s : starts) {
      MapIterator it{};
      map_walk_start(it, *m, s);
      for (map_next(it); it.head.state; map_next(it)) ++delivered;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(starts.size()));
  state.counters["entries/walk"] =
      static_cast<double>(delivered) / static_cast<double>(state.iterations() * starts.size());
  for (Str s : starts) string_release(s);
  unload(*m);
}
BENCHMARK(BM_PrefixWalk)->Unit(benchmark::kMillisecond);

// The encoder's scan: walk from the start digits and stop at the first key that sorts after the
// remaining digits, keeping the keys that are prefixes of them.
void BM_PartialScan(benchmark::State& state) {
  const Dictionary& d = dictionary();
  Phones phones;
  InRegion<Map> m;
  load(*m, d);
  struct Scan {
    Str start;
    std::string rest;
  };
  std::vector<Scan> scans;
  for (auto& p : phones.digits)
    for (std::size_t i = 0; i + d.shortest <= p.size(); ++i)
      scans.push_back({korva_run::make_string(p.data() + i, d.shortest), p.substr(i)});
  std::int64_t matches = 0;
  for (auto _ : state) {
    for (const Scan& sc : scans) {
      MapIterator it{};
      map_walk_start(it, *m, sc.start);
      for (map_next(it); it.head.state; map_next(it)) {
        std::uint8_t scratch[3];
        std::string_view key = view(it.entry->key, scratch);
        if (sc.rest.compare(0, key.size(), key) == 0) {
          ++matches;
        } else if (key > std::string_view(sc.rest)) {
          sequence_abandon(it);
          break;
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scans.size()));
  state.counters["matches/scan"] =
      static_cast<double>(matches) / static_cast<double>(state.iterations() * scans.size());
  for (auto& sc : scans) string_release(sc.start);
  unload(*m);
}
BENCHMARK(BM_PartialScan)->Unit(benchmark::kMillisecond);

}  // namespace
