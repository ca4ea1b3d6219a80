// The host property classes: groups, choice lists, numbers and switches.
//
// Every property has an ID, a parent group ID, a localized name and description, a
// data type, a flag word and a reference count. It is born with one reference (the
// creator's). Every class answers QueryInterface for its own interface ID and for
// kIIDPropertyAdvanced, and nothing else.
//
// Values: setters validate. A selection that is not among the current choices, and
// a long or float value outside the current range (or a NaN), is refused with
// kVResultNotAChoice / kVResultOutOfRange and leaves the old value. Constructors,
// SetRange and rebuilding a choice list never validate or change the current value.
// Notifying setters notify only when they store (see host/Services.h).
//
// Scenario, a module rebuilding a choice list from its settings:
//   RemoveAllEnumStrings(); AddEnumString(text, id) for each choice, in display order;
//   SetDirectCurSelById(id). The selection value survives the removal; it is only a
//   value, so a list rebuilt without it leaves the old selection in place until the
//   next successful set.
//
// Threads: see host/IVProperty.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/IVProperty.h"
#include "host/Services.h"

namespace Quorvel {

// The common base of every property class. Also the advanced interface: the window
// string callback lets the host's editor hand free text to the property's owner.
class OSTRAHOST_API CVPropertyAdvanced : public IVProperty {
 public:
  using WindowStringCallback = VResult (*)(const char16_t* text, void* context);

  VResult QueryInterface(const VGUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  VResult GetID(uint32_t* out) override;
  VResult GetDataType(VDataType* out) override;
  VResult GetSerializedData(void* buffer, uint32_t* size) override;
  VResult GetFlags(uint32_t* out) override;
  VResult Clone(IVProperty** inout) override;

  // The context is borrowed. A clone does not inherit the callback.
  void SetWindowStringChangeCallback(WindowStringCallback callback, void* context);

  // Host side.
  const VUString& GetName() const { return *mName; }
  const VUString& GetDescription() const { return *mDescription; }
  uint32_t GetParentID() const { return mParentID; }
  uint32_t GetPropertyID() const { return mID; }
  uint32_t GetFlagWord() const { return mFlags; }
  // Runs the window-string callback with `text`; 0 when none is set.
  VResult NotifyWindowStringChanged(const char16_t* text);

 protected:
  CVPropertyAdvanced(const VUString& name, const VUString& description, uint32_t parentID,
                     uint32_t id, VDataType dataType, IVServicesManager* services);
  CVPropertyAdvanced(const CVPropertyAdvanced& other);
  CVPropertyAdvanced& operator=(const CVPropertyAdvanced&) = delete;
  virtual ~CVPropertyAdvanced();

  virtual const VGUID& ClassInterfaceID() const = 0;
  // Appends the serialized current value (nothing when there is none).
  virtual void SerializeValue(std::vector<uint8_t>& out) const = 0;
  virtual CVPropertyAdvanced* CloneObject() const = 0;

  void StoreFlags(uint32_t flags) { mFlags = flags; }
  // Takes a snapshot of the property as it is now, for a notification after a store.
  // Null when nobody would be notified.
  IVProperty* SnapshotForNotify();
  // Notifies the registry of the services manager (kind kVChangeApply) with the
  // snapshot as old property, then releases the snapshot. 0 without a snapshot.
  VResult NotifyStored(IVProperty* snapshot);

 private:
  std::atomic<uint32_t> mRefCount{1};
  // One property of a codec has a window-string callback, so the callbacks are kept
  // beside the properties, which only say whether they have one.
  bool mHasWindowStringCallback = false;
  // Every codec's properties carry the same few texts: each points at one shared,
  // immutable copy of its name and description, which a clone shares too.
  const VUString* mName;
  const VUString* mDescription;
  uint32_t mParentID;
  uint32_t mID;
  VDataType mDataType;
  uint32_t mFlags = 0;
  IVServicesManager* mServices;  // counted reference, or null
};

class OSTRAHOST_API CVGroupProperty : public CVPropertyAdvanced {
 public:
  CVGroupProperty(const VUString& name, const VUString& description, uint32_t parentID, uint32_t id,
                  uint32_t groupFlags, uint32_t reserved, IVServicesManager* services,
                  IVPropertyMediator* mediator);
  uint32_t GetGroupFlags() const { return mGroupFlags; }

 protected:
  const VGUID& ClassInterfaceID() const override;
  void SerializeValue(std::vector<uint8_t>& out) const override;
  CVPropertyAdvanced* CloneObject() const override;

 private:
  uint32_t mGroupFlags;
};

// A choice list. Choice IDs are 64-bit inside; with data type kVDataTypeInt32 the
// 32-bit operations see the low 32 bits and serialization writes 4 bytes, with
// kVDataTypeInt64 it writes 8.
class OSTRAHOST_API CVEnumProperty : public CVPropertyAdvanced, public IVPropertyFlags {
 public:
  CVEnumProperty(const VUString& name, const VUString& description, uint32_t parentID, uint32_t id,
                 IVServicesManager* services, IVPropertyMediator* mediator, VDataType dataType);

  virtual VResult GetCurSelId(uint32_t* out);  // kVResultNoSelection when none
  virtual VResult SetCurSelById(uint32_t id);  // notifying
  VResult SetFlags(uint32_t flags) override;

  VResult SetDirectCurSelById(uint32_t id);
  VResult AddEnumString(const VUString& text, uint32_t id);
  VResult AddEnumString64(const VUString& text, uint64_t id);
  VResult RemoveAllEnumStrings();
  VResult SetCurSelById64(uint64_t id);  // notifying
  VResult SetDirectCurSelById64(uint64_t id);
  VResult GetCurSelId64(uint64_t* out);
  // Replaces the label of the selected choice (the editor's text for it).
  VResult ChangeCurSelString(const VUString& text);

  // Host side. A label is one shared, immutable copy of its text, like names and
  // descriptions, and a whole list is too: every property that offers the same
  // choices in the same order refers to the same list, and changing its choices
  // moves a property to another. Both stay valid for the rest of the process, except
  // a list that carries an editor's text (ChangeCurSelString): that one is the
  // property's and its clones', and lives as long as the last of them holds it.
  struct Choice {
    uint64_t id;
    const VUString& label;
  };
  const std::vector<Choice>& GetChoices() const;
  bool HasSelection() const { return mHasSelection; }

 protected:
  CVEnumProperty(const CVEnumProperty& other);
  ~CVEnumProperty() override;
  const VGUID& ClassInterfaceID() const override;
  void SerializeValue(std::vector<uint8_t>& out) const override;
  CVPropertyAdvanced* CloneObject() const override;

 private:
  VResult Select(uint64_t id, bool notify);
  void SetChoices(const std::vector<Choice>* choices, bool edited);
  const std::vector<Choice>* mChoices = nullptr;  // shared, immutable; null while none
  uint64_t mSelection = 0;
  bool mHasSelection = false;
  bool mEditedChoices = false;  // mChoices carries an editor's text and is held, counted
};

// A choice among numbers (M and N frames): the choices are the values themselves.
class OSTRAHOST_API CVEnumLongProperty : public CVPropertyAdvanced {
 public:
  CVEnumLongProperty(const VUString& name, const VUString& description, uint32_t parentID,
                     uint32_t id, IVServicesManager* services, IVPropertyMediator* mediator);

  virtual VResult GetCurSelLongValue(uint32_t* out);   // kVResultNoSelection when none
  virtual VResult SetCurSelLongValue(uint32_t value);  // notifying

  VResult AddEnumLongValue(uint32_t value);
  VResult RemoveAllEnumValuess();
  VResult SetDirectCurSelLongValue(uint32_t value);

  // Host side.
  const std::vector<uint32_t>& GetValues() const { return mValues; }
  bool HasSelection() const { return mHasSelection; }

 protected:
  CVEnumLongProperty(const CVEnumLongProperty& other) = default;
  const VGUID& ClassInterfaceID() const override;
  void SerializeValue(std::vector<uint8_t>& out) const override;
  CVPropertyAdvanced* CloneObject() const override;

 private:
  VResult Select(uint32_t value, bool notify);
  std::vector<uint32_t> mValues;
  uint32_t mSelection = 0;
  bool mHasSelection = false;
};

// An unsigned 32-bit number in a range (inclusive, compared unsigned).
class OSTRAHOST_API CVLongProperty : public CVPropertyAdvanced, public IVPropertyFlags {
 public:
  CVLongProperty(const VUString& name, const VUString& description, uint32_t parentID, uint32_t id,
                 VDataType dataType, uint32_t value, uint32_t defaultValue, uint32_t minimum,
                 uint32_t maximum, IVServicesManager* services, IVPropertyMediator* mediator);

  virtual VResult GetRangeMin(uint32_t* out);
  virtual VResult GetRangeMax(uint32_t* out);
  virtual VResult GetCurValue(uint32_t* out);
  virtual VResult SetCurValue(uint32_t value);  // notifying
  virtual VResult SetDirectCurValue(uint32_t value);
  VResult SetFlags(uint32_t flags) override;

  VResult SetRange(uint32_t minimum, uint32_t maximum);

  // Host side.
  uint32_t GetDefaultValue() const { return mDefault; }

 protected:
  CVLongProperty(const CVLongProperty& other) = default;
  const VGUID& ClassInterfaceID() const override;
  void SerializeValue(std::vector<uint8_t>& out) const override;
  CVPropertyAdvanced* CloneObject() const override;

 private:
  VResult Store(uint32_t value, bool notify);
  uint32_t mValue;
  uint32_t mDefault;
  uint32_t mMin;
  uint32_t mMax;
};

// A double in a range (inclusive). The attached setting is a presentation hint of
// the host's editor (how the value is shown); the float option likewise.
class OSTRAHOST_API CVFloatProperty : public CVPropertyAdvanced, public IVPropertyFlags {
 public:
  CVFloatProperty(const VUString& name, const VUString& description, uint32_t parentID, uint32_t id,
                  VDataType dataType, double value, double defaultValue, double minimum,
                  double maximum, IVServicesManager* services, IVPropertyMediator* mediator);

  virtual VResult GetCurValue(double* out);
  virtual VResult SetCurValue(double value);  // notifying
  virtual VResult SetFloatOption(int32_t option);
  VResult SetFlags(uint32_t flags) override;

  VResult SetDirectCurValue(double value);
  VResult SetRange(double minimum, double maximum);
  void SetAttachedSetting(uint32_t value) {
    if (mAttached != nullptr) mAttached->setting = value;
  }

  // Host side.
  struct Attached {
    uint32_t setting = 0;
  };
  double GetRangeMinimum() const { return mMin; }
  double GetRangeMaximum() const { return mMax; }
  double GetDefaultValue() const { return mDefault; }
  int32_t GetFloatOption() const { return mFloatOption; }
  uint32_t GetAttachedSetting() const { return mAttached != nullptr ? mAttached->setting : 0; }

 protected:
  CVFloatProperty(const CVFloatProperty& other);
  ~CVFloatProperty() override;
  const VGUID& ClassInterfaceID() const override;
  void SerializeValue(std::vector<uint8_t>& out) const override;
  CVPropertyAdvanced* CloneObject() const override;

 private:
  VResult Store(double value, bool notify);
  double mValue;
  double mDefault;
  double mMin;
  double mMax;
  int32_t mFloatOption = 0;
  Attached* mAttached;  // owned; every float property has one
};

// A switch, one byte: 0 off, anything else on (stored as given).
class OSTRAHOST_API CVBoolProperty : public CVPropertyAdvanced {
 public:
  CVBoolProperty(const VUString& name, const VUString& description, uint32_t parentID, uint32_t id,
                 uint8_t value, uint8_t reserved, IVServicesManager* services,
                 IVPropertyMediator* mediator);

  virtual VResult GetValue(uint8_t* out);
  virtual VResult SetValue(uint8_t value);  // notifying
  virtual VResult SetDirectValue(uint8_t value);

 protected:
  CVBoolProperty(const CVBoolProperty& other) = default;
  const VGUID& ClassInterfaceID() const override;
  void SerializeValue(std::vector<uint8_t>& out) const override;
  CVPropertyAdvanced* CloneObject() const override;

 private:
  uint8_t mValue;
};

}  // namespace Quorvel
