// Synchronizers of the advanced properties that do more than copy a field: the VBV
// buffer range, noise control, the rebuilt choice lists, and the speed/quality pair.

#include <algorithm>
#include <iterator>

#include "mpeg2codec/PropertyIds.h"
#include "settings/Limits.h"
#include "sync/Rules.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using Quorvel::CVEnumProperty;
using Quorvel::CVLongProperty;
using namespace mpeg2;

// Refits the range and pulls the record into it while the record is being shown in the property.
// The store direction writes the property's value as it stands, so a stored size meets the bounds
// when it is next shown or conformed.
uint32_t SyncVBVBufferSize(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<LongAccess>(
      property, flags, context,
      [](CVLongProperty& p, const MPEG2SyncContext& c) {
        MPEG2VideoSettings& s = *c.settings;
        // The property's present bounds go to VBVRangeAt as its second argument. ConformRates has
        // no property at hand and passes zeros in that place.
        VBVRange kept{0, 0};
        p.GetRangeMin(&kept.lower);
        p.GetRangeMax(&kept.upper);
        const VBVRange range = VBVRangeAt(s, kept);
        p.SetRange(range.lower, range.upper);
        // The record value is signed and the bounds unsigned; compare them exactly.
        const int64_t size = s.vbvBufferSize;
        // A record value of -1 converted to unsigned would be 4294967295 and pass this test;
        // widened to 64 bits it is below the lower bound and gets raised to it.
        if (size < static_cast<int64_t>(range.lower)) s.vbvBufferSize = FromHost(range.lower);
        // Reads the field again rather than size, so a value just raised is tested too and the
        // upper bound wins. With bounds 50 and 40, a 10 becomes 50 and then 40.
        if (static_cast<int64_t>(s.vbvBufferSize) > static_cast<int64_t>(range.upper)) {
          s.vbvBufferSize = FromHost(range.upper);
        }
        return ToHost(s.vbvBufferSize);
      },
      [](uint32_t value, const MPEG2SyncContext& c) {
        c.settings->vbvBufferSize = FromHost(value);
      });
}

uint32_t SyncNoiseControl(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty&, const MPEG2SyncContext& c) {
        return NoiseControlChoice(c.settings->controlFlags);
      },
      [](uint32_t choice, const MPEG2SyncContext& c) {
        // The choice has no field of its own. It is derived from controlFlags, so the present word
        // goes in with the choice and the result replaces the whole word.
        c.settings->controlFlags = WithNoiseControl(c.settings->controlFlags, choice);
      });
}

uint32_t SyncForceVBVDelay(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        // Constant means exactly 1, the value to which ConformRates brings any nonzero mode.
        const bool constant = s.constantBitRate == 1;
        // The list depends on this flag alone, so the flag is the state it is memoized under.
        // Anything new that affects the entries has to go into that argument as well.
        ChoiceList<1> list(p, c, MemoizedList::kForceVBVDelay, constant);
        list.Add(kForceVBVDelayChoices[constant ? 0 : 1]);
        list.Finish();
        // The record value is returned even when the single entry offered is another one;
        // ConformRates is what brings the field in line with the mode.
        return ToHost(s.forceVBVDelay);
      },
      [](uint32_t value, const MPEG2SyncContext& c) {
        c.settings->forceVBVDelay = FromHost(value);
      });
}

uint32_t SyncIntraDCPrecision(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        const std::span<const ChoiceText> all(kIntraDCPrecisionChoices);
        // The highest precision counts from zero, so a maximum of 2 offers the first three
        // choices. The sum must not exceed the table's size, because span::first has no defined
        // result beyond it.
        const auto offered = static_cast<std::size_t>(MaxIntraDCPrecisionFor(s.profile)) + 1;
        ChoiceList<std::size(kIntraDCPrecisionChoices)> list(p, c, MemoizedList::kIntraDCPrecision,
                                                             offered);
        list.Add(all.first(offered));
        list.Finish();
        return ToHost(s.intraDCPrecision);
      },
      [](uint32_t value, const MPEG2SyncContext& c) {
        c.settings->intraDCPrecision = FromHost(value);
      });
}

// Serves several properties that differ in their record field alone; the ID selects the field and
// the memo slot, and both lambdas then work on that field.
uint32_t SyncFramePredDCT(uint32_t id, IVProperty* property, uint32_t flags,
                          const MPEG2SyncContext* context) {
  const auto* instance =
      std::find_if(std::begin(kFramePredDCTFields), std::end(kFramePredDCTFields),
                   [id](const FramePredDCTField& f) { return f.id == id; });
  // Only 423, 424 and 425 have a record word.
  if (instance == std::end(kFramePredDCTFields)) return kResultMissingArgument;
  const RecordField<int32_t> field = instance->field;
  // The row index is added to the first slot, so the row at index 2 uses kFramePredDCT423 + 2. The
  // enumerators must therefore stay consecutive and in the order of kFramePredDCTFields, or two
  // properties would mix up their lists.
  const auto memoized = static_cast<MemoizedList>(static_cast<int>(MemoizedList::kFramePredDCT423) +
                                                  (instance - kFramePredDCTFields));
  return Synchronize<EnumAccess>(
      property, flags, context,
      [field, memoized](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        // Field prediction and field DCT need interlaced frames.
        const bool interlaced = s.progressiveFrame == 0;
        ChoiceList<std::size(kFramePredDCTChoices)> list(p, c, memoized, interlaced);
        if (interlaced) list.Add(kFramePredDCTChoices[0]);
        list.Add(kFramePredDCTChoices[1]);
        list.Finish();
        // Shown as recorded, even when progressive frames leave a single choice;
        // ConformPictureStructure adjusts the fields.
        return ToHost(field.Read(s));
      },
      [field](uint32_t value, const MPEG2SyncContext& c) {
        field.Write(*c.settings, FromHost(value));
      });
}

// The mode lives behind a context pointer, outside the settings record. SyncQuality derives its
// number from this mode and the level below, and hands both to LevelForQuality when storing, so
// the three properties share one state.
uint32_t SyncQualityMode(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty&, const MPEG2SyncContext& c) { return *c.qualityMode; },
      [](uint32_t value, const MPEG2SyncContext& c) { *c.qualityMode = value; });
}

// The host answers only a property's own class, so a double-valued property is asked
// for the float class (asking for the long class and using the answer as a float
// property would read a different object layout).
uint32_t SyncQualityLevel(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<FloatAccess>(
      property, flags, context,
      [](Quorvel::CVFloatProperty&, const MPEG2SyncContext& c) { return *c.qualityLevel; },
      [](double value, const MPEG2SyncContext& c) { *c.qualityLevel = value; });
}

}  // namespace mpeg2codec
