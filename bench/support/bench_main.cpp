// The main of the benches that are registered benchmarks alone: the
// run-time's routes wired as every program that links it wires them, then the
// benchmarks.
#include <benchmark/benchmark.h>

#include "app/wiring.h"

int main(int argc, char** argv) {
  App_Wire();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
