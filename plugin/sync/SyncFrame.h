// The frame every synchronizer shares, so that each one states only what it
// rebuilds and how it converts its value:
//   1. null property or context -> kResultMissingArgument;
//   2. QueryInterface for the accessor's class -> kResultMissingInterface when absent;
//   3. bit 0 set: rebuild, then write with the setter that bit 1 selects;
//      bit 0 clear: read into a preset local and store it, whatever the getter said;
//   4. release the interface and return the final getter's or setter's result.
#pragma once

#include <cstdint>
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
