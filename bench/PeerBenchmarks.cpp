// Our setup and edits beside the same jobs done with FFmpeg's libavcodec and
// GStreamer's mpeg2enc, in one run, so that the ratios in BENCHMARKS.md compare
// figures measured under the same conditions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>

#include "AllocationCounter.h"
#include "Scenarios.h"
#include "Stateful.h"

namespace {

// Ours, each beside the peer jobs it is compared with.
constexpr const char* kOurs[] = {"create_setup_release", "edit_bitrate", "edit_tv_standard"};

void RunOurs(benchmark::State& state, const bench::Scenario* scenario) {
  bench::Host host;
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) scenario->run(host, nullptr);
  state.counters["allocs/op"] = benchmark::Counter(
      static_cast<double>(bench::AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

void RunPeer(benchmark::State& state, const bench::StatefulScenario* scenario) {
  static std::map<const bench::StatefulScenario*, void*> states;
  void*& own = states[scenario];
  if (own == nullptr) own = scenario->setUp();
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) scenario->run(own);
  state.counters["allocs/op"] = benchmark::Counter(
      static_cast<double>(bench::AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

const bool registered = [] {
  for (const bench::Scenario& s : bench::Scenarios()) {
    for (const char* name : kOurs) {
      if (std::strcmp(s.name, name) == 0) benchmark::RegisterBenchmark(s.name, RunOurs, &s);
    }
  }
  for (const bench::StatefulScenario& s : bench::PeerScenarios()) {
    benchmark::RegisterBenchmark(s.name, RunPeer, &s);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
