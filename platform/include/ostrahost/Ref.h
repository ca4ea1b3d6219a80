// Holding host objects on the host side. Every host object is reference counted and
// every reference a call hands out (QueryInterface, Clone, a vault look-up, a
// factory) must be given back on every path; Ref<T> owns one such reference and
// gives it back when it goes, and Query<T> asks an object for one of its typed
// interfaces.
//
// Scenario, editing one property of a codec:
//   1. Ref<CVPropertyVault> vault;  codec->GetProperties(vault.Out());
//   2. Ref<IVProperty> tv;  vault->FindByID(kPropTVStandard, tv.Out());
//   3. if (auto list = Query<CVEnumProperty>(tv.get())) list->SetCurSelById(1);
//   4. list, tv and vault give their references back as they leave scope, in that
//      order.
//
// Threads: a Ref is as safe as the object it holds (see host/IVProperty.h); moving
// one between threads is fine, sharing one is not.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "host/Properties.h"

namespace ostrahost {

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: an empty Ref where a null pointer would do
  // Takes over one reference the caller already holds.
  explicit Ref(T* adopted) : mObject(adopted) {}
  // Adds a reference of its own to a borrowed pointer.
  static Ref Retain(T* borrowed) {
    if (borrowed != nullptr) borrowed->AddRef();
    return Ref(borrowed);
  }
  ~Ref() { reset(); }
  Ref(Ref&& other) noexcept : mObject(other.release()) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* get() const { return mObject; }
  T* operator->() const { return mObject; }
  T& operator*() const { return *mObject; }
  explicit operator bool() const { return mObject != nullptr; }

  // Hands the reference to the caller, who now gives it back.
  T* release() {
    T* object = mObject;
    mObject = nullptr;
    return object;
  }
  // Gives back what is held and takes over `adopted`.
  void reset(T* adopted = nullptr) {
    T* old = mObject;
    mObject = adopted;
    if (old != nullptr) old->Release();
  }
  // An out-parameter slot for a call that stores one reference: what is held is
  // given back first, so the slot starts null.
  T** Out() {
    reset();
    return &mObject;
  }

 private:
  T* mObject = nullptr;
};

// The interface ID each host property class answers to, one row per class.
template <typename T, const Quorvel::VGUID& kInterfaceID>
struct InterfaceRow {
  using Class = T;
  static constexpr const Quorvel::VGUID* kIID = &kInterfaceID;
};
using InterfaceTable =
    std::tuple<InterfaceRow<Quorvel::CVPropertyAdvanced, Quorvel::kIIDPropertyAdvanced>,
               InterfaceRow<Quorvel::CVGroupProperty, Quorvel::kIIDGroupProperty>,
               InterfaceRow<Quorvel::CVEnumProperty, Quorvel::kIIDEnumProperty>,
               InterfaceRow<Quorvel::CVEnumLongProperty, Quorvel::kIIDEnumLongProperty>,
               InterfaceRow<Quorvel::CVLongProperty, Quorvel::kIIDLongProperty>,
               InterfaceRow<Quorvel::CVFloatProperty, Quorvel::kIIDFloatProperty>,
               InterfaceRow<Quorvel::CVBoolProperty, Quorvel::kIIDBoolProperty>>;

template <typename T, typename... Rows>
constexpr bool HasInterfaceID(const std::tuple<Rows...>*) {
  return (std::is_same_v<T, typename Rows::Class> || ...);
}
template <typename T, typename... Rows>
constexpr const Quorvel::VGUID* FindInterfaceID(const std::tuple<Rows...>*) {
  const Quorvel::VGUID* found = nullptr;
  ((found = std::is_same_v<T, typename Rows::Class> ? Rows::kIID : found), ...);
  return found;
}

template <typename T>
inline constexpr bool kHasInterface =
    HasInterfaceID<T>(static_cast<const InterfaceTable*>(nullptr));
template <typename T>
inline constexpr const Quorvel::VGUID* kInterfaceOf =
    FindInterfaceID<T>(static_cast<const InterfaceTable*>(nullptr));

// The object seen as T through the interface `iid` (one new reference), or empty
// when the object is null or does not answer it.
template <typename T, typename From>
Ref<T> Query(From* object, const Quorvel::VGUID& iid) {
  if (object == nullptr) return {};
  void* typed = nullptr;
  const Quorvel::VResult result = object->QueryInterface(iid, &typed);
  Ref<T> held(static_cast<T*>(typed));
  if (result != Quorvel::kVResultOK) held.reset();
  return held;
}

// The same, through T's own interface ID.
template <typename T, typename From>
Ref<T> Query(From* object) {
  static_assert(kHasInterface<T>, "no interface ID is known for this class");
  return Query<T>(object, *kInterfaceOf<T>);
}

// A new counted copy of `property`, outside any vault; empty when the copy fails.
inline Ref<Quorvel::IVProperty> CloneOf(Quorvel::IVProperty* property) {
  if (property == nullptr) return {};
  Quorvel::IVProperty* copy = property;
  if (property->Clone(&copy) != Quorvel::kVResultOK || copy == property) return {};
  return Ref<Quorvel::IVProperty>(copy);
}

}  // namespace ostrahost
