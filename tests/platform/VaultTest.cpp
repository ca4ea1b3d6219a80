// The property vault and the modified-property list: order, look-ups and references.
#include "PlatformTest.h"
#include "host/PropertyVault.h"

namespace {

using namespace Quorvel;
using platformtest::LeakChecked;

// The caller owns the reference that comes with the new object and has to release it, even after a
// vault or list has taken its own. The value is passed twice, and ValueOf reads it back as the
// current value.
CVLongProperty* Long(uint32_t id, uint32_t value = 0) {
  return new CVLongProperty(u"", u"", 0, id, kVDataTypeInt32, value, value, 0, 1000, nullptr,
                            nullptr);
}

uint32_t IDOf(IVProperty* p) {
  uint32_t id = 0;
  p->GetID(&id);
  return id;
}

// The cast is unchecked, so this may be used only on properties made by Long.
uint32_t ValueOf(IVProperty* p) {
  uint32_t value = 0;
  static_cast<CVLongProperty*>(p)->GetCurValue(&value);
  return value;
}

// Release returns the count that remains once the extra AddRef is undone, so the result is the
// count before the call and nothing changes. It includes references the caller itself holds.
uint32_t ReferenceCount(IVProperty* p) {
  p->AddRef();
  return p->Release();
}

// Each property's value is its insertion index, which tells the two entries with ID 100 apart:
// they carry 1 and 3.
TEST_F(LeakChecked, AVaultKeepsInsertionOrderAndFindsTheFirstEntryOfAnID) {
  auto* vault = new CVPropertyVault(nullptr);
  const uint32_t ids[] = {300, 100, 200, 100};
  for (uint32_t i = 0; i < 4; ++i) {
    CVLongProperty* p = Long(ids[i], i);
    ASSERT_EQ(vault->Add(p), kVResultOK);
    // The vault took its own reference in Add, so letting go of ours leaves the entry alive.
    p->Release();
  }
  uint32_t count = 0;
  vault->GetCount(&count);
  EXPECT_EQ(count, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    IVProperty* p = nullptr;
    ASSERT_EQ(vault->GetAt(i, &p), kVResultOK);
    EXPECT_EQ(IDOf(p), ids[i]);
    p->Release();
  }

  IVProperty* found = nullptr;
  ASSERT_EQ(vault->FindByID(100, &found), kVResultOK);
  // The value 1 identifies the entry at index 1; the later duplicate would have given 3.
  EXPECT_EQ(ValueOf(found), 1u);
  found->Release();

  uint32_t locator = 0;
  ASSERT_EQ(vault->Locate(200, &found, &locator), kVResultOK);
  // The locator is the position in insertion order, and 200 was added third.
  EXPECT_EQ(locator, 2u);
  found->Release();
  vault->Release();
}

// The index grows while entries are added and is emptied, not dropped, by RemoveAll:
// every ID still finds its first entry, whatever its neighbours in the table.
TEST_F(LeakChecked, LookUpsFindTheFirstEntryAcrossGrowthAndRefill) {
  auto* vault = new CVPropertyVault(nullptr);
  IVProperty* found = nullptr;
  uint32_t locator = 0;
  ASSERT_EQ(vault->Locate(7, &found, &locator), kVResultOK);  // nothing indexed yet
  EXPECT_EQ(found, nullptr);
  // The second round fills the vault again after RemoveAll, so entries left over from the first
  // would show up as wrong positions.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // IDs far apart and close together, each added twice, the second time later on.
    constexpr uint32_t kCount = 700;
    // This yields 350 distinct IDs, each used twice. Index 5 gives 5 * 4096 + 2 = 20482, and index
    // 355 gives the same ID again.
    const auto idAt = [](uint32_t i) { return (i % 350) * 4096 + (i % 350) % 3; };
    for (uint32_t i = 0; i < kCount; ++i) {
      CVLongProperty* p = Long(idAt(i), i);
      ASSERT_EQ(vault->Add(p), kVResultOK);
      p->Release();
    }
    for (uint32_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(vault->Locate(idAt(i), &found, &locator), kVResultOK);
      ASSERT_NE(found, nullptr) << idAt(i);
      // Both uses of an ID must lead to the first one: looking up the ID of index 351 has to
      // return position 1 and value 1.
      EXPECT_EQ(locator, i % 350);
      EXPECT_EQ(ValueOf(found), i % 350);
      found->Release();
    }
    // This ID is above the largest one added, 349 * 4096 + 1, so it is absent even from a full
    // vault.
    ASSERT_EQ(vault->Locate(4096 * 350, &found, &locator), kVResultOK);
    EXPECT_EQ(found, nullptr);
    vault->RemoveAll();
    ASSERT_EQ(vault->Locate(idAt(1), &found, &locator), kVResultOK);
    EXPECT_EQ(found, nullptr);
  }
  vault->Release();
}

TEST_F(LeakChecked, LookingUpAnAbsentIDGivesNull) {
  auto* vault = new CVPropertyVault(nullptr);
  CVLongProperty* p = Long(1);
  vault->Add(p);
  p->Release();

  // The out pointer starts non-null before each look-up, so a null afterwards proves that the call
  // wrote it. The vault's reference keeps p alive, although ours is already gone.
  IVProperty* out = p;
  EXPECT_EQ(vault->FindByID(2, &out), kVResultNotFound);
  EXPECT_EQ(out, nullptr);
  out = p;
  uint32_t locator = 0;
  // Locate treats an absent ID as success and reports it only through the null pointer, whereas
  // FindByID returns kVResultNotFound. Callers of Locate must therefore test the pointer, not the
  // result.
  EXPECT_EQ(vault->Locate(2, &out, &locator), kVResultOK);
  EXPECT_EQ(out, nullptr);
  out = p;
  EXPECT_EQ(vault->GetAt(1, &out), kVResultNotFound);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(vault->Add(nullptr), kVResultInvalidArgument);
  vault->Release();
}

TEST_F(LeakChecked, AVaultHoldsOneReferencePerEntryAndGivesThemBack) {
  IVServicesManager* services = ostrahost::CreateServicesManager(nullptr);
  auto* vault = new CVPropertyVault(services);
  CVLongProperty* p = Long(1);
  vault->Add(p);
  EXPECT_EQ(ReferenceCount(p), 2u);  // ours and the vault's
  vault->RemoveAll();
  // Starting from 9 means that a zero can only come from GetCount itself.
  uint32_t count = 9;
  vault->GetCount(&count);
  EXPECT_EQ(count, 0u);
  IVProperty* out = nullptr;
  EXPECT_EQ(vault->FindByID(1, &out), kVResultNotFound);
  EXPECT_EQ(ReferenceCount(p), 1u);  // only ours again

  // The same object can be added again after RemoveAll. Once our reference is released, the vault
  // holds the last one, which is why one live object is still counted.
  vault->Add(p);
  p->Release();
  EXPECT_EQ(ostrahost::LiveObjectsByClass()["CVLongProperty"], 1);
  vault->Release();  // takes the property with it
  services->Release();
}

TEST_F(LeakChecked, GetIDsListsABlockOfEntriesInOrderWithoutTakingReferences) {
  auto* vault = new CVPropertyVault(nullptr);
  const uint32_t ids[] = {300, 100, 200, 100};
  for (const uint32_t id : ids) {
    CVLongProperty* p = Long(id);
    vault->Add(p);
    p->Release();
  }
  uint32_t listed[3] = {7, 7, 7};
  // The arguments are a start index and a number of entries, so this lists positions 1 to 3. A
  // repeated ID appears once for each entry that has it.
  ASSERT_EQ(vault->GetIDs(1, 3, listed), kVResultOK);
  EXPECT_EQ(listed[0], 100u);
  EXPECT_EQ(listed[1], 200u);
  EXPECT_EQ(listed[2], 100u);
  IVProperty* first = nullptr;
  vault->GetAt(1, &first);
  // A reference kept by GetIDs would make this 3.
  EXPECT_EQ(ReferenceCount(first), 2u);  // the vault's and this look-up's
  first->Release();

  // A start equal to the entry count is a valid empty block, and no array is needed for it.
  EXPECT_EQ(vault->GetIDs(4, 0, nullptr), kVResultOK);
  uint32_t untouched[2] = {7, 7};
  // Two entries from index 3 would end at 5, past the four that exist. The request is refused as a
  // whole, and the array is not filled with the one ID that was available.
  EXPECT_EQ(vault->GetIDs(3, 2, untouched), kVResultNotFound);
  // A start beyond the end is refused even when no entries are asked for.
  EXPECT_EQ(vault->GetIDs(5, 0, untouched), kVResultNotFound);
  EXPECT_EQ(untouched[0], 7u);
  EXPECT_EQ(vault->GetIDs(0, 1, nullptr), kVResultInvalidArgument);
  vault->Release();
}

TEST_F(LeakChecked, TheModifiedListKeepsItsOwnReferencesInInsertionOrder) {
  auto* list = new CVModifiedPropIterator;
  CVLongProperty* a = Long(1);
  CVLongProperty* b = Long(2);
  list->AddEntry(5, a, b, kVModifiedEnabled);
  list->AddEntry(6, b, a, kVModifiedDisabled);
  // Each property is now kept alive only by the list, so the GetEntry calls below depend on the
  // references that AddEntry took.
  a->Release();
  b->Release();
  EXPECT_EQ(list->Rewind(), kVResultOK);
  EXPECT_EQ(list->GetEntryCount(), 2u);

  const uint32_t expected[][3] = {{1, 2, kVModifiedEnabled}, {2, 1, kVModifiedDisabled}};
  for (uint32_t i = 0; i < 2; ++i) {
    IVProperty* unchanged = nullptr;
    IVProperty* modified = nullptr;
    uint32_t kind = 0;
    ASSERT_EQ(list->GetEntry(i, &unchanged, &modified, &kind), kVResultOK);
    EXPECT_EQ(IDOf(unchanged), expected[i][0]);
    EXPECT_EQ(IDOf(modified), expected[i][1]);
    EXPECT_EQ(kind, expected[i][2]);
    unchanged->Release();
    modified->Release();
  }
  // The pointers start non-null so that the nulls below must come from the failed call. Index 2 is
  // one past the last entry.
  IVProperty* unchanged = a;
  IVProperty* modified = b;
  uint32_t kind = 0;
  EXPECT_EQ(list->GetEntry(2, &unchanged, &modified, &kind), kVResultNotFound);
  EXPECT_EQ(unchanged, nullptr);
  EXPECT_EQ(modified, nullptr);
  // The list is ended with delete, whereas the vaults above are ended with Release.
  delete list;
}

}  // namespace
