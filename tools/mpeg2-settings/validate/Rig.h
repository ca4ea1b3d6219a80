// What the categories share: the module loaded with dlopen, a host rig (a host
// session: registry, services manager, codec object), a seeded random source, panel
// edits and the record's opaque bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Property.h"
#include "host/Properties.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2session/Session.h"

namespace mpeg2settings::validate {

// SplitMix64: the same numbers from a seed with every compiler and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : mState(seed) {}
  uint64_t Next();
  uint64_t Below(uint64_t n);  // 0 <= x < n; n > 0
  double Unit();               // 0 <= x < 1
  bool Chance(double p) { return Unit() < p; }

 private:
  uint64_t mState;
};

// A seed for one stream (a sequence, a thread) derived from the run's seed.
uint64_t StreamSeed(uint64_t seed, uint64_t category, uint64_t index);

// The plug-in loaded with dlopen; unloaded when destroyed.
using Module = mpeg2session::PluginModule;

// A registry that forwards to the platform's and remembers the change callback and
// context the plug-in registers, so that hostile calls can reach it directly.
class RecordingRegistry final : public Quorvel::IVPropertyChangeRegistry {
 public:
  static RecordingRegistry* Create(Quorvel::IVPropertyChangeRegistry* inner);  // one reference
  uint32_t AddRef() override;
  uint32_t Release() override;
  Quorvel::VResult Register(uint32_t propertyID, Quorvel::VPropertyChangedCallback callback,
                            void* context, uint32_t* cookie) override;
  Quorvel::VResult Unregister(uint32_t cookie) override;
  Quorvel::VResult NotifyPropertyChanged(Quorvel::IVProperty* oldProperty,
                                         Quorvel::IVProperty* newProperty,
                                         Quorvel::IVPropertyChangeSink* sink,
                                         int32_t kind) override;

  Quorvel::VPropertyChangedCallback Callback() const { return mCallback; }
  void* Context() const { return mContext; }

 private:
  explicit RecordingRegistry(Quorvel::IVPropertyChangeRegistry* inner);
  ~RecordingRegistry();
  std::atomic<uint32_t> mRefCount{1};
  Quorvel::IVPropertyChangeRegistry* mInner;
  Quorvel::VPropertyChangedCallback mCallback = nullptr;
  void* mContext = nullptr;
};

// One codec object set up without a preset, with its own registry and services
// manager (a host session). `notifying` false builds a services manager that names no registry, so
// the properties store silently (a host without change notification).
struct RigOptions {
  bool notifying = true;
  bool recording = false;  // hand the plug-in a RecordingRegistry
};

class Rig {
 public:
  explicit Rig(CreateMPEGVideoCodecFunc create, const RigOptions& options = {});
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  bool Ok() const { return mSession->Ok(); }
  uint32_t Result() const { return mSession->Result(); }  // of the first step that failed
  CMPEGVideoCodec* Codec() const { return mSession->Codec(); }
  Quorvel::CVPropertyVault* Vault() const { return mSession->Vault(); }
  Quorvel::IVPropertyChangeRegistry* Registry() const { return mSession->Registry(); }
  Quorvel::IVServicesManager* Services() const { return mSession->Services(); }
  RecordingRegistry* Recording() const { return mRecording.get(); }

  MPEG2VideoSettings Record(uint32_t* passCount = nullptr) const;
  std::vector<PropertySnapshot> Properties() const { return SnapshotVault(Vault()); }
  // The same without descriptions, and with the names read once at setup: what the
  // edit checks compare, at a fraction of the cost.
  std::vector<PropertySnapshot> Panel() const;
  PropertySnapshot PanelOf(Quorvel::IVProperty* property) const;
  // The plug-in's own property (one reference), or null.
  Quorvel::IVProperty* Find(uint32_t id) const;

  // Releases the codec (and the vault reference) now; returns what the last
  // Release returned.
  uint32_t ReleaseCodec() { return mSession->ReleaseCodec(); }

 private:
  // In this order: the session's codec goes before the recording registry it was
  // handed, and that before the factory it was made with.
  Module mFactory;
  ostrahost::Ref<RecordingRegistry> mRecording;
  std::unique_ptr<mpeg2session::CodecSession> mSession;
  std::map<uint32_t, std::string> mNames;
};

// A user's edit: a property and a value the panel offers for it right now.
struct PanelEdit {
  uint32_t id = 0;
  PropertyValue value;
  std::string text;  // "TV Standard [32] = PAL (1)"
};

// Picks a property that applies now and a value its panel control offers: a listed
// choice, a number in range (often an end of it), the other switch position.
// Returns false when no property can be edited.
bool PickPanelEdit(const std::vector<PropertySnapshot>& properties, Rng& rng, PanelEdit* edit);

// Applies an edit through the property's notifying setter; returns its result.
uint32_t ApplyPanelEdit(const Rig& rig, const PanelEdit& edit);

// "seed 7, sequence 12:\n  1. TV Standard [32] = PAL (1)\n  ..."
std::string SequenceText(uint64_t seed, const std::string& where,
                         const std::vector<PanelEdit>& steps);

// A preset vault holding the vault's current values, as a host stores them (one
// reference, properties that never notify).
Quorvel::CVPropertyVault* PresetVaultOf(Quorvel::CVPropertyVault* vault);

// Offsets of opaque record bytes that differ.
std::vector<size_t> ChangedOpaqueBytes(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b);

// Host objects alive now, by class, for messages: "CVLongProperty 3, ...".
using mpeg2session::LiveObjectsText;

// A reference count read without changing it: AddRef then Release.
template <typename T>
uint32_t RefCountOf(T* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace mpeg2settings::validate
