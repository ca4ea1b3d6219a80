// The live-object counters of the platform's own classes: one atomic counter per
// class, so that creating and destroying a property costs one atomic add and no
// lock. Names given by a host for its own classes go to a slower, locked table
// (Diagnostics.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ostrahost::detail {

enum class ObjectKind : uint8_t {
  GroupProperty,
  EnumProperty,
  EnumLongProperty,
  LongProperty,
  FloatProperty,
  BoolProperty,
  OtherProperty,  // a class derived from CVPropertyAdvanced outside the platform
  PropertyVault,
  ModifiedPropIterator,
  ChangeRegistry,
  ServicesManager,
  StringService,
  CollectingSink,
};
inline constexpr size_t kObjectKinds = static_cast<size_t>(ObjectKind::CollectingSink) + 1;

// The class name each kind is reported under, as LiveObjectsByClass lists it.
extern const char* const kObjectKindNames[kObjectKinds];

extern std::atomic<int64_t> gLiveObjects[kObjectKinds];

inline void CountCreated(ObjectKind kind) {
  gLiveObjects[static_cast<size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
}

inline void CountDestroyed(ObjectKind kind) {
  gLiveObjects[static_cast<size_t>(kind)].fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace ostrahost::detail
