// String values on the hot paths: hunk allocation and freeing (a class-list pop and push for
// small hunks, an exact-size cache hit for big ones), assignment,
// and equality and order for immediate strings, short hunks and long hunks.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_value.h"

namespace {

using namespace korva;

// The result comes with a reference that the caller must give back, either by handing it to
// String::adopt or by calling string_release.
Str make(const std::string& s) {
  return korva_run::make_string(s.data(), static_cast<std::uint32_t>(s.size()));
}

// ---- allocation ----------------------------------------------------------------------------

void BM_HunkSmallAllocFree(benchmark::State& state) {
  auto size = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    Addr a = korva_run::new_hunk(size);
    benchmark::DoNotOptimize(a);
    // The size must be the one given to new_hunk. Freeing inside the loop lets the next pass reuse
    // the hunk, so memory use stays flat.
    korva_run::free_hunk(size, a);
  }
}
BENCHMARK(BM_HunkSmallAllocFree)->Arg(12)->Arg(100)->Arg(4080);

void BM_HunkBigAllocFree(benchmark::State& state) {
  auto size = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    Addr a = korva_run::new_hunk(size);
    benchmark::DoNotOptimize(a);
    korva_run::free_hunk(size, a);
  }
}
BENCHMARK(BM_HunkBigAllocFree)->Arg(5000)->Arg(1 << 20);

// ---- assignment ------------------------------------------------------------------------------

void BM_AssignHunkSameClass(benchmark::State& state) {
  // Both texts are 19 bytes long, so x and y need hunks of the same size.
  String x = String::adopt(make("dictionary word one"));
  String y = String::adopt(make("dictionary word two"));
  String v;
  for (auto _ : state) {
    v.assign(x);
    v.assign(y);
    benchmark::DoNotOptimize(v.get());
  }
  // Each pass assigns twice, so the rate reported is per assignment, not per pass.
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AssignHunkSameClass);

void BM_AssignImmediate(benchmark::State& state) {
  String v;
  Str a = imm("ab"), b = imm("xyz");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    v.assign(a);
    v.assign(b);
    benchmark::DoNotOptimize(v.get());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AssignImmediate);

void BM_AssignSelf(benchmark::State& state) {
  String v = String::adopt(make("dictionary word"));
  for (auto _ : state) {
    // The source is the value v already holds, so an assign that released the old value first
    // could free the text it is about to store.
    v.assign(v.get());
    benchmark::DoNotOptimize(v.get());
  }
}
BENCHMARK(BM_AssignSelf);

// ---- equality and order -----------------------------------------------------------------------

struct Pair {
  Str a, b;
};

Pair pair_of(int kind) {
  switch (kind) {
    case 0: return {imm("abc"), imm("abd")};                                    // immediate
    // The texts are 17 bytes each and differ only in the last one, so a comparison has to reach
    // the end.
    case 1: return {make("phone number word"), make("phone number worx")};      // short hunks
    case 2: return {make(std::string(300, 'k')), make(std::string(300, 'k'))};  // long, equal
    default: return {imm("abc"), make("abcdefgh")};                             // mixed
  }
}
// Indexed by the same kind as pair_of. A kind of 4 would still get the mixed pair there but would
// read past the end here, so extend both together with the DenseRange bounds, which are inclusive.
const char* kPairNames[] = {"immediate", "short hunk", "long hunk equal", "immediate vs hunk"};

void BM_Equal(benchmark::State& state) {
  Pair p = pair_of(static_cast<int>(state.range(0)));
  state.SetLabel(kPairNames[state.range(0)]);
  for (auto _ : state) {
    // Makes the compiler assume the operands may have changed, so it cannot compute the result
    // once and move it out of the loop.
    benchmark::DoNotOptimize(p.a);
    benchmark::DoNotOptimize(p.b);
    benchmark::DoNotOptimize(equal(p.a, p.b));
  }
  // Pair holds bare Str values, so both references are given back by hand, after the timed loop.
  string_release(p.a);
  string_release(p.b);
}
BENCHMARK(BM_Equal)->DenseRange(0, 3);

void BM_Compare(benchmark::State& state) {
  Pair p = pair_of(static_cast<int>(state.range(0)));
  state.SetLabel(kPairNames[state.range(0)]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.a);
    benchmark::DoNotOptimize(p.b);
    // For the mixed pair the first three bytes agree, so the order depends on the lengths, 3
    // against 8.
    benchmark::DoNotOptimize(compare(p.a, p.b));
  }
  string_release(p.a);
  string_release(p.b);
}
BENCHMARK(BM_Compare)->DenseRange(0, 3);

}  // namespace
