/*
 * Supplies the validation runs with repeatable random numbers, a codec to work on and edits like
 * those a user makes in a panel. StreamSeed derives a separate seed for each category and index,
 * and an Rng started from it drives the choices. A Rig opens a codec session, optionally with a
 * recording registry in front of the host's, and reads its properties as snapshots. PickPanelEdit
 * chooses a property and a value from such snapshots, ApplyPanelEdit stores it through the rig,
 * and SequenceText writes the steps out for replay. Property and vault pointers returned from here
 * carry a reference the caller must release.
 */
#include "Rig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Text.h"
#include "Values.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"

namespace mpeg2settings::validate {

// This is SplitMix64: the state advances by a fixed odd constant, so it takes all 2^64 values
// before repeating and any seed will do, 0 included. The shifts and multiplications then scramble
// it. Changing a constant changes what every reported seed replays.
uint64_t Rng::Next() {
  uint64_t z = (mState += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Gives 0 to n - 1; n must not be 0, so callers check that their list has entries.
uint64_t Rng::Below(uint64_t n) { return Next() % n; }

// The top 53 bits are as many as a double holds exactly. Scaled by 2^-53 they give 0 up to 1 -
// 2^-53, so 1 itself does not occur.
double Rng::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// Multiplying by large odd constants spreads small numbers over the 64 bits before the xor, and
// one generator step mixes the result, so neighbouring indexes do not start from neighbouring
// seeds.
uint64_t StreamSeed(uint64_t seed, uint64_t category, uint64_t index) {
  Rng mix(seed ^ (category * 0x632be59bd9b4e019ULL) ^ (index * 0x8cb92ba72f3d8dd7ULL));
  return mix.Next();
}

// ---- RecordingRegistry --------------------------------------------------------

RecordingRegistry* RecordingRegistry::Create(Quorvel::IVPropertyChangeRegistry* inner) {
  return new RecordingRegistry(inner);
}

// Holds a reference on the wrapped registry until the destructor gives it back, and reports itself
// to the live-object count, so a leaked recorder shows in the same checks as a leaked host object.
RecordingRegistry::RecordingRegistry(Quorvel::IVPropertyChangeRegistry* inner) : mInner(inner) {
  mInner->AddRef();
  ostrahost::CountObjectCreated("validate::RecordingRegistry");
}

RecordingRegistry::~RecordingRegistry() {
  mInner->Release();
  ostrahost::CountObjectDestroyed("validate::RecordingRegistry");
}

uint32_t RecordingRegistry::AddRef() { return ++mRefCount; }

uint32_t RecordingRegistry::Release() {
  // Copied to a local because the member is gone once `delete this` has run.
  const uint32_t n = --mRefCount;
  if (n == 0) delete this;
  return n;
}

Quorvel::VResult RecordingRegistry::Register(uint32_t propertyID,
                                             Quorvel::VPropertyChangedCallback callback,
                                             void* context, uint32_t* cookie) {
  // Keeps the callback and context of the first registration only. Later ones are still forwarded,
  // and since the inner registry's cookies reach the caller unchanged, Unregister can pass them
  // straight on.
  if (mCallback == nullptr) {
    mCallback = callback;
    mContext = context;
  }
  return mInner->Register(propertyID, callback, context, cookie);
}

Quorvel::VResult RecordingRegistry::Unregister(uint32_t cookie) {
  return mInner->Unregister(cookie);
}

Quorvel::VResult RecordingRegistry::NotifyPropertyChanged(Quorvel::IVProperty* oldProperty,
                                                          Quorvel::IVProperty* newProperty,
                                                          Quorvel::IVPropertyChangeSink* sink,
                                                          int32_t kind) {
  return mInner->NotifyPropertyChanged(oldProperty, newProperty, sink, kind);
}

// ---- Rig ----------------------------------------------------------------------

Rig::Rig(CreateMPEGVideoCodecFunc create, const RigOptions& options)
    : mFactory(create, "the plug-in") {
  mpeg2session::HostServices host(options.notifying);
  mpeg2session::SessionOptions session;
  if (options.recording) {
    // Must happen before the host is moved into the session, and it is mRecording that keeps the
    // recorder available after this constructor.
    mRecording.reset(RecordingRegistry::Create(host.Registry()));
    session.pluginRegistry = mRecording.get();
  }
  mSession = std::make_unique<mpeg2session::CodecSession>(mFactory, std::move(host), session);
  // Names are read once here and looked up by PanelOf afterwards. A session without a vault leaves
  // the map empty, and with it the names.
  if (Vault() != nullptr) {
    for (const auto& p : Properties()) mNames.emplace(p.id, p.name);
  }
}

Rig::~Rig() = default;

PropertySnapshot Rig::PanelOf(Quorvel::IVProperty* property) const {
  PropertySnapshot s;
  property->GetID(&s.id);
  property->GetFlags(&s.flags);
  // Set before the call, so that the snapshot has a defined type even if GetDataType stores
  // nothing.
  s.dataType = Quorvel::kVDataTypeNone;
  property->GetDataType(&s.dataType);
  if (const auto name = mNames.find(s.id); name != mNames.end()) s.name = name->second;
  ReadValueState(property, s);
  return s;
}

std::vector<PropertySnapshot> Rig::Panel() const {
  std::vector<PropertySnapshot> all;
  uint32_t count = 0;
  Vault()->GetCount(&count);
  all.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Quorvel::IVProperty* p = nullptr;
    if (Vault()->GetAt(i, &p) != 0 || p == nullptr) continue;
    all.push_back(PanelOf(p));
    p->Release();
  }
  return all;
}

MPEG2VideoSettings Rig::Record(uint32_t* passCount) const {
  MPEG2VideoSettings s{};
  mSession->Settings(&s, passCount);
  return s;
}

// Gives up the smart pointer's ownership, so the caller has to call Release, as ApplyPanelEdit
// does.
Quorvel::IVProperty* Rig::Find(uint32_t id) const { return mSession->Find(id).release(); }

// ---- Panel edits --------------------------------------------------------------

namespace {

// The text a user types for the value on the tool's command line.
std::string TypedValue(const PropertyValue& value) {
  if (const auto* n = std::get_if<uint64_t>(&value)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&value)) return NumberText(*d);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "on" : "off";
  return "";
}

PropertyValue PickChoice(const PropertySnapshot& p, Rng& rng) {
  std::vector<uint64_t> ids;
  for (const auto& c : p.choices) ids.push_back(c.id);
  ids.insert(ids.end(), p.numbers.begin(), p.numbers.end());
  // Mostly a different choice, so that the edit does something; now and then the
  // current one, which must change nothing.
  if (ids.size() > 1 && !rng.Chance(0.05)) {
    // With 1, 2 and 3 on offer and 2 current, the pick is normally between 1 and 3; about one time
    // in twenty the full list stays. If nothing differs from the current value, the full list
    // stays too.
    std::vector<uint64_t> others;
    for (uint64_t id : ids) {
      if (PropertyValue(id) != p.value) others.push_back(id);
    }
    if (!others.empty()) ids = others;
  }
  return ids[rng.Below(ids.size())];
}

PropertyValue PickLong(const PropertySnapshot& p, Rng& rng) {
  // Editable has checked that lo does not exceed hi. Each bound is picked outright 15 times in
  // 100, since limits are where rules clash; otherwise 4 to 7 gives 4 + Below(4), both ends
  // included.
  const uint64_t lo = std::get<uint64_t>(p.minimum), hi = std::get<uint64_t>(p.maximum);
  const double r = rng.Unit();
  if (r < 0.15) return lo;
  if (r < 0.30) return hi;
  return lo + rng.Below(hi - lo + 1);
}

PropertyValue PickFloat(const PropertySnapshot& p, Rng& rng) {
  const double lo = std::get<double>(p.minimum), hi = std::get<double>(p.maximum);
  const double r = rng.Unit();
  if (r < 0.15) return lo;
  if (r < 0.30) return hi;
  // A panel shows three decimals, so people type numbers like these.
  const double v = std::round((lo + rng.Unit() * (hi - lo)) * 1000.0) / 1000.0;
  // Rounding can step outside the range: with a minimum of 0.0004, a draw of 0.00045 rounds to 0
  // and is brought back to 0.0004.
  return std::clamp(v, lo, hi);
}

// The pickers above rely on these checks: PickChoice needs a non-empty list, and PickLong and
// PickFloat need bounds in order.
bool Editable(const PropertySnapshot& p) {
  if (!p.AppliesNow()) return false;
  switch (p.cls) {
    case PropertyClass::kGroup:
      return false;
    case PropertyClass::kEnum:
      return !p.choices.empty();
    case PropertyClass::kEnumLong:
      return !p.numbers.empty();
    case PropertyClass::kLong:
      return std::get<uint64_t>(p.minimum) <= std::get<uint64_t>(p.maximum);
    case PropertyClass::kFloat:
      return std::get<double>(p.minimum) <= std::get<double>(p.maximum);
    case PropertyClass::kBool:
      return true;
  }
  return false;
}

}  // namespace

bool PickPanelEdit(const std::vector<PropertySnapshot>& properties, Rng& rng, PanelEdit* edit) {
  std::vector<const PropertySnapshot*> editable;
  for (const auto& p : properties) {
    if (Editable(p)) editable.push_back(&p);
  }
  if (editable.empty()) return false;
  const PropertySnapshot& p = *editable[rng.Below(editable.size())];
  edit->id = p.id;
  switch (p.cls) {
    case PropertyClass::kEnum:
    case PropertyClass::kEnumLong:
      edit->value = PickChoice(p, rng);
      break;
    case PropertyClass::kLong:
      edit->value = PickLong(p, rng);
      break;
    case PropertyClass::kFloat:
      edit->value = PickFloat(p, rng);
      break;
    case PropertyClass::kBool:
      // Flips the current value; a property that holds no bool is switched on.
      edit->value = !(std::holds_alternative<bool>(p.value) && std::get<bool>(p.value));
      break;
    case PropertyClass::kGroup:
      return false;
  }
  // The two spaces and the bracket are a separator that SequenceText searches for: from "12=on
  // (name = ...)" it takes "12=on" for the replay command. Change both together.
  edit->text = std::to_string(p.id) + "=" + TypedValue(edit->value) + "  (" + p.name + " = " +
               FormatValue(p, edit->value) + ")";
  return true;
}

uint32_t ApplyPanelEdit(const Rig& rig, const PanelEdit& edit) {
  Quorvel::IVProperty* p = rig.Find(edit.id);
  if (p == nullptr) return Quorvel::kVResultNotFound;
  const uint32_t result = StoreValue(p, edit.value, true);
  p->Release();
  return result;
}

std::string SequenceText(uint64_t seed, const std::string& where,
                         const std::vector<PanelEdit>& steps) {
  std::string text = "seed " + std::to_string(seed) + ", " + where + "; edits from a fresh set-up:";
  std::string command = "mpeg2-settings set";
  for (size_t i = 0; i < steps.size(); ++i) {
    text += "\n      ";
    text += std::to_string(i + 1);
    text += ". ";
    text += steps[i].text;
    command += ' ';
    command += steps[i].text.substr(0, steps[i].text.find("  ("));
  }
  return text + "\n      replay: " + command;
}

Quorvel::CVPropertyVault* PresetVaultOf(Quorvel::CVPropertyVault* vault) {
  auto* preset = new Quorvel::CVPropertyVault(nullptr);
  for (const auto& p : SnapshotVault(vault)) {
    // Groups and properties without a value have nothing to import, so the preset is a flat list
    // of values.
    if (p.cls == PropertyClass::kGroup || std::holds_alternative<std::monostate>(p.value)) continue;
    // A fresh property rather than the codec's own, so the preset shares no objects with the vault
    // it was read from.
    Quorvel::IVProperty* copy = MakeProperty(p.id, p.cls, p.value, p.dataType, u"x");
    preset->Add(copy);
    copy->Release();
  }
  return preset;
}

std::vector<size_t> ChangedOpaqueBytes(const MPEG2VideoSettings& a, const MPEG2VideoSettings& b) {
  std::vector<size_t> changed;
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  for (size_t i = 0; i < sizeof a; ++i) {
    // Tests the offset only where the bytes differ, and returns the offsets in ascending order; an
    // empty result means the opaque parts are identical.
    if (pa[i] != pb[i] && mpeg2encoder::IsOpaqueOffset(i)) changed.push_back(i);
  }
  return changed;
}

}  // namespace mpeg2settings::validate
