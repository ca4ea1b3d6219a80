// How a stored value reaches the change callbacks through the services manager's
// registry, and what the registry does with registrations.
#include <atomic>
#include <functional>
#include <thread>

#include "PlatformTest.h"

namespace {

using namespace Quorvel;
using platformtest::LeakChecked;
using platformtest::Serialized;

struct Call {
  int tag;
  std::vector<uint8_t> oldValue;
  IVProperty* newProperty;
  bool hadSink;
  int32_t kind;
};

struct Recorder {
  std::vector<Call> calls;
  VResult answer = kVResultOK;
};

struct Listener {
  Recorder* recorder;
  int tag;
};

VResult Record(IVProperty* oldProperty, IVProperty* newProperty, IVPropertyChangeSink* sink,
               void* context, int32_t kind) {
  auto* listener = static_cast<Listener*>(context);
  listener->recorder->calls.push_back(
      Call{listener->tag, oldProperty != nullptr ? Serialized(oldProperty) : std::vector<uint8_t>{},
           newProperty, sink != nullptr, kind});
  if (sink != nullptr) sink->ReportModifiedProperty(oldProperty, newProperty, 1);
  return listener->recorder->answer;
}

class Notifying : public platformtest::WithServices {
 protected:
  uint32_t Listen(uint32_t id, Listener* listener) {
    uint32_t cookie = 0;
    EXPECT_EQ(registry->Register(id, Record, listener, &cookie), kVResultOK);
    return cookie;
  }

  Recorder recorder;
};

constexpr uint32_t kID = 42;

struct SetterCase {
  const char* name;
  std::function<CVPropertyAdvanced*(IVServicesManager*)> make;
  std::function<VResult(CVPropertyAdvanced*)> notifying;
  std::function<VResult(CVPropertyAdvanced*)> direct;
};

template <typename T>
std::function<VResult(CVPropertyAdvanced*)> On(std::function<VResult(T*)> f) {
  return [f](CVPropertyAdvanced* p) { return f(static_cast<T*>(p)); };
}

std::vector<SetterCase> SetterCases() {
  auto makeEnum = [](VDataType type) {
    return [type](IVServicesManager* s) -> CVPropertyAdvanced* {
      auto* p = new CVEnumProperty(u"", u"", 0, kID, s, nullptr, type);
      for (uint32_t id : {1u, 2u, 3u}) p->AddEnumString(u"", id);
      p->SetDirectCurSelById(1);
      return p;
    };
  };
  return {
      {"enum 32", makeEnum(kVDataTypeInt32),
       On<CVEnumProperty>([](auto* p) { return p->SetCurSelById(2); }),
       On<CVEnumProperty>([](auto* p) { return p->SetDirectCurSelById(3); })},
      {"enum 64", makeEnum(kVDataTypeInt64),
       On<CVEnumProperty>([](auto* p) { return p->SetCurSelById64(2); }),
       On<CVEnumProperty>([](auto* p) { return p->SetDirectCurSelById64(3); })},
      {"enum long",
       [](IVServicesManager* s) -> CVPropertyAdvanced* {
         auto* p = new CVEnumLongProperty(u"", u"", 0, kID, s, nullptr);
         for (uint32_t v : {1u, 2u, 3u}) p->AddEnumLongValue(v);
         p->SetDirectCurSelLongValue(1);
         return p;
       },
       On<CVEnumLongProperty>([](auto* p) { return p->SetCurSelLongValue(2); }),
       On<CVEnumLongProperty>([](auto* p) { return p->SetDirectCurSelLongValue(3); })},
      {"long",
       [](IVServicesManager* s) -> CVPropertyAdvanced* {
         return new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, s, nullptr);
       },
       On<CVLongProperty>([](auto* p) { return p->SetCurValue(2); }),
       On<CVLongProperty>([](auto* p) { return p->SetDirectCurValue(3); })},
      {"float",
       [](IVServicesManager* s) -> CVPropertyAdvanced* {
         return new CVFloatProperty(u"", u"", 0, kID, kVDataTypeDouble, 1, 1, 0, 10, s, nullptr);
       },
       On<CVFloatProperty>([](auto* p) { return p->SetCurValue(2); }),
       On<CVFloatProperty>([](auto* p) { return p->SetDirectCurValue(3); })},
      {"bool",
       [](IVServicesManager* s) -> CVPropertyAdvanced* {
         return new CVBoolProperty(u"", u"", 0, kID, 1, 0, s, nullptr);
       },
       On<CVBoolProperty>([](auto* p) { return p->SetValue(2); }),
       On<CVBoolProperty>([](auto* p) { return p->SetDirectValue(3); })},
  };
}

TEST_F(Notifying, NotifyingSettersCallEveryCallbackForTheIDInOrderAndDirectSettersNone) {
  Listener first{&recorder, 1};
  Listener second{&recorder, 2};
  Listener elsewhere{&recorder, 3};
  Listen(kID, &first);
  Listen(kID + 1, &elsewhere);
  Listen(kID, &second);

  for (const SetterCase& c : SetterCases()) {
    SCOPED_TRACE(c.name);
    recorder.calls.clear();
    CVPropertyAdvanced* p = c.make(services);
    const std::vector<uint8_t> before = Serialized(p);

    ASSERT_EQ(c.notifying(p), kVResultOK);
    ASSERT_EQ(recorder.calls.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(recorder.calls[i].tag, static_cast<int>(i) + 1);
      EXPECT_EQ(recorder.calls[i].oldValue, before);
      EXPECT_EQ(recorder.calls[i].newProperty, p);
      EXPECT_TRUE(recorder.calls[i].hadSink);
      EXPECT_EQ(recorder.calls[i].kind, kVChangeApply);
    }
    const std::vector<uint8_t> stored = Serialized(p);
    EXPECT_NE(stored, before);

    EXPECT_EQ(c.direct(p), kVResultOK);
    EXPECT_EQ(recorder.calls.size(), 2u);
    EXPECT_NE(Serialized(p), stored);
    p->Release();
  }
}

TEST_F(Notifying, ASetterStoresAndSucceedsWhateverTheCallbackAnswers) {
  Listener listener{&recorder, 1};
  Listen(kID, &listener);
  recorder.answer = 0xc0dec0de;
  auto* p = new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, services, nullptr);
  EXPECT_EQ(p->SetCurValue(5), kVResultOK);
  uint32_t value = 0;
  p->GetCurValue(&value);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(recorder.calls.size(), 1u);
  p->Release();
}

TEST_F(Notifying, ARefusedValueNotifiesNobody) {
  Listener listener{&recorder, 1};
  Listen(kID, &listener);
  auto* e = new CVEnumProperty(u"", u"", 0, kID, services, nullptr, kVDataTypeInt32);
  e->AddEnumString(u"", 1);
  auto* l = new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, services, nullptr);
  auto* f = new CVFloatProperty(u"", u"", 0, kID, kVDataTypeDouble, 1, 1, 0, 10, services, nullptr);
  EXPECT_EQ(e->SetCurSelById(9), kVResultNotAChoice);
  EXPECT_EQ(l->SetCurValue(11), kVResultOutOfRange);
  EXPECT_EQ(f->SetCurValue(-1), kVResultOutOfRange);
  EXPECT_TRUE(recorder.calls.empty());
  e->Release();
  l->Release();
  f->Release();
}

TEST_F(Notifying, PropertiesWithoutAReachableRegistryStoreSilently) {
  Listener listener{&recorder, 1};
  Listen(kID, &listener);
  IVServicesManager* bare = ostrahost::CreateServicesManager(nullptr);
  auto* withBare =
      new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, bare, nullptr);
  auto* withNone =
      new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, nullptr, nullptr);
  EXPECT_EQ(withBare->SetCurValue(2), kVResultOK);
  EXPECT_EQ(withNone->SetCurValue(2), kVResultOK);
  EXPECT_TRUE(recorder.calls.empty());
  withBare->Release();
  withNone->Release();
  bare->Release();
}

TEST_F(Notifying, AClonedPropertyNotifiesThroughTheSameRegistry) {
  Listener listener{&recorder, 1};
  Listen(kID, &listener);
  auto* p = new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, services, nullptr);
  IVProperty* copy = p;
  ASSERT_EQ(p->Clone(&copy), kVResultOK);
  p->Release();
  EXPECT_EQ(static_cast<CVLongProperty*>(copy)->SetCurValue(4), kVResultOK);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].newProperty, copy);
  copy->Release();
}

TEST_F(Notifying, CookiesCountFromOneAndOnlyKnownCookiesUnregister) {
  Listener listener{&recorder, 1};
  EXPECT_EQ(Listen(kID, &listener), 1u);
  EXPECT_EQ(Listen(kID, &listener), 2u);
  EXPECT_EQ(Listen(7, &listener), 3u);
  EXPECT_EQ(ostrahost::RegistrationCount(registry), 3u);
  EXPECT_EQ(ostrahost::RegistrationCount(registry, kID), 2u);
  EXPECT_EQ(registry->Unregister(2), kVResultOK);
  EXPECT_EQ(registry->Unregister(2), kVResultNotFound);
  EXPECT_EQ(registry->Unregister(99), kVResultNotFound);
  EXPECT_EQ(ostrahost::RegistrationCount(registry, kID), 1u);
  uint32_t cookie = 0;
  EXPECT_EQ(registry->Register(kID, nullptr, nullptr, &cookie), kVResultInvalidArgument);
  EXPECT_EQ(registry->Register(kID, Record, &listener, nullptr), kVResultInvalidArgument);
}

TEST_F(Notifying, TheRegistryPassesTheCallersSinkAndReturnsTheFirstFailure) {
  Listener listener{&recorder, 1};
  Listen(kID, &listener);
  Listen(kID, &listener);
  auto* p = new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, nullptr, nullptr);
  ostrahost::CollectingSink* sink = ostrahost::CollectingSink::Create();
  recorder.answer = 0xc0000005;
  EXPECT_EQ(registry->NotifyPropertyChanged(p, p, sink, kVChangeScratch), 0xc0000005u);
  ASSERT_EQ(sink->ReportCount(), 2u);
  EXPECT_EQ(sink->ReportAt(0).modified, p);
  EXPECT_EQ(recorder.calls.at(0).kind, kVChangeScratch);
  EXPECT_EQ(sink->ReportAt(5).modified, nullptr);
  // A null sink becomes one that discards the reports.
  recorder.answer = kVResultOK;
  EXPECT_EQ(registry->NotifyPropertyChanged(p, p, nullptr, kVChangeIgnore), kVResultOK);
  EXPECT_TRUE(recorder.calls.back().hadSink);
  EXPECT_EQ(registry->NotifyPropertyChanged(p, nullptr, nullptr, kVChangeApply),
            kVResultInvalidArgument);
  sink->Release();
  p->Release();
}

// A callback that unregisters the registration named by its context.
struct Unregistering {
  IVPropertyChangeRegistry* registry;
  uint32_t victim;
  int calls = 0;
};

VResult UnregisterVictim(IVProperty*, IVProperty*, IVPropertyChangeSink*, void* context, int32_t) {
  auto* self = static_cast<Unregistering*>(context);
  ++self->calls;
  return self->registry->Unregister(self->victim);
}

TEST_F(Notifying, ACallbackMayUnregisterALaterOneWhichThenIsNotCalled) {
  Unregistering first{registry, 0};
  Listener later{&recorder, 2};
  uint32_t cookie = 0;
  registry->Register(kID, UnregisterVictim, &first, &cookie);
  first.victim = Listen(kID, &later);
  auto* p = new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, services, nullptr);
  EXPECT_EQ(p->SetCurValue(3), kVResultOK);
  EXPECT_EQ(first.calls, 1);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(ostrahost::RegistrationCount(registry, kID), 1u);
  p->Release();
}

// Registrations for many IDs, removed in a scattered order and replaced, so that
// slots of the registry's table move and freed places are reused: every ID must
// still reach exactly its own callbacks, in registration order, and an ID whose
// listeners are all gone reaches nobody. IDs 64 apart are spread evenly by a
// multiplicative hash; scattered ones collide, so that removals must move entries.
TEST_F(Notifying, EachIDKeepsItsOwnCallbacksInOrderThroughRemovalsAndReuse) {
  constexpr uint32_t kIDs = 600;
  struct Layout {
    const char* name;
    std::function<uint32_t(uint32_t)> id;
  };
  const Layout layouts[] = {
      {"64 apart", [](uint32_t i) { return i * 64; }},
      {"scattered", [](uint32_t i) { return (i + 1) * 2654435761u ^ (i << 7); }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::vector<Listener> listeners;
    listeners.reserve(3 * kIDs);
    std::vector<std::vector<std::pair<uint32_t, int>>> byID(kIDs);  // (cookie, tag)
    auto listen = [&](uint32_t i) {
      listeners.push_back(Listener{&recorder, static_cast<int>(listeners.size())});
      byID[i].emplace_back(Listen(layout.id(i), &listeners.back()), listeners.back().tag);
    };
    for (int round = 0; round < 2; ++round) {
      for (uint32_t i = 0; i < kIDs; ++i) listen(i);
    }
    for (uint32_t i = 0; i < kIDs; ++i) {
      auto& own = byID[i];
      if (i % 3 == 0) {
        for (const auto& [cookie, tag] : own) EXPECT_EQ(registry->Unregister(cookie), kVResultOK);
        own.clear();
      } else if (i % 2 == 1) {
        EXPECT_EQ(registry->Unregister(own.front().first), kVResultOK);
        own.erase(own.begin());
      }
    }
    for (uint32_t i = 0; i < kIDs; i += 5) listen(i);

    uint32_t total = 0;
    for (uint32_t i = 0; i < kIDs; ++i) {
      SCOPED_TRACE(i);
      recorder.calls.clear();
      // Through the notifying setter, which first asks whether anyone listens.
      auto* p = new CVLongProperty(u"", u"", 0, layout.id(i), kVDataTypeInt32, 1, 1, 0, 10,
                                   services, nullptr);
      EXPECT_EQ(p->SetCurValue(2), kVResultOK);
      p->Release();
      std::vector<int> heard;
      for (const Call& call : recorder.calls) heard.push_back(call.tag);
      std::vector<int> expected;
      for (const auto& [cookie, tag] : byID[i]) expected.push_back(tag);
      EXPECT_EQ(heard, expected);
      EXPECT_EQ(ostrahost::RegistrationCount(registry, layout.id(i)), expected.size());
      total += static_cast<uint32_t>(expected.size());
    }
    EXPECT_EQ(ostrahost::RegistrationCount(registry), total);
    for (const auto& own : byID) {
      for (const auto& [cookie, tag] : own) EXPECT_EQ(registry->Unregister(cookie), kVResultOK);
    }
    EXPECT_EQ(ostrahost::RegistrationCount(registry), 0u);
  }
}

// A registry of the host's own making decides itself what a notification means, so
// a notifying store reaches it even when nobody has registered anything.
class CountingRegistry final : public IVPropertyChangeRegistry {
 public:
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  VResult Register(uint32_t, VPropertyChangedCallback, void*, uint32_t*) override {
    return kVResultOK;
  }
  VResult Unregister(uint32_t) override { return kVResultOK; }
  VResult NotifyPropertyChanged(IVProperty* oldProperty, IVProperty*, IVPropertyChangeSink*,
                                int32_t kind) override {
    oldValues.push_back(Serialized(oldProperty));
    kinds.push_back(kind);
    return kVResultOK;
  }
  uint32_t refs = 1;
  std::vector<std::vector<uint8_t>> oldValues;
  std::vector<int32_t> kinds;
};

TEST_F(LeakChecked, AnotherRegistryHearsEveryNotifyingStoreWithItsSnapshot) {
  CountingRegistry other;
  IVServicesManager* manager = ostrahost::CreateServicesManager(&other);
  auto* p = new CVLongProperty(u"", u"", 0, kID, kVDataTypeInt32, 1, 1, 0, 10, manager, nullptr);
  const std::vector<uint8_t> before = Serialized(p);
  EXPECT_EQ(p->SetCurValue(2), kVResultOK);
  EXPECT_EQ(p->SetDirectCurValue(3), kVResultOK);
  ASSERT_EQ(other.oldValues.size(), 1u);
  EXPECT_EQ(other.oldValues[0], before);
  EXPECT_EQ(other.kinds[0], kVChangeApply);
  p->Release();
  manager->Release();
  EXPECT_EQ(other.refs, 1u);
}

// Threads that register, store and unregister on one registry at once, each for IDs
// of its own, hear exactly their own stores; the ThreadSanitizer run checks that
// the registry's table and the live-object counters are safe to share.
VResult CountCall(IVProperty*, IVProperty*, IVPropertyChangeSink*, void* context, int32_t) {
  static_cast<std::atomic<int>*>(context)->fetch_add(1, std::memory_order_relaxed);
  return kVResultOK;
}

TEST_F(Notifying, ThreadsSharingARegistryHearOnlyTheirOwnStores) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  std::atomic<int> heard[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &heard] {
      const uint32_t id = 1000 + static_cast<uint32_t>(t);
      auto* p =
          new CVLongProperty(u"", u"", 0, id, kVDataTypeInt32, 1, 1, 0, 10, services, nullptr);
      for (int round = 0; round < kRounds; ++round) {
        uint32_t cookie = 0;
        registry->Register(id, CountCall, &heard[t], &cookie);
        p->SetCurValue(static_cast<uint32_t>(round % 10));
        registry->Unregister(cookie);
        p->SetCurValue(static_cast<uint32_t>(round % 10));  // nobody listens now
        (void)ostrahost::LiveObjectCount();
      }
      p->Release();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::atomic<int>& count : heard) EXPECT_EQ(count.load(), kRounds);
  EXPECT_EQ(ostrahost::RegistrationCount(registry), 0u);
}

}  // namespace
