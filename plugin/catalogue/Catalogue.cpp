// The builder that turns each created row of the property declaration, in order,
// into a host property.
#include "catalogue/Catalogue.h"

#include "host/Properties.h"
#include "mpeg2codec/PropertyIds.h"
#include "propagation/ChangeCallback.h"
#include "settings/PropertyTable.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

namespace {

using namespace Quorvel;

// Holds a property's creation reference and gives it back when the scope ends,
// including on an exception between construction and the vault's Add.
class CreationReference {
 public:
  // Takes over the reference that `new` gave, without adding one. Null is allowed and releases
  // nothing.
  explicit CreationReference(IVProperty* property) : mProperty(property) {}
  ~CreationReference() {
    if (mProperty != nullptr) mProperty->Release();
  }
  // A copy would release the same single reference a second time.
  CreationReference(const CreationReference&) = delete;
  CreationReference& operator=(const CreationReference&) = delete;

  IVProperty* get() const { return mProperty; }

 private:
  IVProperty* mProperty;
};

// The table keeps its numbers as doubles; a fraction is cut off, so 2.9 becomes 2.
uint32_t ToLong(double value) { return static_cast<uint32_t>(value); }

// Carries one row at a time through its texts, construction, configuration, the vault and the
// change registry. It keeps nothing between rows but the target, so what differs from host to host
// is read from there.
class Builder {
 public:
  explicit Builder(const CatalogueTarget& target) : mTarget(target) {}

  void Create(const PropertyDecl& row) {
    const VUString description = Text(row.descriptionKey);
    const VUString name = Text(row.nameKey);
    {
      CreationReference property(Construct(row, name, description));
      if (property.get() == nullptr) return;
      // Done before Add, so that the vault is handed a property whose choices, selection and flags
      // are already set.
      Configure(row, *property.get());
      mTarget.vault->Add(property.get());
    }  // from here the vault alone keeps the property alive
    // Groups get no change callback; every other kind is registered under its row's id, once it is
    // in the vault.
    if (row.cls != PropertyClass::kGroup) Register(row.id);
  }

 private:
  VUString Text(const char* key) const { return mTarget.stringService->GetString(key); }

  // An embedded host takes the row's own embedded selection if there is one, even if it is 0, and
  // otherwise the common one. A row can thus name another choice where its usual one is standalone
  // only.
  uint64_t Selection(const PropertyDecl& row) const {
    return mTarget.standaloneHost ? row.select : row.selectEmbedded.value_or(row.select);
  }

  bool Offered(const CatalogueChoice& choice) const {
    return mTarget.standaloneHost || !choice.standaloneOnly;
  }

  // Null for a kind the builder does not know; that row is left out.
  IVProperty* Construct(const PropertyDecl& row, const VUString& name,
                        const VUString& description) const {
    IVServicesManager* services = mTarget.servicesManager;
    switch (row.cls) {
      case PropertyClass::kGroup:
        return new CVGroupProperty(name, description, row.parent, row.id, row.groupFlags, 0,
                                   services, nullptr);
      case PropertyClass::kFloat:
        return new CVFloatProperty(name, description, row.parent, row.id, row.dataType, row.initial,
                                   row.initial, row.minimum, row.maximum, services, nullptr);
      case PropertyClass::kLong:
        return new CVLongProperty(name, description, row.parent, row.id, row.dataType,
                                  ToLong(row.initial), ToLong(row.initial), ToLong(row.minimum),
                                  ToLong(row.maximum), services, nullptr);
      case PropertyClass::kEnum:
        return new CVEnumProperty(name, description, row.parent, row.id, services, nullptr,
                                  row.dataType);
      case PropertyClass::kEnumLong:
        return new CVEnumLongProperty(name, description, row.parent, row.id, services, nullptr);
      // The state comes from `initial` alone: Selection is not asked, so both kinds of host start
      // with the same one.
      case PropertyClass::kBool:
        return new CVBoolProperty(name, description, row.parent, row.id,
                                  static_cast<uint8_t>(row.initial), 0, services, nullptr);
    }
    return nullptr;
  }

  // Choices or values, then the selection or value, then the flags.
  void Configure(const PropertyDecl& row, IVProperty& property) const {
    switch (row.cls) {
      case PropertyClass::kFloat: {
        auto& p = static_cast<CVFloatProperty&>(property);
        // A zero in the table means that the call is not made, here and for the option below. The
        // value itself stays as constructed, since `setter` is not read for floats.
        if (row.attachedSetting != 0) p.SetAttachedSetting(row.attachedSetting);
        if (row.floatOption != 0) p.SetFloatOption(row.floatOption);
        SetFlags(p, row);
        return;
      }
      case PropertyClass::kLong: {
        auto& p = static_cast<CVLongProperty&>(property);
        // Selection is 64 bits wide; a long takes its low 32. With Setter::kNone it is not used,
        // and the property keeps the value from its constructor.
        const auto value = static_cast<uint32_t>(Selection(row));
        if (row.setter == Setter::kNotify) p.SetCurValue(value);
        if (row.setter == Setter::kDirect) p.SetDirectCurValue(value);
        SetFlags(p, row);
        return;
      }
      case PropertyClass::kEnum: {
        auto& p = static_cast<CVEnumProperty&>(property);
        // Choices are added in table order, those for standalone hosts being passed over in an
        // embedded one. They must come before Select, which names one of them by id.
        for (const CatalogueChoice& choice : row.choices) {
          if (Offered(choice)) AddChoice(p, row.adder, choice);
        }
        Select(p, row);
        SetFlags(p, row);
        if (row.windowStringCallback) AttachWindowStringCallback(p);
        return;
      }
      case PropertyClass::kEnumLong: {
        auto& p = static_cast<CVEnumLongProperty&>(property);
        // Both ends are included, and just the multiples of the divisor are added: 1 to 10 with
        // divisor 4 gives 4 and 8.
        for (uint32_t v = row.values.first; v <= row.values.last; ++v) {
          if (v % row.values.divisor == 0) p.AddEnumLongValue(v);
        }
        const auto value = static_cast<uint32_t>(Selection(row));
        if (row.setter == Setter::kNotify) p.SetCurSelLongValue(value);
        if (row.setter == Setter::kDirect) p.SetDirectCurSelLongValue(value);
        return;
      }
      case PropertyClass::kGroup:
      case PropertyClass::kBool:
        return;  // fully set by their constructors
    }
  }

  // The adder decides how the label is made and how much of the id is kept: kString64 passes it
  // whole, the other two its low 32 bits.
  void AddChoice(CVEnumProperty& p, ChoiceAdder adder, const CatalogueChoice& choice) const {
    switch (adder) {
      case ChoiceAdder::kString:
        p.AddEnumString(Text(choice.key), static_cast<uint32_t>(choice.id));
        return;
      case ChoiceAdder::kString64:
        p.AddEnumString64(Text(choice.key), choice.id);
        return;
      case ChoiceAdder::kAspectLabel: {
        // Square pixels are 1.0 whatever the frame size; the others follow the record.
        const MPEG2VideoSettings& s = *mTarget.settings;
        // The ratio is worked out from the sizes the settings hold while the catalogue is built,
        // and goes into the label as text; the id is added unchanged.
        const double ratio = choice.id == mpeg2::kAspectSquare
                                 ? 1.0
                                 : ComputePixelAspectRatio(static_cast<uint32_t>(s.horizontalSize),
                                                           static_cast<uint32_t>(s.verticalSize),
                                                           static_cast<int32_t>(choice.id));
        p.AddEnumString(ComposePixelAspectLabel(mTarget.stringService, choice.key, ratio),
                        static_cast<uint32_t>(choice.id));
        return;
      }
    }
  }

  // 64-bit lists are selected with the 64-bit setters, the others with the 32-bit ones.
  void Select(CVEnumProperty& p, const PropertyDecl& row) const {
    const uint64_t id = Selection(row);
    // The width follows the data type, not the adder. A row with ids above 32 bits needs
    // kVDataTypeInt64 as well as kString64, or 0x100000002 would be selected as 2.
    const bool wide = row.dataType == kVDataTypeInt64;
    switch (row.setter) {
      case Setter::kNone:
        return;
      case Setter::kNotify:
        wide ? p.SetCurSelById64(id) : p.SetCurSelById(static_cast<uint32_t>(id));
        return;
      case Setter::kDirect:
        wide ? p.SetDirectCurSelById64(id) : p.SetDirectCurSelById(static_cast<uint32_t>(id));
        return;
    }
  }

  // Zero leaves the flags as the constructor set them.
  static void SetFlags(IVPropertyFlags& p, const PropertyDecl& row) {
    if (row.flags != 0) p.SetFlags(row.flags);
  }

  static void AttachWindowStringCallback(CVEnumProperty& p) {
    void* advanced = nullptr;
    // Success is judged by the pointer, which starts as null; a property without this interface
    // goes without the callback. The reference gained here is given back below, once the callback
    // is set.
    p.QueryInterface(kIIDPropertyAdvanced, &advanced);
    if (advanced == nullptr) return;
    auto* a = static_cast<CVPropertyAdvanced*>(advanced);
    a->SetWindowStringChangeCallback(&OnWindowStringChanged, static_cast<IVProperty*>(&p));
    a->Release();
  }

  // Without a registry nothing is registered and the cookies are not touched. With one,
  // `callbackCookies` must be there too, and gains a cookie per registered property, in row order.
  void Register(uint32_t id) const {
    if (mTarget.changeRegistry == nullptr) return;
    uint32_t cookie = 0;
    mTarget.changeRegistry->Register(id, &OnPropertyChanged, mTarget.callbackContext, &cookie);
    mTarget.callbackCookies->push_back(cookie);
  }

  // A reference, not a copy: the target must outlive the builder, as it does in BuildCatalogue.
  const CatalogueTarget& mTarget;
};

}  // namespace

// Rows marked `presetOnly` get no property and no callback; the others are created in table order.
void BuildCatalogue(const CatalogueTarget& target) {
  Builder builder(target);
  for (const PropertyDecl& row : kProperties) {
    if (!row.presetOnly) builder.Create(row);
  }
}

}  // namespace mpeg2codec
