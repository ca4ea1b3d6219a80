// The host's services: change registry, services manager, string and memory
// services, and the change sinks.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "ListenerTable.h"
#include "LiveObjects.h"
#include "RecentEntries.h"
#include "Registry.h"
#include "SharedTexts.h"
#include "ShortLock.h"
#include "host/Foundation.h"
#include "ostrahost/Host.h"
#include "ostrahost/Utf.h"

namespace ostrahost {
namespace {

using namespace Quorvel;

using detail::ObjectKind;

// Reference counting and live-object counting shared by the counted services.
class Counted {
 public:
  explicit Counted(ObjectKind kind) : mKind(kind) { detail::CountCreated(mKind); }
  virtual ~Counted() { detail::CountDestroyed(mKind); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  uint32_t AddRefCount() { return ++mRefCount; }
  uint32_t ReleaseCount() {
    const uint32_t remaining = --mRefCount;
    if (remaining == 0) delete this;
    return remaining;
  }

 private:
  ObjectKind mKind;
  std::atomic<uint32_t> mRefCount{1};
};

// ---- Sinks ---------------------------------------------------------------------------

// Stands in for a missing sink. It keeps nothing, so one process-wide instance
// serves every notification; like the memory service it is not a counted object.
class DiscardingSink final : public IVPropertyChangeSink {
 public:
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  VResult ReportModifiedProperty(IVProperty*, IVProperty*, uint32_t) override { return kVResultOK; }
};

IVPropertyChangeSink* TheDiscardingSink() {
  static DiscardingSink* sink = new DiscardingSink;
  return sink;
}

// ---- Change registry -----------------------------------------------------------------

// The callbacks of one notification, copied out of the table so that none runs
// under the lock. Most IDs have one listener per registry; those stay off the heap.
class ListenerList {
 public:
  void Add(const detail::ListenerTable::Listener& listener) {
    if (mSize < kInline) {
      mInline[mSize] = listener;
    } else {
      if (mSize == kInline) mMore.assign(mInline, mInline + kInline);
      mMore.push_back(listener);
    }
    ++mSize;
  }
  size_t Size() const { return mSize; }
  const detail::ListenerTable::Listener& operator[](size_t i) const {
    return mSize <= kInline ? mInline[i] : mMore[i];
  }

 private:
  static constexpr size_t kInline = 4;
  detail::ListenerTable::Listener mInline[kInline];
  std::vector<detail::ListenerTable::Listener> mMore;
  size_t mSize = 0;
};

class ChangeRegistry final : public IVPropertyChangeRegistry, Counted {
 public:
  ChangeRegistry() : Counted(ObjectKind::ChangeRegistry) {}
  uint32_t AddRef() override { return AddRefCount(); }
  uint32_t Release() override { return ReleaseCount(); }

  VResult Register(uint32_t propertyID, VPropertyChangedCallback callback, void* context,
                   uint32_t* cookie) override {
    if (callback == nullptr || cookie == nullptr) return kVResultInvalidArgument;
    std::lock_guard lock(mLock);
    if (mNextCookie == 0) mNextCookie = 1;  // 0 is never a cookie, even after wrapping
    *cookie = mNextCookie++;
    mListeners.Add(*cookie, propertyID, callback, context);
    return kVResultOK;
  }

  VResult Unregister(uint32_t cookie) override {
    std::lock_guard lock(mLock);
    return mListeners.Remove(cookie) ? kVResultOK : kVResultNotFound;
  }

  VResult NotifyPropertyChanged(IVProperty* oldProperty, IVProperty* newProperty,
                                IVPropertyChangeSink* sink, int32_t kind) override {
    if (newProperty == nullptr) return kVResultInvalidArgument;
    uint32_t id = 0;
    const VResult idResult = newProperty->GetID(&id);
    if (idResult != kVResultOK) return idResult;

    ListenerList matching;
    {
      std::lock_guard lock(mLock);
      mListeners.ForEach(id, [&](const detail::ListenerTable::Listener& l) { matching.Add(l); });
    }
    if (matching.Size() == 0) return kVResultOK;

    IVPropertyChangeSink* usedSink = sink != nullptr ? sink : TheDiscardingSink();
    usedSink->AddRef();
    VResult first = kVResultOK;
    for (size_t i = 0; i < matching.Size(); ++i) {
      const detail::ListenerTable::Listener& l = matching[i];
      // A callback may unregister a later one; its context may be gone by then. No
      // callback has run before the first, which was registered when it was copied.
      if (i != 0 && !IsRegistered(l)) continue;
      const VResult result = l.callback(oldProperty, newProperty, usedSink, l.context, kind);
      if (first == kVResultOK) first = result;
    }
    usedSink->Release();
    return first;
  }

  bool Listens(uint32_t propertyID) {
    std::lock_guard lock(mLock);
    return mListeners.Listens(propertyID);
  }

  uint32_t Count(std::optional<uint32_t> propertyID) {
    std::lock_guard lock(mLock);
    return propertyID ? mListeners.Count(*propertyID) : mListeners.Count();
  }

 private:
  bool IsRegistered(const detail::ListenerTable::Listener& listener) {
    std::lock_guard lock(mLock);
    return mListeners.Holds(listener);
  }

  // Every notifying store takes it twice, and each codec has a registry of its own.
  detail::ShortLock mLock;
  detail::ListenerTable mListeners;
  uint32_t mNextCookie = 1;
};

// ---- String service ------------------------------------------------------------------

// The shared English text of a key, widened once for the whole process: it depends
// on the key alone, whatever table a service loads before or after. Each thread
// remembers where it last found the texts of the keys it asks for; a key is mostly a
// constant of its caller, so its address finds it, and its content confirms it.
struct KnownKey {
  const char* key;       // as the caller passed it
  const char* stored;    // the same text, kept by the table
  const VUString* text;  // shared, never dropped
};
using KnownKeys = detail::RecentEntries<KnownKey, 128>;
constinit OSTRAHOST_FIXED_TLS thread_local KnownKeys tKnownKeys;

size_t KeyHash(const char* key) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) * 0x9e3779b97f4a7c15u) >> 32);
}

[[gnu::noinline]] const VUString& LearnEnglishText(const char* key) {
  static std::mutex* const mutex = new std::mutex;
  static auto* const texts = new std::unordered_map<std::string, const VUString*>;
  const std::lock_guard lock(*mutex);
  const auto [found, added] = texts->try_emplace(key);
  if (added) {
    // A key without an English text shows itself, so a missing text is visible
    // rather than blank.
    const char* equals = std::strchr(key, '=');
    found->second =
        detail::SharedText(StringUtils::VAsciiToUTF16(equals != nullptr ? equals + 1 : key));
  }
  tKnownKeys.Remember(KeyHash(key), KnownKey{key, found->first.c_str(), found->second});
  return *found->second;
}

const VUString& EnglishText(const char* key) {
  const auto matches = [key](const KnownKey& k) {
    return k.key == key && std::strcmp(k.stored, key) == 0;
  };
  if (const KnownKey* known = tKnownKeys.Find(KeyHash(key), matches)) return *known->text;
  return LearnEnglishText(key);
}

class StringService final : public IVStringService, Counted {
 public:
  StringService() : Counted(ObjectKind::StringService) {}
  uint32_t AddRef() override { return AddRefCount(); }
  uint32_t Release() override { return ReleaseCount(); }

  VUString GetString(const char* key) override {
    if (key == nullptr) return VUString();
    // Most hosts load no table; then neither a lock nor a key is needed.
    if (mLoaded.load(std::memory_order_acquire)) [[unlikely]] {
      VUString translated;
      if (Translate(key, &translated)) return translated;
    }
    // Without a translation the key's own English text is the answer.
    const VUString& english = EnglishText(key);
    detail::tLastAnswer = &english;
    return english;
  }

  void Load(std::unordered_map<std::string, VUString> table) {
    std::lock_guard lock(mMutex);
    for (auto& [key, text] : table) mTranslations[key] = std::move(text);
    if (!mTranslations.empty()) mLoaded.store(true, std::memory_order_release);
  }

 private:
  [[gnu::noinline]] bool Translate(const char* key, VUString* out) {
    const char* equals = std::strchr(key, '=');
    std::lock_guard lock(mMutex);
    const std::string keyPart = equals != nullptr ? std::string(key, equals) : std::string(key);
    const auto found = mTranslations.find(keyPart);
    if (found == mTranslations.end()) return false;
    *out = found->second;
    return true;
  }

  std::mutex mMutex;
  std::unordered_map<std::string, VUString> mTranslations;
  std::atomic<bool> mLoaded{false};  // set once the table holds a translation
};

// ---- Memory service ------------------------------------------------------------------

// Process-wide and never destroyed, like a host allocator; not a counted object.
class MemoryService final : public IVMemoryService {
 public:
  void* Allocate(std::size_t bytes) override { return std::malloc(bytes != 0 ? bytes : 1); }
  void Free(void* block) override { std::free(block); }
};

MemoryService& TheMemoryService() {
  static MemoryService* service = new MemoryService;
  return *service;
}

// ---- Services manager ----------------------------------------------------------------

class ServicesManager final : public IVServicesManager, Counted {
 public:
  explicit ServicesManager(IVPropertyChangeRegistry* registry)
      : Counted(ObjectKind::ServicesManager), mRegistry(registry), mStrings(new StringService) {
    if (mRegistry != nullptr) mRegistry->AddRef();
  }
  ~ServicesManager() override {
    mStrings->Release();
    if (mRegistry != nullptr) mRegistry->Release();
  }

  uint32_t AddRef() override { return AddRefCount(); }
  uint32_t Release() override { return ReleaseCount(); }

  VResult AcquireService(const char* name, uint32_t version, void** out) override {
    if (out == nullptr) return kVResultInvalidArgument;
    *out = nullptr;
    const ServiceRow* row = Find(name, version);
    if (row == nullptr) return kVResultNotFound;
    *out = (this->*row->acquire)();
    ++(this->*row->outstanding);
    return kVResultOK;
  }

  VResult ReleaseService(const char* name, uint32_t version, void** inout) override {
    if (inout == nullptr) return kVResultInvalidArgument;
    const ServiceRow* row = Find(name, version);
    if (row == nullptr) return kVResultNotFound;
    // Only what this manager handed out, and no more often than it did, so that a
    // stray release cannot destroy a service someone else still holds.
    if (*inout != (this->*row->identity)()) return kVResultInvalidArgument;
    std::atomic<int64_t>& outstanding = this->*row->outstanding;
    int64_t current = outstanding.load();
    do {
      if (current <= 0) return kVResultInvalidArgument;
    } while (!outstanding.compare_exchange_weak(current, current - 1));
    (this->*row->release)();
    *inout = nullptr;
    return kVResultOK;
  }

  IVPropertyChangeRegistry* GetPropertyChangeRegistry() override { return mRegistry; }

  StringService& Strings() { return *mStrings; }

  int64_t Outstanding(const char* name) {
    const ServiceRow* row = Find(name, 0);
    return row != nullptr ? (this->*row->outstanding).load() : 0;
  }

 private:
  struct ServiceRow {
    const char* name;
    void* (ServicesManager::*acquire)();
    void* (ServicesManager::*identity)();
    void (ServicesManager::*release)();
    std::atomic<int64_t> ServicesManager::*outstanding;
  };

  void* AcquireStrings() {
    mStrings->AddRef();
    return static_cast<IVStringService*>(mStrings);
  }
  void* StringsIdentity() { return static_cast<IVStringService*>(mStrings); }
  void ReleaseStrings() { mStrings->Release(); }
  void* MemoryIdentity() { return static_cast<IVMemoryService*>(&TheMemoryService()); }
  void ReleaseNothing() {}

  static const ServiceRow kServices[2];

  // Every service exists at version 0 only; anything else is not found.
  static const ServiceRow* Find(const char* name, uint32_t version) {
    if (name == nullptr || version != 0) return nullptr;
    for (const ServiceRow& row : kServices) {
      if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
  }

  IVPropertyChangeRegistry* mRegistry;  // counted, or null
  StringService* mStrings;              // counted; one instance per manager
  std::atomic<int64_t> mStringAcquisitions{0};
  std::atomic<int64_t> mMemoryAcquisitions{0};
};

// The services a manager knows, one row each.
const ServicesManager::ServiceRow ServicesManager::kServices[2] = {
    {kStringServiceName, &ServicesManager::AcquireStrings, &ServicesManager::StringsIdentity,
     &ServicesManager::ReleaseStrings, &ServicesManager::mStringAcquisitions},
    {kMemoryServiceName, &ServicesManager::MemoryIdentity, &ServicesManager::MemoryIdentity,
     &ServicesManager::ReleaseNothing, &ServicesManager::mMemoryAcquisitions},
};

}  // namespace

// ---- Host-side entry points ----------------------------------------------------------

bool detail::MayHaveListeners(IVPropertyChangeRegistry* registry, uint32_t propertyID) {
  // The type check costs a couple of loads, where a dynamic_cast would walk the
  // class hierarchy on every notifying store.
  if (typeid(*registry) != typeid(ChangeRegistry)) return true;
  return static_cast<ChangeRegistry*>(registry)->Listens(propertyID);
}

IVPropertyChangeRegistry* CreateChangeRegistry() { return new ChangeRegistry; }

IVServicesManager* CreateServicesManager(IVPropertyChangeRegistry* registry) {
  return new ServicesManager(registry);
}

VResult LoadTranslations(IVServicesManager* services, const std::string& table, uint32_t* badLine) {
  if (badLine != nullptr) *badLine = 0;
  auto* manager = dynamic_cast<ServicesManager*>(services);
  if (manager == nullptr) return kVResultInvalidArgument;

  std::unordered_map<std::string, VUString> parsed;
  uint32_t lineNumber = 0;
  size_t start = 0;
  while (start <= table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;

    const size_t equals = line.find('=');
    VUString text;
    if (equals == std::string::npos ||
        !DecodeUtf8(std::string_view(line).substr(equals + 1), &text)) {
      if (badLine != nullptr) *badLine = lineNumber;
      return kVResultInvalidArgument;
    }
    parsed[line.substr(0, equals)] = std::move(text);
  }
  manager->Strings().Load(std::move(parsed));
  return kVResultOK;
}

int64_t OutstandingAcquisitions(IVServicesManager* services, const char* serviceName) {
  auto* manager = dynamic_cast<ServicesManager*>(services);
  return manager != nullptr ? manager->Outstanding(serviceName) : 0;
}

uint32_t RegistrationCount(IVPropertyChangeRegistry* registry) {
  auto* concrete = dynamic_cast<ChangeRegistry*>(registry);
  return concrete != nullptr ? concrete->Count(std::nullopt) : 0;
}

uint32_t RegistrationCount(IVPropertyChangeRegistry* registry, uint32_t propertyID) {
  auto* concrete = dynamic_cast<ChangeRegistry*>(registry);
  return concrete != nullptr ? concrete->Count(propertyID) : 0;
}

// ---- CollectingSink ------------------------------------------------------------------

struct CollectingSink::State {
  std::atomic<uint32_t> refCount{1};
  mutable std::mutex mutex;
  std::vector<Report> reports;
};

CollectingSink::CollectingSink() : mState(new State) {
  detail::CountCreated(detail::ObjectKind::CollectingSink);
}

CollectingSink::~CollectingSink() {
  for (const Report& r : mState->reports) {
    if (r.unchanged != nullptr) r.unchanged->Release();
    if (r.modified != nullptr) r.modified->Release();
  }
  delete mState;
  detail::CountDestroyed(detail::ObjectKind::CollectingSink);
}

CollectingSink* CollectingSink::Create() { return new CollectingSink; }

uint32_t CollectingSink::AddRef() { return ++mState->refCount; }

uint32_t CollectingSink::Release() {
  const uint32_t remaining = --mState->refCount;
  if (remaining == 0) delete this;
  return remaining;
}

VResult CollectingSink::ReportModifiedProperty(IVProperty* unchanged, IVProperty* modified,
                                               uint32_t changeKind) {
  if (unchanged != nullptr) unchanged->AddRef();
  if (modified != nullptr) modified->AddRef();
  std::lock_guard lock(mState->mutex);
  mState->reports.push_back(Report{unchanged, modified, changeKind});
  return kVResultOK;
}

size_t CollectingSink::ReportCount() const {
  std::lock_guard lock(mState->mutex);
  return mState->reports.size();
}

const CollectingSink::Report& CollectingSink::ReportAt(size_t index) const {
  // Past the end a test reads an empty report rather than foreign memory.
  static const Report kNoReport{nullptr, nullptr, 0};
  std::lock_guard lock(mState->mutex);
  return index < mState->reports.size() ? mState->reports[index] : kNoReport;
}

}  // namespace ostrahost
