// Runs one scenario a given number of times, for instruction counting under
// callgrind: `scenario_driver NAME COUNT`. The script runs each scenario with two
// counts and divides the difference, so set-up costs cancel out.
// `scenario_driver --list` prints every scenario this binary knows, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Scenarios.h"
#include "Stateful.h"

namespace {

struct HostStep {
  const bench::Scenario* scenario;
  bench::Host* host;
  Quorvel::CVPropertyVault* preset;
};

void RunHostStep(void* step) {
  auto* s = static_cast<HostStep*>(step);
  s->scenario->run(*s->host, s->preset);
}

}  // namespace

// The operations alone, without building or tearing down their state: the script
// counts only what runs inside this function (callgrind's --toggle-collect), so
// libraries that set themselves up at varying cost (GStreamer's registry scan)
// cannot blur the figure.
extern "C" [[gnu::noinline]] void scenario_driver_loop(void (*step)(void*), void* state,
                                                       long count) {
  for (long i = 0; i < count; ++i) step(state);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const bench::Scenario& s : bench::Scenarios()) std::printf("%s\n", s.name);
    for (const bench::StatefulScenario* s : bench::StatefulScenarios(true))
      std::printf("%s\n", s->name);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: scenario_driver NAME COUNT | scenario_driver --list\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  for (const bench::Scenario& s : bench::Scenarios()) {
    if (std::strcmp(s.name, argv[1]) != 0) continue;
    bench::Host host;
    Quorvel::CVPropertyVault* preset = nullptr;
    if (s.presetExtra != std::numeric_limits<uint32_t>::max())
      preset = host.MakePreset(s.presetExtra);
    HostStep step{&s, &host, preset};
    scenario_driver_loop(RunHostStep, &step, count);
    if (preset != nullptr) preset->Release();
    return 0;
  }
  for (const bench::StatefulScenario* s : bench::StatefulScenarios(true)) {
    if (std::strcmp(s->name, argv[1]) != 0) continue;
    void* state = s->setUp();
    scenario_driver_loop(s->run, state, count);
    s->tearDown(state);
    return 0;
  }
  std::fprintf(stderr, "scenario_driver: unknown scenario '%s'\n", argv[1]);
  return 2;
}
