// Method entry and exit: the cost of pushing and popping a frame, with and without a guarded
// exit path, on the raise-free path.
#include <benchmark/benchmark.h>

#include "runtime/core/exceptions/exceptions.h"

namespace {

constinit korva::MethodDescriptor kLeaf{"BENCH.LEAF", 2};
constinit korva::MethodDescriptor kSafe{"BENCH.SAFE", 2, korva::kSafeMethod};

[[gnu::noinline]] int leaf(int x) {
  korva::MethodFrame frame(kLeaf);
  return x + 1;
}

[[gnu::noinline]] int safe(int x) {
  korva::MethodFrame frame(kSafe);
  return korva::guarded(
      frame, [&] { return x + 1; }, [] { korva::safe_check(); });
}

[[gnu::noinline]] int plain(int x) { return x + 1; }

void BM_PlainCall(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(x = plain(x));
}
BENCHMARK(BM_PlainCall);

void BM_MethodCall(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(x = leaf(x));
}
BENCHMARK(BM_MethodCall);

void BM_SafeMethodCall(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(x = safe(x));
}
BENCHMARK(BM_SafeMethodCall);

}  // namespace
