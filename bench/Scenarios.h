// The scenarios that the benchmarks time and the callgrind driver counts: one host
// session with one set-up codec, and the operations a host performs on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Properties.h"
#include "host/PropertyVault.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2session/Session.h"

namespace bench {

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // create + SetupProperties(nullptr) + release of a second codec, on a registry and
  // services manager of its own, as a host gives every codec.
  void CreateSetupRelease();
  // SetupProperties with `preset` on the host's codec.
  void ImportPreset(Quorvel::CVPropertyVault* preset);
  // One user edit through the notifying setter (apply kind), alternating between two
  // values so that every call is a real change.
  void EditApply(uint32_t id);
  // The same edit evaluated in the scratch kind (a preview): a clone with the new
  // value handed to the registry with kind 2.
  void EditScratch(uint32_t id);
  // The TV Standard edit answered by re-synchronizing every property instead of the
  // targeted refreshes.
  void TVStandardFullResync();
  void GetEncoderSettings();

  // A preset vault holding a copy of every property of the codec, followed by
  // `extra` properties with identifiers the plug-in does not know. One reference.
  Quorvel::CVPropertyVault* MakePreset(uint32_t extra) const;

 private:
  mpeg2session::CodecSession mSession;
  uint32_t mToggle = 0;
};

// Scenario names shared by the benchmarks and the callgrind driver.
struct Scenario {
  const char* name;
  void (*run)(Host& host, Quorvel::CVPropertyVault* preset);
  uint32_t presetExtra;  // UINT32_MAX: no preset needed
};
const std::vector<Scenario>& Scenarios();

}  // namespace bench
