// The heap that one more live, set-up codec holds: `heap_per_codec [COUNT]` sets up
// COUNT codecs (100 by default) after a first one, keeps them all alive, and prints
// the bytes (as requested, and as the allocator sized them) and the allocations
// each added, the host side it was given (change registry,
// services manager and its string service) apart from the codec itself (object,
// vault, properties, choice lists, and its registrations in the registry). The
// first codec is reported alone: it also fills the process-wide tables of texts
// that every later one shares. Figures and how to read them: BENCHMARKS.md.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "host/Foundation.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2session/Session.h"
#include "ostrahost/Host.h"

namespace {

struct Held {
  int64_t requested = 0;
  int64_t usable = 0;
  int64_t blocks = 0;
};

struct Snapshot {
  int64_t requested = bench::LiveRequestedBytes();
  int64_t usable = bench::LiveHeapBytes();
  int64_t blocks = static_cast<int64_t>(bench::AllocationCount());
};

// What came into use since `before`; the blocks freed meanwhile are not subtracted,
// so `blocks` counts allocations made, which for a build-up that frees only
// temporaries is the measure of allocator traffic, not of blocks kept.
void Add(Held& held, const Snapshot& before) {
  const Snapshot now;
  held.requested += now.requested - before.requested;
  held.usable += now.usable - before.usable;
  held.blocks += now.blocks - before.blocks;
}

struct Costs {
  Held host;
  Held codec;
};

const mpeg2session::PluginModule& LinkedPlugin() {
  static const mpeg2session::PluginModule linked(&CreateMPEGVideoCodec, "the linked plug-in");
  return linked;
}

// One more live codec with a host side of its own; what each part holds goes to `costs`.
std::unique_ptr<mpeg2session::CodecSession> AddCodec(Costs& costs) {
  const Snapshot beforeHost;
  mpeg2session::HostServices host;
  Add(costs.host, beforeHost);
  const Snapshot beforeCodec;
  auto session = std::make_unique<mpeg2session::CodecSession>(LinkedPlugin(), std::move(host));
  Add(costs.codec, beforeCodec);
  if (!session->Ok()) {
    std::fprintf(stderr, "heap_per_codec: %s\n", session->ErrorText().c_str());
    std::exit(1);
  }
  return session;
}

void Print(const char* what, const Held& held, int64_t count) {
  const auto each = [count](int64_t total) {
    return static_cast<double>(total) / static_cast<double>(count);
  };
  std::printf("  %-32s %8.0f %8.0f %12.1f\n", what, each(held.requested), each(held.usable),
              each(held.blocks));
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
  if (count < 1) {
    std::fprintf(stderr, "usage: heap_per_codec [COUNT]  (COUNT >= 1)\n");
    return 2;
  }
  lumocore::config::SetClientName(u"mpeg2-bench");
  std::vector<std::unique_ptr<mpeg2session::CodecSession>> live;
  live.reserve(static_cast<size_t>(count) + 1);

  Costs first;
  live.push_back(AddCodec(first));
  Costs later;
  for (long i = 0; i < count; ++i) live.push_back(AddCodec(later));

  std::printf("heap held per live, set-up codec  requested   usable  allocations\n");
  std::printf(" the first codec, with the process-wide texts it fills:\n");
  Print("host side (registry, services)", first.host, 1);
  Print("codec", first.codec, 1);
  std::printf(" each of %ld more:\n", count);
  Print("host side (registry, services)", later.host, count);
  Print("codec", later.codec, count);
  Print("both",
        Held{later.host.requested + later.codec.requested, later.host.usable + later.codec.usable,
             later.host.blocks + later.codec.blocks},
        count);

  live.clear();
  if (ostrahost::LiveObjectCount() != 0) {
    std::fprintf(stderr, "heap_per_codec: host objects left alive: %s\n",
                 mpeg2session::LiveObjectsText().c_str());
    return 1;
  }
  return 0;
}
