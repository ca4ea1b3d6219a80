// The synchronizers that copy one 32-bit record field unchanged in both directions,
// some of them with a flag word that says whether the property applies.

#include <algorithm>
#include <iterator>

#include "mpeg2codec/PropertyIds.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {
namespace {

// Picks the accessor, EnumAccess or LongAccess, that a row's property is handled through. It must
// match the class the property was created with, or the synchronizer returns
// kResultMissingInterface and copies nothing.
enum class ValueClass : uint8_t { kEnum, kLong };

// What decides that a property applies (flag word `onWord`) or not (`offWord`).
enum class Condition : uint8_t {
  kNone,             // no flag word is written
  kWriteSDE,         // writeSDE is not 0
  kConstantBitRate,  // constantBitRate is 1
  kFilmRate,         // frameRateCode is 1 or 2 (23.976 or 24)
  kInterlacedFrame,  // progressiveFrame is 0
};

// Pairs a test on the record with the two flag words it chooses between. Under kNone neither word
// is read.
struct FlagRule {
  Condition condition;
  uint32_t onWord;
  uint32_t offWord;
};

// The zeros are placeholders: TransferWith checks for kNone first, so they never reach a property.
constexpr FlagRule kNoFlags{Condition::kNone, 0, 0};
constexpr FlagRule kSDERule{Condition::kWriteSDE, kFlagsApplicable, kFlagsNotApplicable};
constexpr FlagRule kCBRRule{Condition::kConstantBitRate, kFlagsApplicable, kFlagsNotApplicable};
// Option 413 is read from presets only, and says so in its applicable word.
constexpr FlagRule kCBRRule413{Condition::kConstantBitRate, kFlagsPresetOnlyApplicable,
                               kFlagsNotApplicable};
constexpr FlagRule kFilmRateRule{Condition::kFilmRate, kFlagsApplicable, kFlagsNotApplicable};
constexpr FlagRule kInterlacedRule{Condition::kInterlacedFrame, kFlagsApplicable,
                                   kFlagsNotApplicable};

// One row describes a whole synchronizer: which property, through which accessor, which record
// field, and when it applies. The field must be a 32-bit signed integer.
struct FieldTransfer {
  uint32_t id;
  ValueClass valueClass;
  RecordField<int32_t> field;
  FlagRule rule;
};

// Row order does not matter, but an ID should appear once, since the lookup stops at the first
// match. A new transfer needs a row here, a line in the macro list below and a declaration in
// Synchronizers.h.
constexpr FieldTransfer kFieldTransfers[] = {
    {kPropProfile, ValueClass::kEnum, MPEG2_I32_FIELD(profile), kNoFlags},
    {kPropPulldown, ValueClass::kEnum, MPEG2_I32_FIELD(pulldown), kFilmRateRule},
    {kPropTopFieldFirst, ValueClass::kEnum, MPEG2_I32_FIELD(topFieldFirst), kInterlacedRule},
    {kPropClosedGOPEvery, ValueClass::kLong, MPEG2_I32_FIELD(closedGOPInterval), kNoFlags},
    {kPropMQuant, ValueClass::kLong, MPEG2_I32_FIELD(mquant), kNoFlags},
    {kPropOption413, ValueClass::kEnum, MPEG2_I32_FIELD(option413), kCBRRule413},
    {kPropOption414, ValueClass::kLong, MPEG2_I32_FIELD(option414), kNoFlags},
    {kPropWriteSDE, ValueClass::kEnum, MPEG2_I32_FIELD(writeSDE), kNoFlags},
    {kPropVideoFormat, ValueClass::kEnum, MPEG2_I32_FIELD(videoFormat), kSDERule},
    {kPropDisplayHorizontal, ValueClass::kLong, MPEG2_I32_FIELD(displayHorizontalSize), kSDERule},
    {kPropDisplayVertical, ValueClass::kLong, MPEG2_I32_FIELD(displayVerticalSize), kSDERule},
    {kPropColorPrimaries, ValueClass::kEnum, MPEG2_I32_FIELD(colorPrimaries), kSDERule},
    {kPropTransferCharacteristics, ValueClass::kEnum, MPEG2_I32_FIELD(transferCharacteristics),
     kSDERule},
    {kPropMatrixCoefficients, ValueClass::kEnum, MPEG2_I32_FIELD(matrixCoefficients), kSDERule},
    {kPropWriteSeqEndCode, ValueClass::kEnum, MPEG2_I32_FIELD(writeSeqEndCode), kNoFlags},
    {kPropEmbedSVCDUserBlocks, ValueClass::kEnum, MPEG2_I32_FIELD(embedSVCDUserBlocks), kNoFlags},
    {kPropIgnoreFrameInterval, ValueClass::kLong, MPEG2_I32_FIELD(ignoreFrameInterval), kNoFlags},
    {kPropMinFramePercent, ValueClass::kLong, MPEG2_I32_FIELD(minFramePercent), kCBRRule},
    {kPropPadFramePercent, ValueClass::kLong, MPEG2_I32_FIELD(padFramePercent), kCBRRule},
    {kPropOption452, ValueClass::kLong, MPEG2_I32_FIELD(option452), kNoFlags},
    {kPropOption453, ValueClass::kLong, MPEG2_I32_FIELD(option453), kNoFlags},
};

// Evaluates a condition on the record alone, never on other properties, so the fields it tests
// must already hold their new values.
bool Holds(Condition condition, const MPEG2VideoSettings& s) {
  switch (condition) {
    case Condition::kWriteSDE:
      return s.writeSDE != 0;
    case Condition::kConstantBitRate:
      // Compares with exactly 1, whereas writeSDE counts as set for any value other than 0.
      return s.constantBitRate == 1;
    case Condition::kFilmRate:
      return s.frameRateCode == mpeg2::kFrameRate23976 || s.frameRateCode == mpeg2::kFrameRate24;
    case Condition::kInterlacedFrame:
      return s.progressiveFrame == 0;
    // Reports false, but TransferWith does not ask for kNone, so no flag word follows from it.
    case Condition::kNone:
      break;
  }
  return false;
}

// Supplies the two directions to Synchronize as callbacks. The first prepares the property and
// returns the value to set; the second stores a value read from the property. Both use the same
// row, so the directions cannot drift to different fields.
template <typename Access>
uint32_t TransferWith(const FieldTransfer& row, IVProperty* property, uint32_t flags,
                      const MPEG2SyncContext* context) {
  return Synchronize<Access>(
      property, flags, context,
      [&row](typename Access::Property& p, const MPEG2SyncContext& c) {
        // Without this test, rows using kNoFlags would have their property's flag word overwritten
        // with 0.
        if (row.rule.condition != Condition::kNone) {
          // Runs before the value is returned, so the flags are in place when the value is
          // written. With writeSDE 0 and videoFormat 5, the property gets kFlagsNotApplicable and
          // then 5.
          ApplyFlagWord(
              p, Holds(row.rule.condition, *c.settings) ? row.rule.onWord : row.rule.offWord);
        }
        return ToHost(row.field.Read(*c.settings));
      },
      [&row](uint32_t value, const MPEG2SyncContext& c) {
        // The rule plays no part in this direction: a property marked not applicable still updates
        // its field. The context is const, but the record it points to is written.
        row.field.Write(*c.settings, FromHost(value));
      });
}

// A linear search that is cheap because it runs in constant evaluation; it gives null for an ID
// without a row.
constexpr const FieldTransfer* TransferRow(uint32_t id) {
  const auto* row = std::find_if(std::begin(kFieldTransfers), std::end(kFieldTransfers),
                                 [id](const FieldTransfer& r) { return r.id == id; });
  return row != std::end(kFieldTransfers) ? row : nullptr;
}

// The row is found when the program is built.
template <uint32_t Id>
uint32_t Transfer(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  // Being constexpr, the pointer must refer to static storage, which the namespace-level table
  // provides. An ID missing from the table therefore stops the build at the assertion instead of
  // giving a null row at run time.
  constexpr const FieldTransfer* row = TransferRow(Id);
  static_assert(row != nullptr, "every transfer names a row");
  // Both accessor versions are compiled once and shared by all IDs; only the row passed in
  // differs.
  return row->valueClass == ValueClass::kEnum
             ? TransferWith<EnumAccess>(*row, property, flags, context)
             : TransferWith<LongAccess>(*row, property, flags, context);
}

}  // namespace

// Expands to a complete function definition, so its uses take no semicolon. The uses stand outside
// the unnamed namespace to give the functions the external linkage their declarations in
// Synchronizers.h promise.
#define MPEG2_FIELD_TRANSFER(function, id)                                                   \
  uint32_t function(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) { \
    return Transfer<id>(property, flags, context);                                           \
  }

// The assertion proves only that the ID has a row, not that it belongs to the function name.
// Pairing SyncProfile with kPropMQuant would compile and copy the wrong field, so check both
// columns when editing.
MPEG2_FIELD_TRANSFER(SyncProfile, kPropProfile)
MPEG2_FIELD_TRANSFER(SyncPulldown, kPropPulldown)
MPEG2_FIELD_TRANSFER(SyncTopFieldFirst, kPropTopFieldFirst)
MPEG2_FIELD_TRANSFER(SyncClosedGOPEvery, kPropClosedGOPEvery)
MPEG2_FIELD_TRANSFER(SyncMQuant, kPropMQuant)
MPEG2_FIELD_TRANSFER(SyncOption413, kPropOption413)
MPEG2_FIELD_TRANSFER(SyncOption414, kPropOption414)
MPEG2_FIELD_TRANSFER(SyncWriteSDE, kPropWriteSDE)
MPEG2_FIELD_TRANSFER(SyncVideoFormat, kPropVideoFormat)
MPEG2_FIELD_TRANSFER(SyncDisplayHorizontal, kPropDisplayHorizontal)
MPEG2_FIELD_TRANSFER(SyncDisplayVertical, kPropDisplayVertical)
MPEG2_FIELD_TRANSFER(SyncColorPrimaries, kPropColorPrimaries)
MPEG2_FIELD_TRANSFER(SyncTransferCharacteristics, kPropTransferCharacteristics)
MPEG2_FIELD_TRANSFER(SyncMatrixCoefficients, kPropMatrixCoefficients)
MPEG2_FIELD_TRANSFER(SyncWriteSeqEndCode, kPropWriteSeqEndCode)
MPEG2_FIELD_TRANSFER(SyncEmbedSVCDUserBlocks, kPropEmbedSVCDUserBlocks)
MPEG2_FIELD_TRANSFER(SyncIgnoreFrameInterval, kPropIgnoreFrameInterval)
MPEG2_FIELD_TRANSFER(SyncMinFramePercent, kPropMinFramePercent)
MPEG2_FIELD_TRANSFER(SyncPadFramePercent, kPropPadFramePercent)
MPEG2_FIELD_TRANSFER(SyncOption452, kPropOption452)
MPEG2_FIELD_TRANSFER(SyncOption453, kPropOption453)

#undef MPEG2_FIELD_TRANSFER

}  // namespace mpeg2codec
