// The host side of the platform: what a host program (the tool, the tests, the
// examples) uses to stand up the services a plug-in expects, and the diagnostics
// that prove a scenario left nothing alive.
//
// Scenario, hosting the codec plug-in:
//   1. lumocore::config::SetClientName(u"my-host");
//   2. auto* registry = ostrahost::CreateChangeRegistry();
//      auto* services = ostrahost::CreateServicesManager(registry);
//   3. create the codec with (services, registry, encoder table); release both of
//      your references when you are done with the codec;
//   4. ostrahost::LiveObjectCount() == 0 and ostrahost::OutstandingAcquisitions(...)
//      tell that everything was given back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/Properties.h"
#include "host/PropertyVault.h"
#include "host/Services.h"

namespace ostrahost {

using Quorvel::VResult;
using Quorvel::VUString;

// A new registry with one reference (the caller's).
OSTRAHOST_API Quorvel::IVPropertyChangeRegistry* CreateChangeRegistry();

// A new services manager with one reference. It offers the string service (one
// shared, counted instance per manager) and the memory service, and names
// `registry` (a counted reference, may be null) to the properties built with it.
OSTRAHOST_API Quorvel::IVServicesManager* CreateServicesManager(
    Quorvel::IVPropertyChangeRegistry* registry);

// Loads a translation table into the string service of `services`: lines
// "KEY=TEXT", where KEY is a lookup string's part before its first '=' and TEXT is
// UTF-8. Blank lines and lines starting with '#' are skipped. Returns
// kVResultInvalidArgument (and loads nothing) when a line has no '=' or its text is
// not valid UTF-8; *badLine then holds its 1-based number.
OSTRAHOST_API VResult LoadTranslations(Quorvel::IVServicesManager* services,
                                       const std::string& table, uint32_t* badLine);

// Acquisitions of `serviceName` from `services` not yet given back.
OSTRAHOST_API int64_t OutstandingAcquisitions(Quorvel::IVServicesManager* services,
                                              const char* serviceName);

// Registrations currently held by the registry, and those for one property ID.
OSTRAHOST_API uint32_t RegistrationCount(Quorvel::IVPropertyChangeRegistry* registry);
OSTRAHOST_API uint32_t RegistrationCount(Quorvel::IVPropertyChangeRegistry* registry,
                                         uint32_t propertyID);

// Live host objects of every class (properties, vaults, lists, managers, registries,
// string services, sinks), in total and by class name.
OSTRAHOST_API int64_t LiveObjectCount();
OSTRAHOST_API std::map<std::string, int64_t> LiveObjectsByClass();

// A sink that keeps every report it receives (with its own references), in order.
class OSTRAHOST_API CollectingSink final : public Quorvel::IVPropertyChangeSink {
 public:
  struct Report {
    Quorvel::IVProperty* unchanged;
    Quorvel::IVProperty* modified;
    uint32_t changeKind;
  };
  static CollectingSink* Create();  // one reference
  uint32_t AddRef() override;
  uint32_t Release() override;
  VResult ReportModifiedProperty(Quorvel::IVProperty* unchanged, Quorvel::IVProperty* modified,
                                 uint32_t changeKind) override;
  size_t ReportCount() const;
  const Report& ReportAt(size_t index) const;

 private:
  CollectingSink();
  ~CollectingSink();
  struct State;
  State* mState;
};

// Host-side helpers for the live-object counters of a class; the platform's own
// classes use these, and so may a host's own implementations of host interfaces.
OSTRAHOST_API void CountObjectCreated(const char* className);
OSTRAHOST_API void CountObjectDestroyed(const char* className);

}  // namespace ostrahost
