// Synchronizers of the rate-control properties. The record counts bits per second,
// the properties megabits per second.

#include "mpeg2codec/PropertyIds.h"
#include "settings/Limits.h"
#include "sync/Rules.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using Quorvel::CVEnumProperty;
using Quorvel::CVFloatProperty;

namespace {

constexpr double kBitsPerMegabit = 1000.0 * 1000.0;

// Ties a rate to the mode in which its property is enabled, so that one function can serve all
// four rates.
struct BitrateField {
  RecordField<double> field;
  int32_t appliesAtConstantBitRate;  // the constantBitRate value that enables the property
};

// With constantBitRate at 1 this property is enabled and the three below are not; at 0 it is the
// reverse.
constexpr BitrateField kBitrate{MPEG2_F64_FIELD(bitRate), 1};
constexpr BitrateField kMaxBitrate{MPEG2_F64_FIELD(maxBitRate), 0};
constexpr BitrateField kTargetBitrate{MPEG2_F64_FIELD(avgBitRate), 0};
constexpr BitrateField kMinBitrate{MPEG2_F64_FIELD(minBitRate), 0};

// Both lambdas hold the row by reference, so it must outlive the Synchronize call; the constants
// above do. Showing a rate also limits the record, while storing one just converts the unit.
uint32_t SyncBitrateField(const BitrateField& bitrate, IVProperty* property, uint32_t flags,
                          const MPEG2SyncContext* context) {
  return Synchronize<FloatAccess>(
      property, flags, context,
      [&bitrate](CVFloatProperty& p, const MPEG2SyncContext& c) {
        MPEG2VideoSettings& s = *c.settings;
        ApplyFlagWord(p, s.constantBitRate == bitrate.appliesAtConstantBitRate
                             ? kFlagsApplicable
                             : kFlagsNotApplicable);
        // The limit follows profile and level, so lowering either can lower a recorded rate the
        // next time it is shown.
        const double maximum = MaxBitrateFor(s.profile, s.level);
        // Two comparisons, not a clamp function: a NaN passes through both unchanged.
        double value = bitrate.field.Read(s);
        if (value < kLowestBitrate) value = kLowestBitrate;
        // Tested last, so the maximum wins should it ever lie below the lowest rate.
        if (value > maximum) value = maximum;
        // Written back so that record and property agree: with a maximum of 15000000, a recorded
        // 20000000 becomes 15000000 and shows as 15.
        bitrate.field.Write(s, value);
        // Set before the value is returned for showing, since the host refuses a number outside
        // the range.
        p.SetRange(kLowestBitrate / kBitsPerMegabit, maximum / kBitsPerMegabit);
        return value / kBitsPerMegabit;
      },
      [&bitrate](double megabits, const MPEG2SyncContext& c) {
        // Turns 8.5 into 8500000. The two products round separately, so the last bit may differ
        // from a single product with kBitsPerMegabit.
        bitrate.field.Write(*c.settings, megabits * 1000.0 * 1000.0);
      });
}

}  // namespace

uint32_t SyncBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncBitrateField(kBitrate, property, flags, context);
}

uint32_t SyncMaxBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncBitrateField(kMaxBitrate, property, flags, context);
}

uint32_t SyncTargetBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncBitrateField(kTargetBitrate, property, flags, context);
}

uint32_t SyncMinBitrate(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return SyncBitrateField(kMinBitrate, property, flags, context);
}

// Folds two states into one selection: 0 for a constant rate whatever the pass count, 1 for a
// variable rate in one pass, 2 for a variable rate with any other count.
uint32_t SyncBitrateEncoding(IVProperty* property, uint32_t flags,
                             const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        uint32_t ignored = 0;
        p.GetFlags(&ignored);
        if (c.settings->constantBitRate != 0) return 0u;
        return *c.passCount == 1 ? 1u : 2u;
      },
      [](uint32_t choice, const MPEG2SyncContext& c) {
        // Takes the mode and the pass count together, because one selection stands for both.
        ApplyBitrateEncoding(choice, *c.settings, *c.passCount);
      });
}

uint32_t SyncBitrateMode(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty&, const MPEG2SyncContext& c) {
        return ToHost(c.settings->constantBitRate);
      },
      [](uint32_t value, const MPEG2SyncContext& c) {
        // Any value but 1 is stored as 0, so this path leaves the record with one of the two.
        c.settings->constantBitRate = value == 1 ? 1 : 0;
      });
}

uint32_t SyncEncodingPasses(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        // Read before the list is touched, so that a failed removal can put the same word back.
        uint32_t flagWord = 0;
        p.GetFlags(&flagWord);
        if (p.RemoveAllEnumStrings() != 0) {
          // The old list is still there; keep the flag word that goes with it.
          p.SetFlags(flagWord);
        } else {
          AddChoice(p, c, kEncodingPassesChoices[0]);
          // The second choice needs a variable rate. At a constant rate one entry remains and the
          // property is flagged as not applicable.
          if (c.settings->constantBitRate == 0) {
            AddChoice(p, c, kEncodingPassesChoices[1]);
            p.SetFlags(kFlagsApplicable);
          } else {
            p.SetFlags(kFlagsNotApplicable);
          }
        }
        // The count is returned unchanged, even when the list has just lost its second entry.
        return *c.passCount;
      },
      [](uint32_t value, const MPEG2SyncContext& c) { *c.passCount = value; });
}

}  // namespace mpeg2codec
