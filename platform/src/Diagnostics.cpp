// Live-object counters shared by every host class of the platform.
#include <map>
#include <mutex>
#include <string>

#include "ostrahost/Host.h"

namespace ostrahost {
namespace {

struct LiveCounters {
  std::mutex mutex;
  std::map<std::string, int64_t> byClass;
};

// Built on first use so that objects created during static initialisation count too.
LiveCounters& Counters() {
  static LiveCounters* counters = new LiveCounters;  // never destroyed: outlives every object
  return *counters;
}

}  // namespace

void CountObjectCreated(const char* className) {
  LiveCounters& c = Counters();
  std::lock_guard lock(c.mutex);
  ++c.byClass[className != nullptr ? className : "(unnamed)"];
}

void CountObjectDestroyed(const char* className) {
  LiveCounters& c = Counters();
  std::lock_guard lock(c.mutex);
  --c.byClass[className != nullptr ? className : "(unnamed)"];
}

int64_t LiveObjectCount() {
  LiveCounters& c = Counters();
  std::lock_guard lock(c.mutex);
  int64_t total = 0;
  for (const auto& [name, count] : c.byClass) total += count;
  return total;
}

std::map<std::string, int64_t> LiveObjectsByClass() {
  LiveCounters& c = Counters();
  std::lock_guard lock(c.mutex);
  return c.byClass;
}

}  // namespace ostrahost
