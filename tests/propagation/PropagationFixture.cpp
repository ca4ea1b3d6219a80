/*
 * Drives one codec session through edits and previews and reads the outcome back from its
 * properties. SetUp opens the session and keeps plain pointers to its codec and vault, through
 * which the helpers work, so they are valid only until TearDown. The edit helpers look a property
 * up in the vault, check its class and call its setter. A preview instead changes a clone, passes
 * original and clone to the registry with a sink, and then copies the sink's reports into a
 * Preview.
 */
#include "PropagationFixture.h"

#include "host/Foundation.h"
#include "mpeg2codec/PropertyIds.h"
#include "propagation/ChangeCallback.h"
#include "settings/ChoiceTables.h"

namespace propagationtest {

using namespace Quorvel;

namespace {

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result. A property of
// the wrong class therefore gives a recorded failure and an empty Ref, which callers must test
// before use.
template <typename T>
Ref<T> Typed(IVProperty* property, const VGUID& iid) {
  Ref<T> typed = ostrahost::Query<T>(property, iid);
  EXPECT_TRUE(typed) << "property is not of the expected class";
  return typed;
}

}  // namespace

// Zero can be a real selection as well as the result for a wrong class; the failure recorded by
// Typed tells the two apart. The other readers below that go through Typed work the same way.
uint32_t SelectionOf(IVProperty* property) {
  uint32_t value = 0;
  if (auto p = Typed<CVEnumProperty>(property, kIIDEnumProperty)) p->GetCurSelId(&value);
  return value;
}

// Keeps the full 64 bits of the id, the width in which frame rates are identified by their ticks
// per frame.
uint64_t Selection64Of(IVProperty* property) {
  uint64_t value = 0;
  if (auto p = Typed<CVEnumProperty>(property, kIIDEnumProperty)) p->GetCurSelId64(&value);
  return value;
}

uint32_t LongOf(IVProperty* property) {
  uint32_t value = 0;
  if (auto p = Typed<CVLongProperty>(property, kIIDLongProperty)) p->GetCurValue(&value);
  return value;
}

uint32_t EnumLongOf(IVProperty* property) {
  uint32_t value = 0;
  if (auto p = Typed<CVEnumLongProperty>(property, kIIDEnumLongProperty)) {
    p->GetCurSelLongValue(&value);
  }
  return value;
}

double FloatOf(IVProperty* property) {
  double value = 0.0;
  if (auto p = Typed<CVFloatProperty>(property, kIIDFloatProperty)) p->GetCurValue(&value);
  return value;
}

uint32_t FlagsOf(IVProperty* property) {
  uint32_t flags = 0;
  property->GetFlags(&flags);
  return flags;
}

// Finds the label by comparing 64-bit ids, so the first choice with the selected id counts. When
// no choice has it, the result is empty.
std::u16string SelectedLabelOf(IVProperty* property) {
  auto p = Typed<CVEnumProperty>(property, kIIDEnumProperty);
  if (!p) return {};
  uint64_t selected = 0;
  p->GetCurSelId64(&selected);
  for (const CVEnumProperty::Choice& choice : p->GetChoices()) {
    if (choice.id == selected) return choice.label;
  }
  return {};
}

uint64_t FrameRateTicks(int32_t frameRateCode) {
  for (const mpeg2codec::FrameRateChoice& choice : mpeg2codec::kFrameRateChoices) {
    if (choice.code == frameRateCode) return static_cast<uint64_t>(choice.rate.GetTicksPerFrame());
  }
  ADD_FAILURE() << "no frame rate code " << frameRateCode;
  return 0;
}

// ---- Preview ---------------------------------------------------------------------

Preview::Preview(ostrahost::CollectingSink* sink, VResult r) : result(r), mSink(sink) {
  // Entries keep the order of the reports and any repeats, which lets tests compare Ids() with an
  // exact sequence. The reports are read once, here, so the notification must be over before a
  // Preview is built.
  for (size_t i = 0; i < mSink->ReportCount(); ++i) {
    const ostrahost::CollectingSink::Report& report = mSink->ReportAt(i);
    uint32_t id = 0;
    report.modified->GetID(&id);
    mEntries.push_back({id, report.changeKind, report.modified});
  }
}

// Gives up the reference the creator of the sink handed over. The pointers in the entries must not
// be used after this.
Preview::~Preview() { mSink->Release(); }

std::vector<uint32_t> Preview::Ids() const {
  std::vector<uint32_t> ids;
  for (const Entry& entry : mEntries) ids.push_back(entry.id);
  return ids;
}

const Preview::Entry* Preview::Find(uint32_t id) const {
  for (const Entry& entry : mEntries) {
    if (entry.id == id) return &entry;
  }
  ADD_FAILURE() << "property " << id << " was not reported";
  return nullptr;
}

// ---- Fixture ---------------------------------------------------------------------

void PropagationTest::SetUp() {
  lumocore::config::SetClientName(u"mpeg2-tests");
  session.emplace(testsupport::LinkedPlugin());
  // On failure SetUp returns here, before codec and vault are set.
  ASSERT_TRUE(session->Ok()) << session->ErrorText();
  codec = session->Codec();
  vault = session->Vault();
}

// The session is closed before the base class's TearDown runs, so that its objects are gone by the
// time leaks are checked.
void PropagationTest::TearDown() {
  codec = nullptr;
  vault = nullptr;
  session.reset();
  LeakCheckedTest::TearDown();
}

// The Ref takes over the reference that FindByID hands out. An unknown id records a failure and
// gives an empty Ref.
Ref<IVProperty> PropagationTest::Find(uint32_t id) const {
  IVProperty* property = nullptr;
  vault->FindByID(id, &property);
  EXPECT_NE(property, nullptr) << "no property " << id;
  return Ref<IVProperty>(property);
}

// The ASSERT leaves only this helper; the calling test goes on with the failure recorded.
void PropagationTest::Choose(uint32_t id, uint32_t choice) {
  auto p = Typed<CVEnumProperty>(Find(id).get(), kIIDEnumProperty);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->SetCurSelById(choice), 0u) << "choice " << choice << " of property " << id;
}

void PropagationTest::ChooseFrameRate(int32_t frameRateCode) {
  auto p = Typed<CVEnumProperty>(Find(mpeg2codec::kPropFrameRate).get(), kIIDEnumProperty);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->SetCurSelById64(FrameRateTicks(frameRateCode)), 0u)
      << "frame rate code " << frameRateCode;
}

void PropagationTest::Enter(uint32_t id, uint32_t value) {
  auto p = Typed<CVLongProperty>(Find(id).get(), kIIDLongProperty);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->SetCurValue(value), 0u) << "value " << value << " of property " << id;
}

void PropagationTest::EnterFloat(uint32_t id, double value) {
  auto p = Typed<CVFloatProperty>(Find(id).get(), kIIDFloatProperty);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->SetCurValue(value), 0u) << "value " << value << " of property " << id;
}

void PropagationTest::EnterEnumLong(uint32_t id, uint32_t value) {
  auto p = Typed<CVEnumLongProperty>(Find(id).get(), kIIDEnumLongProperty);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->SetCurSelLongValue(value), 0u) << "value " << value << " of property " << id;
}

void PropagationTest::Toggle(uint32_t id, uint8_t value) {
  auto p = Typed<CVBoolProperty>(Find(id).get(), kIIDBoolProperty);
  ASSERT_TRUE(p);
  // The braces turn the uint8_t into an int, so that the message shows a number and not a
  // character.
  EXPECT_EQ(p->SetValue(value), 0u) << "value " << int{value} << " of property " << id;
}

// The vault's property stays as it is and serves as the old value; the edited clone is the new
// one. Being defined here, the template can be instantiated only by the preview helpers in this
// file.
template <typename Edit>
std::unique_ptr<Preview> PropagationTest::PreviewEdit(uint32_t id, Edit edit) {
  Ref<IVProperty> original = Find(id);
  Ref<IVProperty> clone = ostrahost::CloneOf(original.get());
  EXPECT_TRUE(clone) << "property " << id << " could not be cloned";
  edit(clone.get());
  ostrahost::CollectingSink* sink = ostrahost::CollectingSink::Create();
  const VResult result = session->Registry()->NotifyPropertyChanged(original.get(), clone.get(),
                                                                    sink, kVChangeScratch);
  return std::make_unique<Preview>(sink, result);
}

std::unique_ptr<Preview> PropagationTest::PreviewChoice(uint32_t id, uint32_t choice) {
  return PreviewEdit(id, [choice](IVProperty* clone) {
    auto p = Typed<CVEnumProperty>(clone, kIIDEnumProperty);
    if (p) {
      // Uses the direct setter, not the one Choose calls; the notification is made explicitly by
      // PreviewEdit, which has both the original and the clone.
      EXPECT_EQ(p->SetDirectCurSelById(choice), 0u);
    }
  });
}

std::unique_ptr<Preview> PropagationTest::PreviewFloat(uint32_t id, double value) {
  return PreviewEdit(id, [value](IVProperty* clone) {
    auto p = Typed<CVFloatProperty>(clone, kIIDFloatProperty);
    if (p) {
      EXPECT_EQ(p->SetDirectCurValue(value), 0u);
    }
  });
}

// Passes no sink and does not go through the vault, so tests can send properties the vault does
// not hold.
VResult PropagationTest::Notify(IVProperty* oldProperty, IVProperty* newProperty, int32_t kind) {
  return mpeg2codec::OnPropertyChanged(oldProperty, newProperty, nullptr, Context(), kind);
}

// Holds clones, so later edits of the vault's own properties do not alter the preset.
Ref<CVPropertyVault> PresetOf(CVPropertyVault* vault) {
  Ref<CVPropertyVault> preset(new CVPropertyVault(nullptr));
  uint32_t count = 0;
  vault->GetCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    Ref<IVProperty> p;
    vault->GetAt(i, p.Out());
    preset->Add(ostrahost::CloneOf(p.get()).get());
  }
  return preset;
}

}  // namespace propagationtest
