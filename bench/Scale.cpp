// The scale test: an edit on one codec while 10 000 others are alive, each with its
// own registry and services manager, against the same edit with the codec alone.
// Nothing one codec does may cost more because others exist.
#include <memory>
#include <vector>

#include "Stateful.h"
#include "host/Foundation.h"
#include "host/Properties.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2session/Session.h"
#include "ostrahost/Ref.h"

namespace bench {
namespace {

using namespace Quorvel;
using ostrahost::Query;
using ostrahost::Ref;

const mpeg2session::PluginModule& LinkedPlugin() {
  static const mpeg2session::PluginModule linked(&CreateMPEGVideoCodec, "the linked plug-in");
  return linked;
}

// One set-up codec with a registry and a services manager of its own.
class LiveCodec {
 public:
  LiveCodec() : mSession(LinkedPlugin()) {}

  // A user edit through the notifying setter, between two values so that every
  // call is a real change.
  void Edit(uint32_t id) {
    mToggle ^= 1;
    const Ref<IVProperty> p = mSession.Find(id);
    if (id == mpeg2codec::kPropBitrate) {
      if (const auto f = Query<CVFloatProperty>(p.get())) f->SetCurValue(mToggle != 0 ? 5.0 : 6.0);
    } else if (const auto e = Query<CVEnumProperty>(p.get())) {
      e->SetCurSelById(mToggle);
    }
  }

 private:
  mpeg2session::CodecSession mSession;
  uint32_t mToggle = 0;
};

// The crowd is built once per process and shared by the scenarios that want it.
std::vector<std::unique_ptr<LiveCodec>>& Crowd(size_t size) {
  static auto* crowd = new std::vector<std::unique_ptr<LiveCodec>>;
  while (crowd->size() < size) crowd->push_back(std::make_unique<LiveCodec>());
  return *crowd;
}

template <size_t kOthers>
void* SetUp() {
  lumocore::config::SetClientName(u"mpeg2-bench");
  if (kOthers != 0) Crowd(kOthers);
  return new LiveCodec;
}

template <uint32_t kID>
void Run(void* state) {
  static_cast<LiveCodec*>(state)->Edit(kID);
}

void TearDown(void* state) { delete static_cast<LiveCodec*>(state); }

}  // namespace

const std::vector<StatefulScenario>& ScaleScenarios() {
  using mpeg2codec::kPropBitrate;
  using mpeg2codec::kPropTVStandard;
  static const std::vector<StatefulScenario> scenarios = {
      {"scale_edit_bitrate_1", SetUp<0>, Run<kPropBitrate>, TearDown},
      {"scale_edit_bitrate_10000", SetUp<9999>, Run<kPropBitrate>, TearDown},
      {"scale_edit_tv_standard_1", SetUp<0>, Run<kPropTVStandard>, TearDown},
      {"scale_edit_tv_standard_10000", SetUp<9999>, Run<kPropTVStandard>, TearDown},
  };
  return scenarios;
}

}  // namespace bench
