// The frame every synchronizer shares, so that each one states only what it
// rebuilds and how it converts its value:
//   1. null property or context -> kResultMissingArgument;
//   2. QueryInterface for the accessor's class -> kResultMissingInterface when absent;
//   3. bit 0 set: rebuild, then write with the setter that bit 1 selects;
//      bit 0 clear: read into a preset local and store it, whatever the getter said;
//   4. release the interface and return the final getter's or setter's result.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "host/Properties.h"
#include "mpeg2codec/PropertyFlags.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "settings/ChoiceTables.h"
#include "settings/Contexts.h"
#include "sync/Synchronizer.h"

namespace mpeg2codec {

// One accessor per host class: its interface ID, value type, getter and setters.
struct EnumAccess {
  using Property = Quorvel::CVEnumProperty;
  using Value = uint32_t;
  static const Quorvel::VGUID& IID() { return Quorvel::kIIDEnumProperty; }
  static Quorvel::VResult Read(Property& p, Value* v) { return p.GetCurSelId(v); }
  static Quorvel::VResult Write(Property& p, Value v, bool notify) {
    return notify ? p.SetCurSelById(v) : p.SetDirectCurSelById(v);
  }
};

// The frame-rate list: the same class with 64-bit choice IDs.
struct Enum64Access {
  using Property = Quorvel::CVEnumProperty;
  using Value = uint64_t;
  static const Quorvel::VGUID& IID() { return Quorvel::kIIDEnumProperty; }
  static Quorvel::VResult Read(Property& p, Value* v) { return p.GetCurSelId64(v); }
  static Quorvel::VResult Write(Property& p, Value v, bool notify) {
    return notify ? p.SetCurSelById64(v) : p.SetDirectCurSelById64(v);
  }
};

struct LongAccess {
  using Property = Quorvel::CVLongProperty;
  using Value = uint32_t;
  static const Quorvel::VGUID& IID() { return Quorvel::kIIDLongProperty; }
  static Quorvel::VResult Read(Property& p, Value* v) { return p.GetCurValue(v); }
  static Quorvel::VResult Write(Property& p, Value v, bool notify) {
    return notify ? p.SetCurValue(v) : p.SetDirectCurValue(v);
  }
};

struct FloatAccess {
  using Property = Quorvel::CVFloatProperty;
  using Value = double;
  static const Quorvel::VGUID& IID() { return Quorvel::kIIDFloatProperty; }
  static Quorvel::VResult Read(Property& p, Value* v) { return p.GetCurValue(v); }
  static Quorvel::VResult Write(Property& p, Value v, bool notify) {
    return notify ? p.SetCurValue(v) : p.SetDirectCurValue(v);
  }
};

struct BoolAccess {
  using Property = Quorvel::CVBoolProperty;
  using Value = uint8_t;
  static const Quorvel::VGUID& IID() { return Quorvel::kIIDBoolProperty; }
  static Quorvel::VResult Read(Property& p, Value* v) { return p.GetValue(v); }
  static Quorvel::VResult Write(Property& p, Value v, bool notify) {
    return notify ? p.SetValue(v) : p.SetDirectValue(v);
  }
};

struct EnumLongAccess {
  using Property = Quorvel::CVEnumLongProperty;
  using Value = uint32_t;
  static const Quorvel::VGUID& IID() { return Quorvel::kIIDEnumLongProperty; }
  static Quorvel::VResult Read(Property& p, Value* v) { return p.GetCurSelLongValue(v); }
  static Quorvel::VResult Write(Property& p, Value v, bool notify) {
    return notify ? p.SetCurSelLongValue(v) : p.SetDirectCurSelLongValue(v);
  }
};

// The property seen as the accessor's class; the reference is given back on scope exit.
template <typename Access>
class TypedProperty {
 public:
  using Property = typename Access::Property;

  explicit TypedProperty(Quorvel::IVProperty* property) {
    void* typed = nullptr;
    property->QueryInterface(Access::IID(), &typed);
    mTyped = static_cast<Property*>(typed);
  }
  ~TypedProperty() {
    if (mTyped != nullptr) mTyped->Release();
  }
  TypedProperty(const TypedProperty&) = delete;
  TypedProperty& operator=(const TypedProperty&) = delete;

  explicit operator bool() const { return mTyped != nullptr; }
  Property& operator*() const { return *mTyped; }

 private:
  Property* mTyped = nullptr;
};

// `rebuild(property, context)` adjusts the property and returns the value to write;
// `store(value, context)` puts a read value into the record; `finish(context)` runs
// after the write or the store, in either direction, once the interface was found.
template <typename Access, typename Rebuild, typename Store, typename Finish>
uint32_t SynchronizeThen(Quorvel::IVProperty* property, uint32_t flags,
                         const MPEG2SyncContext* context, Rebuild&& rebuild, Store&& store,
                         Finish&& finish, typename Access::Value preset = {}) {
  if (property == nullptr || context == nullptr) return kResultMissingArgument;
  TypedProperty<Access> typed(property);
  if (!typed) return kResultMissingInterface;
  uint32_t result = 0;
  if ((flags & kSyncToProperty) != 0) {
    const typename Access::Value value = rebuild(*typed, *context);
    result = Access::Write(*typed, value, (flags & kSyncNotify) != 0);
  } else {
    typename Access::Value value = preset;
    result = Access::Read(*typed, &value);
    store(value, *context);
  }
  finish(*context);
  return result;
}

template <typename Access, typename Rebuild, typename Store>
uint32_t Synchronize(Quorvel::IVProperty* property, uint32_t flags, const MPEG2SyncContext* context,
                     Rebuild&& rebuild, Store&& store, typename Access::Value preset = {}) {
  return SynchronizeThen<Access>(
      property, flags, context, std::forward<Rebuild>(rebuild), std::forward<Store>(store),
      [](const MPEG2SyncContext&) {}, preset);
}

// The flag-word step: GetFlags (discarded, as the host expects a read first), then
// SetFlags. Results are ignored.
template <typename Property>
void ApplyFlagWord(Property& property, uint32_t flagWord) {
  uint32_t ignored = 0;
  property.GetFlags(&ignored);
  property.SetFlags(flagWord);
}

// A context without a string service still gets its choices, with empty labels.
inline Quorvel::VUString Localized(const MPEG2SyncContext& context, const char* key) {
  return context.stringService != nullptr ? context.stringService->GetString(key)
                                          : Quorvel::VUString();
}

inline void AddChoice(Quorvel::CVEnumProperty& property, const MPEG2SyncContext& context,
                      const ChoiceText& choice) {
  property.AddEnumString(Localized(context, choice.key), choice.id);
}

inline void AddChoices(Quorvel::CVEnumProperty& property, const MPEG2SyncContext& context,
                       std::span<const ChoiceText> choices) {
  for (const ChoiceText& choice : choices) AddChoice(property, context, choice);
}

// ---- Choice lists that are left alone when unchanged ------------------------------

// The lists an edit's refreshes often build exactly as they were, one memo entry each.
enum class MemoizedList : uint8_t {
  kFieldOrder,
  kFrameRate,
  kLevel,
  kIntraDCPrecision,
  kForceVBVDelay,
  kMFrames,
  kNFrames,
  kFramePredDCT423,
  kFramePredDCT424,
  kFramePredDCT425,
  kCount,
};
static_assert(static_cast<int>(MemoizedList::kCount) <= MPEG2ChoiceListMemo::kEntries);

// FNV-1a, 64 bits, a word at a time, over whatever a list is built from. Each step is
// a bijection of the state, so two lists that differ in one word never meet.
class ListDigest {
 public:
  void Add(uint64_t word) { mValue = (mValue ^ word) * 0x100000001b3ull; }
  // A text and a 32-bit tag (a choice ID) that goes into the same word as its length.
  void Add(uint32_t tag, const Quorvel::VUString& text) {
    Add(uint64_t{tag} << 32 | text.size());
    AddUnits(text);
  }
  // A 64-bit choice ID takes a word of its own.
  void Add(uint64_t id, const Quorvel::VUString& text) {
    Add(id);
    Add(uint64_t{text.size()});
    AddUnits(text);
  }
  uint64_t Value() const { return mValue; }

 private:
  void AddUnits(const Quorvel::VUString& text) {
    constexpr std::size_t kUnitsPerWord = sizeof(uint64_t) / sizeof(char16_t);
    std::size_t i = 0;
    for (; i + kUnitsPerWord <= text.size(); i += kUnitsPerWord) {
      uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      Add(word);
    }
    for (; i < text.size(); ++i) Add(text[i]);
  }

  uint64_t mValue = 0xcbf29ce484222325ull;
};

// What the memo knows of one list of `property`: the inputs and the digest it was last
// built from. Without a memo on the thread nothing is known and nothing is remembered.
class ListMemoSlot {
 public:
  ListMemoSlot(MemoizedList list, const void* property)
      : mEntry(activeChoiceListMemo != nullptr
                   ? &activeChoiceListMemo->entries[static_cast<int>(list)]
                   : nullptr),
        mProperty(property) {}

  bool BuiltFrom(uint64_t inputs) const {
    return mEntry != nullptr && mEntry->property == mProperty && mEntry->inputs == inputs;
  }
  // Only after BuiltFrom: whether the list was built to this very digest.
  bool Holds(uint64_t digest) const { return digest != kUnknown && mEntry->digest == digest; }
  // Before the list is touched: a rebuild cut short leaves nothing remembered.
  void Forget() const {
    if (mEntry != nullptr) mEntry->property = nullptr;
  }
  void Remember(uint64_t inputs, uint64_t digest = kUnknown) const {
    if (mEntry != nullptr) *mEntry = {mProperty, inputs, digest};
  }

 private:
  // A list built without its digest; one that hashes to this only costs a rebuild.
  static constexpr uint64_t kUnknown = 0;
  MPEG2ChoiceListMemo::Entry* mEntry;
  const void* mProperty;
};

// Every editor's text handed to a frame-rate property moves this on. The text replaces
// the selected label, so a list built before it no longer holds what it was built to;
// counting, rather than knowing whose list changed, costs an edit of another codec a
// rebuild at most.
inline std::atomic<uint64_t> editorTextsHanded{0};

inline void AddLabel(Quorvel::CVEnumProperty& property, const Quorvel::VUString& label,
                     uint32_t id) {
  property.AddEnumString(label, id);
}
inline void AddLabel(Quorvel::CVEnumProperty& property, const Quorvel::VUString& label,
                     uint64_t id) {
  property.AddEnumString64(label, id);
}

// A labelled choice list as a synchronizer states it, at most `Capacity` choices,
// ended with Finish. `inputs` is what its IDs follow from. Without a memo, or when the
// inputs moved since the property's list was last built, the list goes straight into
// the property: it will come out different. With the same inputs the labels are
// still fetched (a table loaded since shows) but held back, and the property is
// rebuilt only when the IDs or labels differ from the list it was last given.
template <std::size_t Capacity, typename Id = uint32_t>
class ChoiceList {
 public:
  ChoiceList(Quorvel::CVEnumProperty& property, const MPEG2SyncContext& context, MemoizedList list,
             uint64_t inputs)
      : mProperty(property),
        mContext(context),
        mSlot(list, &property),
        mInputs(inputs),
        mHeld(mSlot.BuiltFrom(inputs)) {
    if (mHeld) return;
    mSlot.Forget();
    mProperty.RemoveAllEnumStrings();
  }
  ~ChoiceList() {
    for (std::size_t i = 0; i < mCount; ++i) std::destroy_at(&mChoices[i].label);
  }
  ChoiceList(const ChoiceList&) = delete;
  ChoiceList& operator=(const ChoiceList&) = delete;

  void Add(Id id, const char* key) {
    if (!mHeld) {
      AddLabel(mProperty, Localized(mContext, key), id);
      return;
    }
    Choice& choice = mChoices.at(mCount);
    // Built where it stays: a label is neither moved nor copied.
    const Quorvel::VUString& label =
        *new (&choice.label) Quorvel::VUString(Localized(mContext, key));
    choice.id = id;
    ++mCount;
    mDigest.Add(id, label);
  }
  void Add(const ChoiceText& choice) { Add(choice.id, choice.key); }
  void Add(std::span<const ChoiceText> choices) {
    for (const ChoiceText& choice : choices) Add(choice);
  }
  // Something besides the choices that a list built before may no longer match.
  void DependOn(uint64_t word) {
    if (mHeld) mDigest.Add(word);
  }

  void Finish() {
    if (!mHeld) {
      mSlot.Remember(mInputs);
      return;
    }
    mDigest.Add(mCount);
    if (mSlot.Holds(mDigest.Value())) return;
    mSlot.Forget();
    mProperty.RemoveAllEnumStrings();
    for (std::size_t i = 0; i < mCount; ++i) {
      AddLabel(mProperty, mChoices[i].label, mChoices[i].id);
    }
    mSlot.Remember(mInputs, mDigest.Value());
  }

 private:
  Quorvel::CVEnumProperty& mProperty;
  const MPEG2SyncContext& mContext;
  const ListMemoSlot mSlot;
  const uint64_t mInputs;
  const bool mHeld;  // the labels wait for Finish
  ListDigest mDigest;
  // The labels of the first mCount are built; the others hold nothing to destroy.
  struct Choice {
    Choice() {}
    ~Choice() {}
    Id id;
    union {
      Quorvel::VUString label;
    };
  };
  std::array<Choice, Capacity> mChoices;
  std::size_t mCount = 0;
};

// A number list (M, N frames) that follows from `inputs` alone: `generate(add)` calls
// add(value) for each value in order. The property is rebuilt unless it holds the
// list of these very inputs.
template <typename Generate>
void BuildValueList(Quorvel::CVEnumLongProperty& property, MemoizedList list, uint64_t inputs,
                    Generate&& generate) {
  const ListMemoSlot slot(list, &property);
  if (slot.BuiltFrom(inputs)) return;
  slot.Forget();
  property.RemoveAllEnumValuess();
  generate([&property](uint32_t value) { property.AddEnumLongValue(value); });
  slot.Remember(inputs);
}

// The record word of each frame/field DCT property; progressive frames set all three.
struct FramePredDCTField {
  uint32_t id;
  RecordField<int32_t> field;
};
inline constexpr FramePredDCTField kFramePredDCTFields[] = {
    {kPropFramePredDCT423, MPEG2_I32_FIELD(framePredDCT423)},
    {kPropFramePredDCT424, MPEG2_I32_FIELD(framePredDCT424)},
    {kPropFramePredDCT425, MPEG2_I32_FIELD(framePredDCT425)},
};

// Record values travel through the host's unsigned 32-bit slots bit for bit.
constexpr uint32_t ToHost(int32_t value) { return static_cast<uint32_t>(value); }
constexpr int32_t FromHost(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace mpeg2codec
