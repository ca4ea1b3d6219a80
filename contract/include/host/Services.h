// Host services: the services manager, the string and memory services, the change
// sink and the registry of property-change callbacks.
//
// How a change reaches a callback: a property is constructed with a services
// manager. Its notifying setters (SetCurValue, SetCurSelById, SetCurSelById64,
// SetValue, SetCurSelLongValue) store the new value and then hand
//   (snapshot of the property as it was, the property itself, a sink, kind)
// to the change registry that this services manager names
// (GetPropertyChangeRegistry), which calls every callback registered for the
// property's ID, in registration order, each with its own context. A property
// constructed without a services manager, or whose manager has no registry, stores
// silently. The SetDirect... setters never notify. A refused value notifies nobody.
//
// Scenario, a user edit in a host panel:
//   1. the host calls SetCurSelById(1) on the TV Standard property of the vault;
//   2. the property stores 1 and calls the registry with kind kVChangeApply;
//   3. the module's callback updates its record and refreshes dependent properties
//      with SetDirect... setters (no further notifications).
// Scenario, a preview: the host clones the property, sets the clone directly and
// calls NotifyPropertyChanged(original, clone, sink, kVChangeScratch) itself; the
// module reports what would change to the sink and leaves its record alone.
//
// A registry keys its callbacks by property ID only, and plug-ins register the same
// IDs for every object they create: give each plug-in object its own registry (and
// a services manager built on it), or an edit of one object reaches the others.
//
// Threads: managers, registries and services may be used from several threads. The
// registry never holds a lock while it runs a callback, so a callback may register,
// unregister or notify again.
#pragma once

#include "host/IVProperty.h"

namespace Quorvel {

// Names of the services that AcquireService knows, always at version 0.
inline constexpr const char* kStringServiceName = "Ostra Lexa Service";
inline constexpr const char* kMemoryServiceName = "Quorv Memory Service";

// Kinds of change notification (the last argument of a change callback).
constexpr int32_t kVChangeIgnore = 1;   // informational; callbacks do nothing
constexpr int32_t kVChangeScratch = 2;  // evaluate on a copy and report to the sink
constexpr int32_t kVChangeApply = 3;    // the value changed; apply it

// Receives the properties that a scratch-kind evaluation would modify.
class IVPropertyChangeSink {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Borrowed references; a sink that keeps them takes its own.
  virtual VResult ReportModifiedProperty(IVProperty* unchanged, IVProperty* modified,
                                         uint32_t changeKind) = 0;

 protected:
  ~IVPropertyChangeSink() = default;
};

using VPropertyChangedCallback = VResult (*)(IVProperty* oldProperty, IVProperty* newProperty,
                                             IVPropertyChangeSink* sink, void* context,
                                             int32_t kind);

class IVPropertyChangeRegistry {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The context is borrowed for as long as the registration lasts.
  virtual VResult Register(uint32_t propertyID, VPropertyChangedCallback callback, void* context,
                           uint32_t* cookie) = 0;
  virtual VResult Unregister(uint32_t cookie) = 0;
  // Host side: calls every callback registered for newProperty's ID. `sink` may be
  // null, in which case a sink that discards reports is passed. Returns the first
  // non-zero callback result, or 0.
  virtual VResult NotifyPropertyChanged(IVProperty* oldProperty, IVProperty* newProperty,
                                        IVPropertyChangeSink* sink, int32_t kind) = 0;

 protected:
  ~IVPropertyChangeRegistry() = default;
};

// Localized texts. A key is ASCII "$$$/<path>/<KeyName>=<English text>"; the answer is
// the translation loaded for "$$$/<path>/<KeyName>", or else the English text.
class IVStringService {
 public:
  virtual VUString GetString(const char* key) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IVStringService() = default;
};

// Host allocator. The module acquires it and never uses it.
class IVMemoryService {
 public:
  virtual void* Allocate(std::size_t bytes) = 0;
  virtual void Free(void* block) = 0;

 protected:
  ~IVMemoryService() = default;
};

class IVServicesManager {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Stores the service (one acquisition, and one reference where the service is
  // counted) or null with kVResultNotFound. Each successful acquisition is given back
  // with ReleaseService, which nulls *inout.
  virtual VResult AcquireService(const char* name, uint32_t version, void** out) = 0;
  virtual VResult ReleaseService(const char* name, uint32_t version, void** inout) = 0;
  // Host side: the registry that properties constructed with this manager notify, or
  // null. Borrowed. The module never calls it.
  virtual IVPropertyChangeRegistry* GetPropertyChangeRegistry() = 0;

 protected:
  ~IVServicesManager() = default;
};

// Handed to property constructors; change notification goes through the registry
// instead, so the module always passes null.
class IVPropertyMediator;

}  // namespace Quorvel
