// The synchronizer frame every property shares, the bulk pass over a vault and the
// refresh of one property.

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "SyncFixture.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2codec/ResultCodes.h"
#include "ostrahost/Host.h"

namespace {

using namespace mpeg2codec;
using namespace synctest;
using Quorvel::CVModifiedPropIterator;
using Quorvel::CVPropertyVault;
using Quorvel::IVProperty;
using Quorvel::VResult;
using testsupport::MakeBool;
using testsupport::MakeEnum;
using testsupport::MakeFloat;
using testsupport::MakeLong;

// A property of a class the module does not know, whose calls can be made to fail.
class ScriptedProperty final : public IVProperty {
 public:
  // The refresh tests expect this exact code back, which shows that a clone's own failure is
  // passed on and not replaced.
  static constexpr VResult kFailure = 0xc0ffee01;

  ScriptedProperty(uint32_t id, Quorvel::VDataType type) : mID(id), mType(type) {}

  // Refuses every interface and counts the requests. A count of zero tells a test that nobody
  // asked this property for its class.
  VResult QueryInterface(const Quorvel::VGUID&, void** out) override {
    ++queries;
    *out = nullptr;
    return Quorvel::kVResultNoInterface;
  }
  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override {
    // The count is copied out first, because the member no longer exists once the object has
    // deleted itself.
    const uint32_t left = --references;
    if (left == 0) delete this;
    return left;
  }
  VResult GetID(uint32_t* out) override {
    *out = mID;
    return 0;
  }
  VResult GetDataType(Quorvel::VDataType* out) override {
    if (failDataType) return kFailure;
    *out = mType;
    return 0;
  }
  VResult GetSerializedData(void*, uint32_t* size) override {
    *size = 0;
    return 0;
  }
  VResult GetFlags(uint32_t* out) override {
    *out = 0;
    return 0;
  }
  // Never makes a copy. It either clears the caller's pointer or leaves it alone, and returns the
  // scripted result, so that pointer and result can be combined freely.
  VResult Clone(IVProperty** inout) override {
    if (cloneClearsPointer) *inout = nullptr;
    return cloneResult;
  }

  // The creator holds this first reference and has to release it or hand it over.
  uint32_t references = 1;
  int queries = 0;
  bool failDataType = false;
  bool cloneClearsPointer = false;
  VResult cloneResult = kFailure;

 private:
  // Private, so the object can be created only with new and ends through Release.
  ~ScriptedProperty() = default;
  uint32_t mID;
  Quorvel::VDataType mType;
};

class Dispatch : public SyncTest {
 protected:
  void TearDown() override {
    // The vault lets go of its properties before the base fixture is torn down.
    if (vault != nullptr) vault->Release();
    SyncTest::TearDown();
  }

  // Adds the property to the vault and drops the creator's reference.
  template <typename T>
  T* Add(T* property) {
    // The vault must take its own reference before the creator's is dropped, or the property would
    // be gone. The returned pointer is then borrowed and is good only while the vault holds the
    // property, so not after RemoveAll.
    vault->Add(property);
    property->Release();
    return property;
  }

  CVPropertyVault* vault = new CVPropertyVault(nullptr);
};

// Scans a range of IDs instead of naming synchronizers, so one added within the range is covered
// without a change here.
TEST_F(Dispatch, EverySynchronizerChecksItsArgumentsAndItsPropertyClass) {
  auto group = Own(new Quorvel::CVGroupProperty(u"", u"", 0, 37, 0, 0, nullptr, nullptr));
  int synchronizers = 0;
  for (uint32_t id = 0; id < 6000; ++id) {
    const Synchronizer sync = FindSynchronizer(id);
    if (sync == nullptr) continue;
    ++synchronizers;
    SCOPED_TRACE(id);
    auto property = Own(MakeLong(id, 1));
    EXPECT_EQ(sync(nullptr, kToProperty, context()), kResultMissingArgument);
    EXPECT_EQ(sync(property.get(), kFromProperty, nullptr), kResultMissingArgument);
    // Taken before the refused calls, to show that a wrong property class leaves the record as it
    // was.
    const MPEG2VideoSettings before = record();
    const testsupport::SyncEnvironment& e = *env;
    // The quality level lives in the environment and not in the record, so ChangedOffsets would
    // not notice a change to it.
    const double level = e.qualityLevel;
    for (const uint32_t flags : {kToProperty, kFromProperty}) {
      EXPECT_EQ(sync(group.get(), flags, context()), kResultMissingInterface);
    }
    EXPECT_TRUE(ChangedOffsets(before).empty());
    EXPECT_EQ(e.qualityLevel, level);
    EXPECT_EQ(FlagsOf(group.get()), 0u);
  }
  // Without this the test would pass if the lookup found nothing at all.
  EXPECT_GT(synchronizers, 0);
  // 460 and 461 are written by the refresh itself and have no synchronizer.
  EXPECT_EQ(FindSynchronizer(kPropOption460), nullptr);
  EXPECT_EQ(FindSynchronizer(kPropOption461), nullptr);
  // The family has seven IDs, offsets 0 to 6, so offset 7 is the first one past its end.
  EXPECT_NE(FindSynchronizer(kPropDistanceTableD + 6), nullptr);
  EXPECT_EQ(FindSynchronizer(kPropDistanceTableD + 7), nullptr);
}

VResult CountNotification(IVProperty*, IVProperty*, Quorvel::IVPropertyChangeSink*, void* count,
                          int32_t) {
  // The registration passes the address of the test's counter, which comes back here as an untyped
  // pointer and must be cast to the same type.
  ++*static_cast<int*>(count);
  return 0;
}

// The same change is made once with the notifying flags and once without, and the count must move
// only the first time.
TEST_F(Dispatch, Bit1SelectsTheNotifyingSetter) {
  const mpeg2session::HostServices host;
  Quorvel::IVPropertyChangeRegistry* registry = host.Registry();
  Quorvel::IVServicesManager* services = host.Services();
  int notifications = 0;
  uint32_t cookie = 0;
  registry->Register(kPropFrameWidth, CountNotification, &notifications, &cookie);
  auto property = Own(new Quorvel::CVLongProperty(u"", u"", 0, kPropFrameWidth, 3, 720, 720, 16,
                                                  1920, services, nullptr));
  // The property starts at 720, so 704 here and 640 below are real changes. Setting an equal value
  // would prove nothing about notification.
  record().horizontalSize = 704;
  EXPECT_EQ(SyncFrameWidth(property.get(), kSyncToPropertyNotify, context()), 0u);
  EXPECT_EQ(notifications, 1);
  record().horizontalSize = 640;
  EXPECT_EQ(SyncFrameWidth(property.get(), kToProperty, context()), 0u);
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(ValueOf(*property), 640u);
  property.reset();
  // The callback holds the address of a local counter, so the registration has to end before this
  // function does.
  registry->Unregister(cookie);
}

TEST_F(Dispatch, BulkPassSkipsGroupsUnknownIDsAndRefreshOnlyProperties) {
  // This property and the next carry the ID of a known property, so it is the failing or empty
  // data type that keeps them out of the pass. The third is kept out by its ID.
  auto* noType = Add(new ScriptedProperty(kPropFrameHeight, 3));
  noType->failDataType = true;
  auto* typeless = Add(new ScriptedProperty(kPropFrameHeight, Quorvel::kVDataTypeNone));
  auto* unknown = Add(new ScriptedProperty(9999, 3));
  // Of these three well-formed properties the pass reads just the frame width. The distance value
  // 77 and the quality mode 1 must not replace the 5 and 0 set below.
  Add(MakeLong(kPropFrameWidth, 640));
  Add(MakeLong(kPropDistanceTableA, 77));
  Add(MakeEnum(kPropQualityMode, {1}, 1));
  record().distanceTable[0].a = 5;
  env->qualityMode = 0;

  EXPECT_EQ(SyncAllProperties(vault, context(), kFromProperty), 0u);
  // A synchronizer asks a property for its class, so zero queries means that none was called for
  // it.
  EXPECT_EQ(noType->queries, 0);
  EXPECT_EQ(typeless->queries, 0);
  EXPECT_EQ(unknown->queries, 0);
  EXPECT_EQ(Copy(record().horizontalSize), 640);
  EXPECT_EQ(Copy(record().distanceTable[0].a), 5);
  EXPECT_EQ(env->qualityMode, 0u);

  EXPECT_EQ(SyncAllProperties(nullptr, context(), kFromProperty), kResultMissingArgument);
  EXPECT_EQ(SyncAllProperties(vault, nullptr, kFromProperty), kResultMissingArgument);
}

TEST_F(Dispatch, BulkPassReportsSuccessWhateverTheSynchronizersReturn) {
  // The synchronizer itself answers a wrong class with kResultMissingInterface, as tested above,
  // and the pass still returns 0.
  Add(MakeBool(kPropFrameWidth, 1));  // the wrong class for Frame Width
  EXPECT_EQ(SyncAllProperties(vault, context(), kToProperty), 0u);
}

TEST_F(Dispatch, A422PresetSetsChromaFormatOnlyWhenReadWithFlags8) {
  // The chroma format starts at 1 and becomes 2 in the first case alone, where the property holds
  // 7 and is read into the record. In the last two the record's own profile 7 goes to the
  // property, which leaves the format alone.
  const struct {
    uint32_t flags;
    uint32_t profileInProperty;
    int32_t chroma;
  } cases[] = {{kFromProperty, 7, 2},
               {kFromProperty, 4, 1},
               {kToProperty, 7, 1},
               {kSyncToPropertyNotify, 7, 1}};
  for (const auto& c : cases) {
    // Removes the previous case's property, or the vault would hold two for the same ID.
    vault->RemoveAll();
    Add(MakeEnum(kPropProfile, {1, 4, 5, 7}, c.profileInProperty));
    record().profile = 7;
    record().chromaFormat = 1;
    EXPECT_EQ(SyncAllProperties(vault, context(), c.flags), 0u);
    EXPECT_EQ(Copy(record().chromaFormat), c.chroma)
        << "flags " << c.flags << " profile " << c.profileInProperty;
  }
}

struct RefreshedEntry {
  Ref<IVProperty> unchanged;
  Ref<IVProperty> modified;
  uint32_t changeKind = 0;
};

// A constant bit rate of 1 gives the refreshed property the flag word 9, and 0 gives it 8. Going
// from 8 to 9 is reported as kind 2, from 9 to 8 as kind 4, and an unchanged word as kind 1, even
// though the value moved from 3 to 42.
TEST_F(Dispatch, RefreshWithAListReportsHowTheFlagWordMoved) {
  const struct {
    uint32_t flagsBefore;
    int32_t cbr;
    uint32_t kind;
  } cases[] = {{8, 1, 2}, {9, 0, 4}, {9, 1, 1}, {8, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flagsBefore << " cbr " << c.cbr);
    vault->RemoveAll();
    auto* original = Add(MakeLong(kPropMinFramePercent, 3));
    original->SetFlags(c.flagsBefore);
    record().constantBitRate = c.cbr;
    record().minFramePercent = 42;
    CVModifiedPropIterator list;
    EXPECT_EQ(RefreshProperty(kPropMinFramePercent, vault, &list, context()), 0u);
    ASSERT_EQ(list.GetEntryCount(), 1u);
    RefreshedEntry entry;
    ASSERT_EQ(list.GetEntry(0, entry.unchanged.Out(), entry.modified.Out(), &entry.changeKind), 0u);
    EXPECT_EQ(entry.changeKind, c.kind);
    EXPECT_EQ(entry.unchanged.get(), static_cast<IVProperty*>(original));
    EXPECT_NE(entry.modified.get(), entry.unchanged.get());
    // The vault keeps the old value; the copy carries the refresh.
    EXPECT_EQ(ValueOf(*original), 3u);
    EXPECT_EQ(FlagsOf(original), c.flagsBefore);
    EXPECT_EQ(ValueOf(*static_cast<Quorvel::CVLongProperty*>(entry.modified.get())), 42u);
  }
}

// With no list to carry a copy, the refresh writes to the vault's own property, both value and
// flag word.
TEST_F(Dispatch, RefreshWithoutAListChangesTheVaultsPropertyInPlace) {
  auto* property = Add(MakeLong(kPropMinFramePercent, 3));
  record().minFramePercent = 42;
  record().constantBitRate = 1;
  EXPECT_EQ(RefreshProperty(kPropMinFramePercent, vault, nullptr, context()), 0u);
  EXPECT_EQ(ValueOf(*property), 42u);
  EXPECT_EQ(FlagsOf(property), 9u);
}

TEST_F(Dispatch, RefreshOfAnAbsentIDAddsNothingAndOfAnUnservedIDChangesNothing) {
  CVModifiedPropIterator list;
  // An ID that the vault does not hold counts as success and leaves the list empty.
  EXPECT_EQ(RefreshProperty(kPropFrameWidth, vault, &list, context()), 0u);
  EXPECT_EQ(list.GetEntryCount(), 0u);

  // Quality is synchronized in bulk only; an unknown ID by no one. Both still get an entry.
  auto* quality = Add(MakeFloat(kPropQuality, 2.0));
  auto* unknown = Add(MakeLong(9999, 5));
  EXPECT_EQ(RefreshProperty(kPropQuality, vault, nullptr, context()), 0u);
  EXPECT_DOUBLE_EQ(ValueOf(*quality), 2.0);
  EXPECT_EQ(RefreshProperty(9999, vault, &list, context()), 0u);
  ASSERT_EQ(list.GetEntryCount(), 1u);
  RefreshedEntry entry;
  list.GetEntry(0, entry.unchanged.Out(), entry.modified.Out(), &entry.changeKind);
  // Kind 1 says that the flag word did not move. The entry is made even though no synchronizer
  // ran.
  EXPECT_EQ(entry.changeKind, 1u);
  EXPECT_EQ(ValueOf(*unknown), 5u);

  EXPECT_EQ(RefreshProperty(kPropQuality, nullptr, &list, context()), kResultMissingArgument);
  EXPECT_EQ(RefreshProperty(kPropQuality, vault, &list, nullptr), kResultMissingArgument);
}

// Option 460 shows the byte shifted right by one and option 461 shows its lowest bit. 0x07 gives 3
// and 1, 0xFE gives 127 and 0, and 0x01 gives 0 and 1.
TEST_F(Dispatch, Options460And461AreRefreshedFromTheSharedByte) {
  auto* option460 = Add(MakeLong(kPropOption460, 0));
  auto* option461 = Add(MakeBool(kPropOption461, 0));
  for (const auto& [byte, shifted, bit] :
       {std::tuple{0x07, 3u, 1}, std::tuple{0xFE, 127u, 0}, std::tuple{0x01, 0u, 1}}) {
    record().options460and461 = static_cast<uint8_t>(byte);
    EXPECT_EQ(RefreshProperty(kPropOption460, vault, nullptr, context()), 0u);
    EXPECT_EQ(RefreshProperty(kPropOption461, vault, nullptr, context()), 0u);
    EXPECT_EQ(ValueOf(*option460), shifted) << byte;
    // Starts at a value the bit can never have, so a read that stored nothing would show.
    uint8_t value = 9;
    option461->GetValue(&value);
    EXPECT_EQ(value, bit) << byte;
  }

  // A property of another class is passed over without an error.
  vault->RemoveAll();
  // The byte 0x07 set below would select 3, which this list offers. A selection still at 0
  // therefore shows that the property was passed over, not that the choice was refused.
  auto* enum460 = Add(MakeEnum(kPropOption460, {0, 3}, 0));
  record().options460and461 = 0x07;
  EXPECT_EQ(RefreshProperty(kPropOption460, vault, nullptr, context()), 0u);
  EXPECT_EQ(SelectionOf(*enum460), 0u);
}

// A failing clone has its own code passed on, whatever it did to the pointer. A clone that claims
// success without supplying a copy is reported as a failed allocation.
TEST_F(Dispatch, RefreshWhoseCloneFailsAddsNoEntryAndReportsTheFailure) {
  const struct {
    bool clearsPointer;
    VResult cloneResult;
    VResult expected;
  } cases[] = {
      {false, ScriptedProperty::kFailure, ScriptedProperty::kFailure},
      {true, ScriptedProperty::kFailure, ScriptedProperty::kFailure},
      {true, 0, kResultAllocationFailed},
      {false, 0, kResultAllocationFailed},
  };
  for (const auto& c : cases) {
    vault->RemoveAll();
    auto* property = new ScriptedProperty(kPropMinFramePercent, 3);
    // Added directly and not through Add, so the test keeps its own reference and can still read
    // the counters after RemoveAll.
    vault->Add(property);
    property->cloneClearsPointer = c.clearsPointer;
    property->cloneResult = c.cloneResult;
    CVModifiedPropIterator list;
    EXPECT_EQ(RefreshProperty(kPropMinFramePercent, vault, &list, context()), c.expected);
    EXPECT_EQ(list.GetEntryCount(), 0u);
    EXPECT_EQ(property->queries, 0);
    vault->RemoveAll();
    // A higher count would mean that the refresh kept a reference, a lower one that it released
    // too many.
    EXPECT_EQ(property->references, 1u);  // only this test's own
    property->Release();
  }
}

}  // namespace
