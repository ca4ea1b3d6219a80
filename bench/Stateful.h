// Scenarios that keep state of their own instead of a bench::Host: the scale test
// (one codec among many live ones) and the same jobs done by other encoders' APIs.
// The callgrind driver and the benchmarks run them beside the Host scenarios.
#pragma once

#include <vector>

namespace bench {

struct StatefulScenario {
  const char* name;
  void* (*setUp)();          // builds the state, before the first operation
  void (*run)(void* state);  // one operation
  void (*tearDown)(void* state);
};

// One codec edited among 1 or 10 000 live codecs, each with its own registry.
const std::vector<StatefulScenario>& ScaleScenarios();

#if defined(MPEG2_BENCH_PEERS)
// FFmpeg's libavcodec and GStreamer's mpeg2enc doing the jobs of setup, a bitrate
// edit and a TV standard edit.
const std::vector<StatefulScenario>& PeerScenarios();
#endif

// The scale scenarios, and the peers where they are built in.
inline std::vector<const StatefulScenario*> StatefulScenarios(bool withPeers) {
  std::vector<const StatefulScenario*> all;
  for (const StatefulScenario& s : ScaleScenarios()) all.push_back(&s);
#if defined(MPEG2_BENCH_PEERS)
  if (withPeers) {
    for (const StatefulScenario& s : PeerScenarios()) all.push_back(&s);
  }
#else
  (void)withPeers;
#endif
  return all;
}

}  // namespace bench
