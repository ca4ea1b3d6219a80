#include "Scenarios.h"

#include <limits>

#include "codec/CodecObject.h"
#include "host/Foundation.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"
#include "sync/Synchronizer.h"

namespace bench {

using namespace Quorvel;
using namespace mpeg2codec;

namespace {

IVProperty* Find(CVPropertyVault* vault, uint32_t id) {
  IVProperty* p = nullptr;
  vault->FindByID(id, &p);
  return p;
}

// Sets the property's value to the next of two values; notifying or direct.
void Toggle(IVProperty* p, uint32_t id, uint32_t toggle, bool notify) {
  void* typed = nullptr;
  switch (id) {
    case kPropTVStandard:
    case kPropProfile:
      p->QueryInterface(kIIDEnumProperty, &typed);
      if (auto* e = static_cast<CVEnumProperty*>(typed)) {
        const uint32_t value = id == kPropTVStandard ? toggle : (toggle != 0 ? 1 : 4);
        notify ? e->SetCurSelById(value) : e->SetDirectCurSelById(value);
        e->Release();
      }
      break;
    case kPropBitrate:
      p->QueryInterface(kIIDFloatProperty, &typed);
      if (auto* f = static_cast<CVFloatProperty*>(typed)) {
        const double value = toggle != 0 ? 5.0 : 6.0;
        notify ? f->SetCurValue(value) : f->SetDirectCurValue(value);
        f->Release();
      }
      break;
    case kPropClosedGOPEvery:
      p->QueryInterface(kIIDLongProperty, &typed);
      if (auto* l = static_cast<CVLongProperty*>(typed)) {
        const uint32_t value = toggle != 0 ? 1 : 0;
        notify ? l->SetCurValue(value) : l->SetDirectCurValue(value);
        l->Release();
      }
      break;
    default:
      break;
  }
}

}  // namespace

Host::Host() {
  lumocore::config::SetClientName(u"mpeg2-bench");
  mRegistry = ostrahost::CreateChangeRegistry();
  mServices = ostrahost::CreateServicesManager(mRegistry);
  mCodec = nullptr;
  CreateMPEGVideoCodec(&mCodec, mServices, mRegistry, &mpeg2encoder::StandInEncoderFuncs());
  mCodec->SetupProperties(nullptr);
  mVault = nullptr;
  mCodec->GetProperties(&mVault);
}

Host::~Host() {
  mVault->Release();
  mCodec->Release();
  mServices->Release();
  mRegistry->Release();
}

void Host::CreateSetupRelease() {
  CMPEGVideoCodec* codec = nullptr;
  CreateMPEGVideoCodec(&codec, mServices, mRegistry, &mpeg2encoder::StandInEncoderFuncs());
  codec->SetupProperties(nullptr);
  codec->Release();
}

void Host::ImportPreset(CVPropertyVault* preset) { mCodec->SetupProperties(preset); }

void Host::EditApply(uint32_t id) {
  IVProperty* p = Find(mVault, id);
  mToggle ^= 1;
  Toggle(p, id, mToggle, true);
  p->Release();
}

void Host::EditScratch(uint32_t id) {
  IVProperty* original = Find(mVault, id);
  IVProperty* copy = original;
  original->Clone(&copy);
  mToggle ^= 1;
  Toggle(copy, id, mToggle, false);
  ostrahost::CollectingSink* sink = ostrahost::CollectingSink::Create();
  mRegistry->NotifyPropertyChanged(original, copy, sink, kVChangeScratch);
  sink->Release();
  copy->Release();
  original->Release();
}

void Host::TVStandardFullResync() {
  auto* codec = static_cast<CMPEGVideoCodecMPEG2*>(mCodec);
  const MPEG2CallbackContext& cb = codec->CallbackContext();
  mToggle ^= 1;
  *cb.tvStandard = mToggle;
  cb.setDefaults(cb.settings, 2, static_cast<int32_t>(mToggle));
  MPEG2SyncContext sync{cb.settings,        cb.tvStandard,   cb.passCount,   cb.stringService,
                        cb.servicesManager, cb.qualityLevel, cb.qualityMode, cb.auxiliaryFlag};
  SyncAllProperties(mVault, &sync, kSyncToProperty);
}

void Host::GetEncoderSettings() {
  unsigned char record[877];
  uint32_t passes = 0;
  uint8_t flag = 0;
  mCodec->GetEncoderSettings(record, &passes, &flag);
}

CVPropertyVault* Host::MakePreset(uint32_t extra) const {
  auto* preset = new CVPropertyVault(nullptr);
  uint32_t count = 0;
  mVault->GetCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    IVProperty* p = nullptr;
    mVault->GetAt(i, &p);
    IVProperty* copy = p;
    p->Clone(&copy);
    preset->Add(copy);
    copy->Release();
    p->Release();
  }
  for (uint32_t i = 0; i < extra; ++i) {
    // Identifiers well away from every one the plug-in understands.
    auto* unknown = new CVLongProperty(u"", u"", 0, 100000 + i, kVDataTypeInt32, i, i, 0,
                                       0xffffffffu, nullptr, nullptr);
    preset->Add(unknown);
    unknown->Release();
  }
  return preset;
}

const std::vector<Scenario>& Scenarios() {
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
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
