#include "host/Properties.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "LiveObjects.h"
#include "RecentEntries.h"
#include "Registry.h"
#include "SharedLists.h"
#include "SharedTexts.h"
#include "ostrahost/Host.h"

namespace Quorvel {
namespace {

using ostrahost::detail::ObjectKind;
using ostrahost::detail::SharedText;

// Live objects are counted by the kind of their concrete class. The base class
// cannot ask for it in its own constructor or destructor, so derived constructors
// and CloneObject count creation, and Release counts destruction, through the
// class's interface ID.
struct PropertyClassRow {
  const VGUID* iid;
  ObjectKind kind;
};
constexpr PropertyClassRow kPropertyClasses[] = {
    {&kIIDGroupProperty, ObjectKind::GroupProperty},
    {&kIIDEnumProperty, ObjectKind::EnumProperty},
    {&kIIDEnumLongProperty, ObjectKind::EnumLongProperty},
    {&kIIDLongProperty, ObjectKind::LongProperty},
    {&kIIDFloatProperty, ObjectKind::FloatProperty},
    {&kIIDBoolProperty, ObjectKind::BoolProperty},
};

ObjectKind PropertyKind(const VGUID& iid) {
  // The platform's classes return these very objects, so the address settles it.
  for (const PropertyClassRow& row : kPropertyClasses) {
    if (row.iid == &iid) return row.kind;
  }
  for (const PropertyClassRow& row : kPropertyClasses) {
    if (*row.iid == iid) return row.kind;
  }
  return ObjectKind::OtherProperty;
}

template <typename T>
void AppendBytes(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// The window-string callbacks of the properties that have one, with their contexts.
struct WindowStringCallbacks {
  struct Entry {
    CVPropertyAdvanced::WindowStringCallback callback;
    void* context;
  };
  std::mutex mutex;
  std::unordered_map<const CVPropertyAdvanced*, Entry> entries;
};

WindowStringCallbacks& TheWindowStringCallbacks() {
  static auto* const callbacks = new WindowStringCallbacks;  // outlives every property
  return *callbacks;
}

// The shared list of `list`'s choices followed by one more. A label is told apart by
// its shared copy.
const std::vector<CVEnumProperty::Choice>* WithChoice(
    const std::vector<CVEnumProperty::Choice>* list, uint64_t id, const VUString& label) {
  return ostrahost::detail::ExtendedList(list, CVEnumProperty::Choice{id, label}, {id, &label});
}

// A list with an editor's text for one of its choices. Editors hand whatever text
// they like, so, unlike the shared lists, it owns the texts it carries and is dropped
// when the last property or clone holding it lets go: a host typing a thousand texts
// keeps none of them.
struct EditedList {
  std::vector<CVEnumProperty::Choice> choices;
  std::vector<std::unique_ptr<const VUString>> texts;
  uint32_t holders = 1;  // under the table's lock

  bool Owns(const VUString* text) const {
    return std::any_of(texts.begin(), texts.end(),
                       [text](const auto& t) { return t.get() == text; });
  }
};

struct EditedLists {
  std::mutex mutex;
  std::unordered_map<const void*, EditedList*> byChoices;
};

EditedLists& TheEditedLists() {
  static auto* const lists = new EditedLists;  // outlives every property
  return *lists;
}

const EditedList* EditedOf(const std::vector<CVEnumProperty::Choice>* choices) {
  EditedLists& lists = TheEditedLists();
  const std::lock_guard lock(lists.mutex);
  return lists.byChoices.at(choices);
}

void HoldEdited(const std::vector<CVEnumProperty::Choice>* choices) {
  EditedLists& lists = TheEditedLists();
  const std::lock_guard lock(lists.mutex);
  ++lists.byChoices.at(choices)->holders;
}

void DropEdited(const std::vector<CVEnumProperty::Choice>* choices) {
  EditedList* dropped = nullptr;
  {
    EditedLists& lists = TheEditedLists();
    const std::lock_guard lock(lists.mutex);
    const auto found = lists.byChoices.find(choices);
    if (--found->second->holders != 0) return;
    dropped = found->second;
    lists.byChoices.erase(found);
  }
  delete dropped;
}

// A choice of an edited list as it is being made: its label, and whether the list
// must keep a copy of it (an editor's text) or may refer to it (a shared text).
struct PendingChoice {
  uint64_t id;
  const VUString* label;
  bool owned;
};

const std::vector<CVEnumProperty::Choice>* MakeEdited(const std::vector<PendingChoice>& pending) {
  auto* made = new EditedList;
  made->choices.reserve(pending.size());
  for (const PendingChoice& c : pending) {
    if (c.owned) {
      made->texts.push_back(std::make_unique<const VUString>(*c.label));
      made->choices.push_back(CVEnumProperty::Choice{c.id, *made->texts.back()});
    } else {
      made->choices.push_back(CVEnumProperty::Choice{c.id, *c.label});
    }
  }
  EditedLists& lists = TheEditedLists();
  const std::lock_guard lock(lists.mutex);
  lists.byChoices.emplace(&made->choices, made);
  return &made->choices;
}

CVPropertyAdvanced* CountedCopy(CVPropertyAdvanced* copy, ObjectKind kind) {
  ostrahost::detail::CountCreated(kind);
  return copy;
}

}  // namespace

// ---- CVPropertyAdvanced ----------------------------------------------------------

CVPropertyAdvanced::CVPropertyAdvanced(const VUString& name, const VUString& description,
                                       uint32_t parentID, uint32_t id, VDataType dataType,
                                       IVServicesManager* services)
    : mName(SharedText(name)),
      mDescription(SharedText(description)),
      mParentID(parentID),
      mID(id),
      mDataType(dataType),
      mServices(services) {
  if (mServices != nullptr) mServices->AddRef();
}

CVPropertyAdvanced::CVPropertyAdvanced(const CVPropertyAdvanced& other)
    : IVProperty(),
      mName(other.mName),
      mDescription(other.mDescription),
      mParentID(other.mParentID),
      mID(other.mID),
      mDataType(other.mDataType),
      mFlags(other.mFlags),
      mServices(other.mServices) {
  if (mServices != nullptr) mServices->AddRef();
}

CVPropertyAdvanced::~CVPropertyAdvanced() {
  if (mHasWindowStringCallback) SetWindowStringChangeCallback(nullptr, nullptr);
  if (mServices != nullptr) mServices->Release();
}

VResult CVPropertyAdvanced::QueryInterface(const VGUID& iid, void** out) {
  if (out == nullptr) return kVResultInvalidArgument;
  // The property base is the first base of every class, so the object seen as its
  // own class and as CVPropertyAdvanced has the same address.
  if (iid == ClassInterfaceID() || iid == kIIDPropertyAdvanced) {
    AddRef();
    *out = this;
    return kVResultOK;
  }
  *out = nullptr;
  return kVResultNoInterface;
}

uint32_t CVPropertyAdvanced::AddRef() { return ++mRefCount; }

uint32_t CVPropertyAdvanced::Release() {
  const uint32_t remaining = --mRefCount;
  // Every refresh releases twice and destroys nothing: kept apart, the destruction
  // leaves that path without a frame of its own.
  if (remaining == 0) [[unlikely]] {
    const auto destroy = [](auto* self) __attribute__((noinline)) {
      ostrahost::detail::CountDestroyed(PropertyKind(self->ClassInterfaceID()));
      delete self;
      return 0u;
    };
    return destroy(this);
  }
  return remaining;
}

VResult CVPropertyAdvanced::GetID(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mID;
  return kVResultOK;
}

VResult CVPropertyAdvanced::GetDataType(VDataType* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mDataType;
  return kVResultOK;
}

VResult CVPropertyAdvanced::GetSerializedData(void* buffer, uint32_t* size) {
  if (size == nullptr) return kVResultInvalidArgument;
  // Every change callback compares old and new values this way, twice each; one
  // buffer per thread spares it an allocation per call. SerializeValue calls out to
  // nothing, so no second use can start while this one runs. The platform library is
  // linked by its hosts, never opened later, so its thread storage can be found at a
  // fixed offset instead of through a look-up on every call.
  OSTRAHOST_FIXED_TLS thread_local std::vector<uint8_t> bytes;
  bytes.clear();
  SerializeValue(bytes);
  const auto needed = static_cast<uint32_t>(bytes.size());
  if (buffer == nullptr) {
    *size = needed;
    return kVResultOK;
  }
  if (*size < needed) {
    *size = needed;
    return kVResultTruncated;
  }
  if (needed != 0) std::memcpy(buffer, bytes.data(), needed);
  *size = needed;
  return kVResultOK;
}

VResult CVPropertyAdvanced::GetFlags(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mFlags;
  return kVResultOK;
}

VResult CVPropertyAdvanced::Clone(IVProperty** inout) {
  if (inout == nullptr || *inout != static_cast<IVProperty*>(this)) return kVResultInvalidArgument;
  *inout = CloneObject();
  return kVResultOK;
}

void CVPropertyAdvanced::SetWindowStringChangeCallback(WindowStringCallback callback,
                                                       void* context) {
  WindowStringCallbacks& callbacks = TheWindowStringCallbacks();
  const std::lock_guard lock(callbacks.mutex);
  if (callback != nullptr) {
    callbacks.entries[this] = WindowStringCallbacks::Entry{callback, context};
  } else if (mHasWindowStringCallback) {
    callbacks.entries.erase(this);
  }
  mHasWindowStringCallback = callback != nullptr;
}

VResult CVPropertyAdvanced::NotifyWindowStringChanged(const char16_t* text) {
  if (!mHasWindowStringCallback) return kVResultOK;
  WindowStringCallbacks::Entry entry{};
  {
    WindowStringCallbacks& callbacks = TheWindowStringCallbacks();
    const std::lock_guard lock(callbacks.mutex);
    entry = callbacks.entries.at(this);
  }
  // Run unlocked: the callback may well set the callback of another property.
  return entry.callback(text != nullptr ? text : u"", entry.context);
}

IVProperty* CVPropertyAdvanced::SnapshotForNotify() {
  if (mServices == nullptr) return nullptr;
  IVPropertyChangeRegistry* registry = mServices->GetPropertyChangeRegistry();
  // Setup and preset import store through the notifying setters while nobody
  // listens yet: asking first spares them a copy of each property and a look-up.
  if (registry == nullptr || !ostrahost::detail::MayHaveListeners(registry, mID)) return nullptr;
  return CloneObject();
}

// The setters test for a snapshot before they call: most stores are a refresh's
// direct ones, which take none.
VResult CVPropertyAdvanced::NotifyStored(IVProperty* snapshot) {
  if (snapshot == nullptr) return kVResultOK;
  // The manager keeps its registry for its whole life, so it is still there.
  IVPropertyChangeRegistry* registry = mServices->GetPropertyChangeRegistry();
  const VResult result =
      registry != nullptr ? registry->NotifyPropertyChanged(snapshot, this, nullptr, kVChangeApply)
                          : kVResultOK;
  snapshot->Release();
  return result;
}

// ---- CVGroupProperty ---------------------------------------------------------------

CVGroupProperty::CVGroupProperty(const VUString& name, const VUString& description,
                                 uint32_t parentID, uint32_t id, uint32_t groupFlags,
                                 uint32_t /*reserved*/, IVServicesManager* services,
                                 IVPropertyMediator* /*mediator*/)
    : CVPropertyAdvanced(name, description, parentID, id, kVDataTypeNone, services),
      mGroupFlags(groupFlags) {
  ostrahost::detail::CountCreated(ObjectKind::GroupProperty);
}

const VGUID& CVGroupProperty::ClassInterfaceID() const { return kIIDGroupProperty; }

void CVGroupProperty::SerializeValue(std::vector<uint8_t>& /*out*/) const {}

CVPropertyAdvanced* CVGroupProperty::CloneObject() const {
  return CountedCopy(new CVGroupProperty(*this), ObjectKind::GroupProperty);
}

// ---- CVEnumProperty ----------------------------------------------------------------

CVEnumProperty::CVEnumProperty(const VUString& name, const VUString& description, uint32_t parentID,
                               uint32_t id, IVServicesManager* services,
                               IVPropertyMediator* /*mediator*/, VDataType dataType)
    : CVPropertyAdvanced(name, description, parentID, id, dataType, services) {
  ostrahost::detail::CountCreated(ObjectKind::EnumProperty);
}

CVEnumProperty::CVEnumProperty(const CVEnumProperty& other)
    : CVPropertyAdvanced(other),
      IVPropertyFlags(other),
      mChoices(other.mChoices),
      mSelection(other.mSelection),
      mHasSelection(other.mHasSelection),
      mEditedChoices(other.mEditedChoices) {
  if (mEditedChoices) HoldEdited(mChoices);
}

CVEnumProperty::~CVEnumProperty() {
  if (mEditedChoices) DropEdited(mChoices);
}

void CVEnumProperty::SetChoices(const std::vector<Choice>* choices, bool edited) {
  if (mEditedChoices) [[unlikely]]
    DropEdited(mChoices);
  mChoices = choices;
  mEditedChoices = edited;
}

VResult CVEnumProperty::GetCurSelId(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  if (!mHasSelection) return kVResultNoSelection;
  *out = static_cast<uint32_t>(mSelection);
  return kVResultOK;
}

VResult CVEnumProperty::GetCurSelId64(uint64_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  if (!mHasSelection) return kVResultNoSelection;
  *out = mSelection;
  return kVResultOK;
}

VResult CVEnumProperty::SetCurSelById(uint32_t id) { return Select(id, true); }
VResult CVEnumProperty::SetDirectCurSelById(uint32_t id) { return Select(id, false); }
VResult CVEnumProperty::SetCurSelById64(uint64_t id) { return Select(id, true); }
VResult CVEnumProperty::SetDirectCurSelById64(uint64_t id) { return Select(id, false); }

VResult CVEnumProperty::SetFlags(uint32_t flags) {
  StoreFlags(flags);
  return kVResultOK;
}

VResult CVEnumProperty::AddEnumString(const VUString& text, uint32_t id) {
  return AddEnumString64(text, id);
}

const std::vector<CVEnumProperty::Choice>& CVEnumProperty::GetChoices() const {
  return ostrahost::detail::ItemsOf(mChoices);
}

// The choices of the current list, each marked with whether the edited list it
// comes from owns its label.
std::vector<PendingChoice> PendingFrom(const std::vector<CVEnumProperty::Choice>& current,
                                       const EditedList* edited) {
  std::vector<PendingChoice> pending;
  pending.reserve(current.size() + 1);
  for (const auto& c : current) {
    pending.push_back({c.id, &c.label, edited != nullptr && edited->Owns(&c.label)});
  }
  return pending;
}

// An edited list with one more choice. Apart from the usual path, which stays small.
[[gnu::noinline]] const std::vector<CVEnumProperty::Choice>* EditedWithChoice(
    const std::vector<CVEnumProperty::Choice>* edited, uint64_t id, const VUString& text) {
  std::vector<PendingChoice> pending = PendingFrom(*edited, EditedOf(edited));
  pending.push_back({id, SharedText(text), false});
  return MakeEdited(pending);
}

VResult CVEnumProperty::AddEnumString64(const VUString& text, uint64_t id) {
  if (mEditedChoices) {
    SetChoices(EditedWithChoice(mChoices, id, text), true);
  } else {
    mChoices = WithChoice(mChoices, id, *SharedText(text));
  }
  return kVResultOK;
}

VResult CVEnumProperty::RemoveAllEnumStrings() {
  SetChoices(nullptr, false);
  return kVResultOK;
}

VResult CVEnumProperty::ChangeCurSelString(const VUString& text) {
  if (!mHasSelection) return kVResultNoSelection;
  const std::vector<Choice>& current = GetChoices();
  const auto selected = std::find_if(current.begin(), current.end(),
                                     [this](const Choice& c) { return c.id == mSelection; });
  if (selected == current.end()) return kVResultNotFound;
  std::vector<PendingChoice> pending =
      PendingFrom(current, mEditedChoices ? EditedOf(mChoices) : nullptr);
  pending[static_cast<size_t>(selected - current.begin())] = {mSelection, &text, true};
  SetChoices(MakeEdited(pending), true);
  return kVResultOK;
}

VResult CVEnumProperty::Select(uint64_t id, bool notify) {
  const std::vector<Choice>& choices = GetChoices();
  if (std::none_of(choices.begin(), choices.end(), [id](const Choice& c) { return c.id == id; })) {
    return kVResultNotAChoice;
  }
  IVProperty* snapshot = notify ? SnapshotForNotify() : nullptr;
  mSelection = id;
  mHasSelection = true;
  if (snapshot != nullptr) NotifyStored(snapshot);
  return kVResultOK;
}

const VGUID& CVEnumProperty::ClassInterfaceID() const { return kIIDEnumProperty; }

void CVEnumProperty::SerializeValue(std::vector<uint8_t>& out) const {
  if (!mHasSelection) return;
  // The data type lives in the base, which offers it only through the interface.
  VDataType type = kVDataTypeNone;
  const_cast<CVEnumProperty*>(this)->GetDataType(&type);
  if (type == kVDataTypeInt64) {
    AppendBytes(out, mSelection);
  } else {
    AppendBytes(out, static_cast<uint32_t>(mSelection));
  }
}

CVPropertyAdvanced* CVEnumProperty::CloneObject() const {
  return CountedCopy(new CVEnumProperty(*this), ObjectKind::EnumProperty);
}

// ---- CVEnumLongProperty ------------------------------------------------------------

CVEnumLongProperty::CVEnumLongProperty(const VUString& name, const VUString& description,
                                       uint32_t parentID, uint32_t id, IVServicesManager* services,
                                       IVPropertyMediator* /*mediator*/)
    : CVPropertyAdvanced(name, description, parentID, id, kVDataTypeInt32, services) {
  ostrahost::detail::CountCreated(ObjectKind::EnumLongProperty);
}

VResult CVEnumLongProperty::GetCurSelLongValue(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  if (!mHasSelection) return kVResultNoSelection;
  *out = mSelection;
  return kVResultOK;
}

VResult CVEnumLongProperty::SetCurSelLongValue(uint32_t value) { return Select(value, true); }
VResult CVEnumLongProperty::SetDirectCurSelLongValue(uint32_t value) {
  return Select(value, false);
}

VResult CVEnumLongProperty::AddEnumLongValue(uint32_t value) {
  mValues.push_back(value);
  return kVResultOK;
}

VResult CVEnumLongProperty::RemoveAllEnumValuess() {
  mValues.clear();
  return kVResultOK;
}

VResult CVEnumLongProperty::Select(uint32_t value, bool notify) {
  if (std::find(mValues.begin(), mValues.end(), value) == mValues.end()) return kVResultNotAChoice;
  IVProperty* snapshot = notify ? SnapshotForNotify() : nullptr;
  mSelection = value;
  mHasSelection = true;
  if (snapshot != nullptr) NotifyStored(snapshot);
  return kVResultOK;
}

const VGUID& CVEnumLongProperty::ClassInterfaceID() const { return kIIDEnumLongProperty; }

void CVEnumLongProperty::SerializeValue(std::vector<uint8_t>& out) const {
  if (mHasSelection) AppendBytes(out, mSelection);
}

CVPropertyAdvanced* CVEnumLongProperty::CloneObject() const {
  return CountedCopy(new CVEnumLongProperty(*this), ObjectKind::EnumLongProperty);
}

// ---- CVLongProperty ----------------------------------------------------------------

CVLongProperty::CVLongProperty(const VUString& name, const VUString& description, uint32_t parentID,
                               uint32_t id, VDataType dataType, uint32_t value,
                               uint32_t defaultValue, uint32_t minimum, uint32_t maximum,
                               IVServicesManager* services, IVPropertyMediator* /*mediator*/)
    : CVPropertyAdvanced(name, description, parentID, id, dataType, services),
      mValue(value),
      mDefault(defaultValue),
      mMin(minimum),
      mMax(maximum) {
  ostrahost::detail::CountCreated(ObjectKind::LongProperty);
}

VResult CVLongProperty::GetRangeMin(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mMin;
  return kVResultOK;
}

VResult CVLongProperty::GetRangeMax(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mMax;
  return kVResultOK;
}

VResult CVLongProperty::GetCurValue(uint32_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mValue;
  return kVResultOK;
}

VResult CVLongProperty::SetCurValue(uint32_t value) { return Store(value, true); }
VResult CVLongProperty::SetDirectCurValue(uint32_t value) { return Store(value, false); }

VResult CVLongProperty::SetFlags(uint32_t flags) {
  StoreFlags(flags);
  return kVResultOK;
}

VResult CVLongProperty::SetRange(uint32_t minimum, uint32_t maximum) {
  mMin = minimum;
  mMax = maximum;
  return kVResultOK;
}

VResult CVLongProperty::Store(uint32_t value, bool notify) {
  if (value < mMin || value > mMax) return kVResultOutOfRange;
  IVProperty* snapshot = notify ? SnapshotForNotify() : nullptr;
  mValue = value;
  if (snapshot != nullptr) NotifyStored(snapshot);
  return kVResultOK;
}

const VGUID& CVLongProperty::ClassInterfaceID() const { return kIIDLongProperty; }

void CVLongProperty::SerializeValue(std::vector<uint8_t>& out) const { AppendBytes(out, mValue); }

CVPropertyAdvanced* CVLongProperty::CloneObject() const {
  return CountedCopy(new CVLongProperty(*this), ObjectKind::LongProperty);
}

// ---- CVFloatProperty ---------------------------------------------------------------

CVFloatProperty::CVFloatProperty(const VUString& name, const VUString& description,
                                 uint32_t parentID, uint32_t id, VDataType dataType, double value,
                                 double defaultValue, double minimum, double maximum,
                                 IVServicesManager* services, IVPropertyMediator* /*mediator*/)
    : CVPropertyAdvanced(name, description, parentID, id, dataType, services),
      mValue(value),
      mDefault(defaultValue),
      mMin(minimum),
      mMax(maximum),
      mAttached(new Attached) {
  ostrahost::detail::CountCreated(ObjectKind::FloatProperty);
}

CVFloatProperty::CVFloatProperty(const CVFloatProperty& other)
    : CVPropertyAdvanced(other),
      IVPropertyFlags(),
      mValue(other.mValue),
      mDefault(other.mDefault),
      mMin(other.mMin),
      mMax(other.mMax),
      mFloatOption(other.mFloatOption),
      mAttached(new Attached(*other.mAttached)) {}

CVFloatProperty::~CVFloatProperty() { delete mAttached; }

VResult CVFloatProperty::GetCurValue(double* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mValue;
  return kVResultOK;
}

VResult CVFloatProperty::SetCurValue(double value) { return Store(value, true); }
VResult CVFloatProperty::SetDirectCurValue(double value) { return Store(value, false); }

VResult CVFloatProperty::SetFloatOption(int32_t option) {
  mFloatOption = option;
  return kVResultOK;
}

VResult CVFloatProperty::SetFlags(uint32_t flags) {
  StoreFlags(flags);
  return kVResultOK;
}

VResult CVFloatProperty::SetRange(double minimum, double maximum) {
  mMin = minimum;
  mMax = maximum;
  return kVResultOK;
}

VResult CVFloatProperty::Store(double value, bool notify) {
  // Written so that a NaN value fails both comparisons and is refused.
  if (!(value >= mMin && value <= mMax)) return kVResultOutOfRange;
  IVProperty* snapshot = notify ? SnapshotForNotify() : nullptr;
  mValue = value;
  if (snapshot != nullptr) NotifyStored(snapshot);
  return kVResultOK;
}

const VGUID& CVFloatProperty::ClassInterfaceID() const { return kIIDFloatProperty; }

void CVFloatProperty::SerializeValue(std::vector<uint8_t>& out) const { AppendBytes(out, mValue); }

CVPropertyAdvanced* CVFloatProperty::CloneObject() const {
  return CountedCopy(new CVFloatProperty(*this), ObjectKind::FloatProperty);
}

// ---- CVBoolProperty ----------------------------------------------------------------

CVBoolProperty::CVBoolProperty(const VUString& name, const VUString& description, uint32_t parentID,
                               uint32_t id, uint8_t value, uint8_t /*reserved*/,
                               IVServicesManager* services, IVPropertyMediator* /*mediator*/)
    : CVPropertyAdvanced(name, description, parentID, id, kVDataTypeBool, services), mValue(value) {
  ostrahost::detail::CountCreated(ObjectKind::BoolProperty);
}

VResult CVBoolProperty::GetValue(uint8_t* out) {
  if (out == nullptr) return kVResultInvalidArgument;
  *out = mValue;
  return kVResultOK;
}

VResult CVBoolProperty::SetValue(uint8_t value) {
  IVProperty* snapshot = SnapshotForNotify();
  mValue = value;
  if (snapshot != nullptr) NotifyStored(snapshot);
  return kVResultOK;
}

VResult CVBoolProperty::SetDirectValue(uint8_t value) {
  mValue = value;
  return kVResultOK;
}

const VGUID& CVBoolProperty::ClassInterfaceID() const { return kIIDBoolProperty; }

void CVBoolProperty::SerializeValue(std::vector<uint8_t>& out) const { out.push_back(mValue); }

CVPropertyAdvanced* CVBoolProperty::CloneObject() const {
  return CountedCopy(new CVBoolProperty(*this), ObjectKind::BoolProperty);
}

}  // namespace Quorvel
