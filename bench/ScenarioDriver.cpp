// Runs one scenario a given number of times, for instruction counting under
// callgrind: `scenario_driver NAME COUNT`. The script runs each scenario with two
// counts and divides the difference, so set-up costs cancel out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Scenarios.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scenario_driver NAME COUNT\n");
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  for (const bench::Scenario& s : bench::Scenarios()) {
    if (std::strcmp(s.name, argv[1]) != 0) continue;
    bench::Host host;
    Quorvel::CVPropertyVault* preset = nullptr;
    if (s.presetExtra != std::numeric_limits<uint32_t>::max())
      preset = host.MakePreset(s.presetExtra);
    for (long i = 0; i < count; ++i) s.run(host, preset);
    if (preset != nullptr) preset->Release();
    return 0;
  }
  std::fprintf(stderr, "scenario_driver: unknown scenario '%s'\n", argv[1]);
  return 2;
}
