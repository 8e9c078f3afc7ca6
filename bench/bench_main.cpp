// Shared main of the micro-benchmarks: brings the runtime up as the entry routine does.
#include <benchmark/benchmark.h>

#include "runtime/lifecycle/startup.h"

int main(int argc, char** argv) {
  korva::runtime_startup();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
