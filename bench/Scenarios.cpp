/*
 * Carries out the operations that the benchmarks time against one live codec session, and lists
 * them by name. The edit and resync methods flip the shared mToggle before writing, so repeating
 * one of them alternates between two values. Scenarios() ties each name to a Host call and to the
 * number of extra properties its preset needs; the runner builds that preset with MakePreset,
 * passes it to each run and releases it afterwards.
 */
#include "Scenarios.h"

#include <limits>

#include "codec/CodecObject.h"
#include "host/Foundation.h"
#include "mpeg2codec/PropertyIds.h"
#include "ostrahost/Host.h"
#include "ostrahost/Ref.h"
#include "sync/Synchronizer.h"

namespace bench {

using namespace Quorvel;
using namespace mpeg2codec;

namespace {

using ostrahost::Query;
using ostrahost::Ref;

// The plug-in's factory as the benchmarks link it.
const mpeg2session::PluginModule& LinkedPlugin() {
  static const mpeg2session::PluginModule linked(&CreateMPEGVideoCodec, "the linked plug-in");
  return linked;
}

// The host's client name, set before the session's codec exists.
const mpeg2session::PluginModule& NamedHost() {
  lumocore::config::SetClientName(u"mpeg2-bench");
  return LinkedPlugin();
}

// Sets the property's value to the next of two values; notifying or direct.
void Toggle(IVProperty* p, uint32_t id, uint32_t toggle, bool notify) {
  // An identifier without a case here, or a property that does not answer to the expected type, is
  // left unchanged and no error is raised.
  switch (id) {
    case kPropTVStandard:
    case kPropProfile:
      if (const auto e = Query<CVEnumProperty>(p)) {
        // TV Standard takes the toggle itself as the choice, 0 or 1; Profile maps toggle 1 to
        // choice 1 and toggle 0 to choice 4.
        const uint32_t value = id == kPropTVStandard ? toggle : (toggle != 0 ? 1 : 4);
        notify ? e->SetCurSelById(value) : e->SetDirectCurSelById(value);
      }
      break;
    case kPropBitrate:
      if (const auto f = Query<CVFloatProperty>(p)) {
        const double value = toggle != 0 ? 5.0 : 6.0;
        notify ? f->SetCurValue(value) : f->SetDirectCurValue(value);
      }
      break;
    case kPropClosedGOPEvery:
      if (const auto l = Query<CVLongProperty>(p)) {
        const uint32_t value = toggle != 0 ? 1 : 0;
        notify ? l->SetCurValue(value) : l->SetDirectCurValue(value);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// NamedHost() is evaluated as the constructor's argument, which is what puts the client name in
// place before the session is built.
Host::Host() : mSession(NamedHost()) {}

Host::~Host() = default;

// The local session is destroyed on return, so its release is part of the measured operation. The
// client name was already set when this Host was built.
void Host::CreateSetupRelease() { const mpeg2session::CodecSession throwaway(LinkedPlugin()); }

void Host::ImportPreset(CVPropertyVault* preset) { mSession.Setup(preset); }

void Host::EditApply(uint32_t id) {
  const Ref<IVProperty> p = mSession.Find(id);
  mToggle ^= 1;
  Toggle(p.get(), id, mToggle, true);
}

// The new value goes only into the clone, through the direct setter; the registry is then given
// the original and the clone together, with a sink for that call. The session's own property is
// not written here.
void Host::EditScratch(uint32_t id) {
  const Ref<IVProperty> original = mSession.Find(id);
  const Ref<IVProperty> copy = ostrahost::CloneOf(original.get());
  mToggle ^= 1;
  Toggle(copy.get(), id, mToggle, false);
  const Ref<ostrahost::CollectingSink> sink(ostrahost::CollectingSink::Create());
  mSession.Registry()->NotifyPropertyChanged(original.get(), copy.get(), sink.get(),
                                             kVChangeScratch);
}

void Host::TVStandardFullResync() {
  auto* codec = static_cast<CMPEGVideoCodecMPEG2*>(mSession.Codec());
  const MPEG2CallbackContext& cb = codec->CallbackContext();
  mToggle ^= 1;
  *cb.tvStandard = mToggle;
  // This refills the whole record for the new standard, so it has to come before the sync, which
  // carries the record's values to the properties.
  cb.setDefaults(cb.settings, 2, static_cast<int32_t>(mToggle));
  MPEG2SyncContext sync{cb.settings,        cb.tvStandard,   cb.passCount,   cb.stringService,
                        cb.servicesManager, cb.qualityLevel, cb.qualityMode, cb.auxiliaryFlag};
  SyncAllProperties(mSession.Vault(), &sync, kSyncToProperty);
}

void Host::GetEncoderSettings() {
  unsigned char record[877];
  uint32_t passes = 0;
  uint8_t flag = 0;
  mSession.Codec()->GetEncoderSettings(record, &passes, &flag);
}

// The caller owns the returned vault and must call Release on it. Properties are cloned, so the
// preset does not share its objects with the codec's own vault.
CVPropertyVault* Host::MakePreset(uint32_t extra) const {
  auto* preset = new CVPropertyVault(nullptr);
  uint32_t count = 0;
  mSession.Vault()->GetCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    Ref<IVProperty> p;
    mSession.Vault()->GetAt(i, p.Out());
    preset->Add(ostrahost::CloneOf(p.get()).get());
  }
  for (uint32_t i = 0; i < extra; ++i) {
    // Identifiers well away from every one the plug-in understands.
    auto* unknown = new CVLongProperty(u"", u"", 0, 100000 + i, kVDataTypeInt32, i, i, 0,
                                       0xffffffffu, nullptr, nullptr);
    preset->Add(unknown);
    // Drops the reference from creation, leaving the property to the vault. With extra = 959 the
    // identifiers run from 100000 to 100958.
    unknown->Release();
  }
  return preset;
}

const std::vector<Scenario>& Scenarios() {
  // Callers compare presetExtra with this value to skip MakePreset and pass a null preset; 0 still
  // asks for a preset, one with no unknown properties.
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // Callers keep pointers to these elements, so the vector must live as long as the process and
  // stay unchanged. The subtraction makes the preset's total match the name: 41 copied properties
  // and 1000 - 41 = 959 extras give 1000, which holds only while the codec has 41 properties.
  static const std::vector<Scenario> scenarios = {
      {"create_setup_release", [](Host& h, CVPropertyVault*) { h.CreateSetupRelease(); }, kNone},
      {"import_full_preset", [](Host& h, CVPropertyVault* p) { h.ImportPreset(p); }, 0},
      {"import_1000", [](Host& h, CVPropertyVault* p) { h.ImportPreset(p); }, 1000 - 41},
      {"import_10000", [](Host& h, CVPropertyVault* p) { h.ImportPreset(p); }, 10000 - 41},
      {"import_100000", [](Host& h, CVPropertyVault* p) { h.ImportPreset(p); }, 100000 - 41},
      {"edit_closed_gop", [](Host& h, CVPropertyVault*) { h.EditApply(kPropClosedGOPEvery); },
       kNone},
      {"edit_bitrate", [](Host& h, CVPropertyVault*) { h.EditApply(kPropBitrate); }, kNone},
      {"edit_profile", [](Host& h, CVPropertyVault*) { h.EditApply(kPropProfile); }, kNone},
      {"edit_tv_standard", [](Host& h, CVPropertyVault*) { h.EditApply(kPropTVStandard); }, kNone},
      {"preview_closed_gop", [](Host& h, CVPropertyVault*) { h.EditScratch(kPropClosedGOPEvery); },
       kNone},
      {"preview_bitrate", [](Host& h, CVPropertyVault*) { h.EditScratch(kPropBitrate); }, kNone},
      {"preview_profile", [](Host& h, CVPropertyVault*) { h.EditScratch(kPropProfile); }, kNone},
      {"preview_tv_standard", [](Host& h, CVPropertyVault*) { h.EditScratch(kPropTVStandard); },
       kNone},
      {"tv_standard_full_resync", [](Host& h, CVPropertyVault*) { h.TVStandardFullResync(); },
       kNone},
      {"get_encoder_settings", [](Host& h, CVPropertyVault*) { h.GetEncoderSettings(); }, kNone},
  };
  return scenarios;
}

}  // namespace bench
