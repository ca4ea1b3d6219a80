// What setup, preset import and each kind of edit cost, with heap allocations per
// operation. Figures and how to read them: BENCHMARKS.md.
#include <benchmark/benchmark.h>

#include <limits>

#include "AllocationCounter.h"
#include "Scenarios.h"

namespace {

void RunScenario(benchmark::State& state, const bench::Scenario* scenario) {
  bench::Host host;
  Quorvel::CVPropertyVault* preset = nullptr;
  if (scenario->presetExtra != std::numeric_limits<uint32_t>::max()) {
    preset = host.MakePreset(scenario->presetExtra);
    uint32_t count = 0;
    preset->GetCount(&count);
    state.counters["properties"] = count;
  }
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) scenario->run(host, preset);
  const uint64_t allocations = bench::AllocationCount() - before;
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  if (preset != nullptr) {
    state.counters["ns/property"] = benchmark::Counter(
        state.counters["properties"],
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    preset->Release();
  }
}

const bool registered = [] {
  for (const bench::Scenario& s : bench::Scenarios()) {
    benchmark::RegisterBenchmark(s.name, RunScenario, &s);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
