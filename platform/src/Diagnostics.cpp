// Live-object counters shared by every host class of the platform.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "LiveObjects.h"
#include "ostrahost/Host.h"

namespace ostrahost {

namespace detail {

// Entries follow the order of ObjectKind, since index k names the counter gLiveObjects[k]: index
// 6, OtherProperty, is reported as "CVPropertyAdvanced". A new kind needs its name at the same
// position, because a short list would end in null pointers that KindCounter compares as text.
const char* const kObjectKindNames[kObjectKinds] = {
    "CVGroupProperty",        "CVEnumProperty", "CVEnumLongProperty", "CVLongProperty",
    "CVFloatProperty",        "CVBoolProperty", "CVPropertyAdvanced", "CVPropertyVault",
    "CVModifiedPropIterator", "ChangeRegistry", "ServicesManager",    "StringService",
    "CollectingSink",
};

// Constant-initialised, so objects created during static initialisation count too.
constinit std::atomic<int64_t> gLiveObjects[kObjectKinds] = {};

}  // namespace detail

namespace {

// Classes a host counts under names of its own.
struct NamedCounters {
  std::mutex mutex;
  // The transparent comparator lets find take a string_view, so only a name's first use builds a
  // std::string.
  std::map<std::string, int64_t, std::less<>> byClass;
};

NamedCounters& Named() {
  static NamedCounters* counters = new NamedCounters;  // never destroyed: outlives every object
  return *counters;
}

std::atomic<int64_t>* KindCounter(std::string_view name) {
  for (size_t k = 0; k < detail::kObjectKinds; ++k) {
    if (name == detail::kObjectKindNames[k]) return &detail::gLiveObjects[k];
  }
  return nullptr;
}

// A platform class name goes to its atomic counter without the lock, so byClass never holds one of
// those names. A null name is counted as "(unnamed)".
void CountNamed(const char* className, int64_t delta) {
  const std::string_view name = className != nullptr ? className : "(unnamed)";
  if (std::atomic<int64_t>* counter = KindCounter(name)) {
    counter->fetch_add(delta, std::memory_order_relaxed);
    return;
  }
  NamedCounters& c = Named();
  std::lock_guard lock(c.mutex);
  auto found = c.byClass.find(name);
  // Entries are never erased: a name created once and destroyed once stays listed with 0.
  if (found == c.byClass.end()) found = c.byClass.emplace(std::string(name), 0).first;
  found->second += delta;
}

}  // namespace

void CountObjectCreated(const char* className) { CountNamed(className, 1); }

void CountObjectDestroyed(const char* className) { CountNamed(className, -1); }

// The counters are read one after another, so the total is exact only while no other thread
// creates or destroys objects.
int64_t LiveObjectCount() {
  int64_t total = 0;
  for (const std::atomic<int64_t>& counter : detail::gLiveObjects) {
    total += counter.load(std::memory_order_relaxed);
  }
  NamedCounters& c = Named();
  std::lock_guard lock(c.mutex);
  for (const auto& [name, count] : c.byClass) total += count;
  return total;
}

std::map<std::string, int64_t> LiveObjectsByClass() {
  std::map<std::string, int64_t> byClass;
  for (size_t k = 0; k < detail::kObjectKinds; ++k) {
    byClass[detail::kObjectKindNames[k]] = detail::gLiveObjects[k].load(std::memory_order_relaxed);
  }
  NamedCounters& c = Named();
  std::lock_guard lock(c.mutex);
  for (const auto& [name, count] : c.byClass) byClass[name] += count;
  return byClass;
}

}  // namespace ostrahost
