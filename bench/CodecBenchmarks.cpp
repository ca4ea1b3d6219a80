// What setup, preset import and each kind of edit cost, with heap allocations per
// operation. Figures and how to read them: BENCHMARKS.md.
#include <benchmark/benchmark.h>

#include <limits>
#include <map>

#include "AllocationCounter.h"
#include "Scenarios.h"
#include "Stateful.h"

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

// The benchmark library calls a function several times while it settles on an
// iteration count; the state (10 000 codecs for the scale test) is built only once.
void RunStateful(benchmark::State& state, const bench::StatefulScenario* scenario) {
  static std::map<const bench::StatefulScenario*, void*> states;
  void*& own = states[scenario];
  if (own == nullptr) own = scenario->setUp();
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) scenario->run(own);
  const uint64_t allocations = bench::AllocationCount() - before;
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

const bool registered = [] {
  for (const bench::Scenario& s : bench::Scenarios()) {
    benchmark::RegisterBenchmark(s.name, RunScenario, &s);
  }
  for (const bench::StatefulScenario* s : bench::StatefulScenarios(false)) {
    benchmark::RegisterBenchmark(s->name, RunStateful, s);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
