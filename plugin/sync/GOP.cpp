// Synchronizers of the GOP structure (M, N, automatic placement) and of the
// progressive sequence and frame choices.

#include <algorithm>

#include "mpeg2codec/PropertyIds.h"
#include "sync/Rules.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

using Quorvel::CVEnumLongProperty;
using Quorvel::CVEnumProperty;
using namespace mpeg2;

// The first lambda prepares the property and returns the record's value in host form; the second
// stores a host value in the record. The other synchronizers here follow the same pattern.
uint32_t SyncMFrames(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumLongAccess>(
      property, flags, context,
      [](CVEnumLongProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        const int32_t limit = MaxMFramesFor(s.profile);
        // The choices are 1 up to the profile's limit, so a limit of 3 gives 1, 2 and 3. The list
        // depends on nothing but the limit, which is passed along with the list's name.
        BuildValueList(p, MemoizedList::kMFrames, ToHost(limit), [limit](auto add) {
          for (int32_t m = 1; m <= limit; ++m) add(ToHost(m));
        });
        return ToHost(s.mFrames);
      },
      [](uint32_t value, const MPEG2SyncContext& c) { c.settings->mFrames = FromHost(value); });
}

// Offers the multiples of the record's current M up to kMaxNFrames: M = 3 gives 3, 6, 9 and so on.
// The M in the record must therefore be settled before this list is built.
uint32_t SyncNFrames(IVProperty* property, uint32_t flags, const MPEG2SyncContext* context) {
  return Synchronize<EnumLongAccess>(
      property, flags, context,
      [](CVEnumLongProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        // No N is a multiple of an M below 1, so such a record gets an empty list.
        const int32_t m = std::max(s.mFrames, 0);
        BuildValueList(p, MemoizedList::kNFrames, ToHost(m), [m](auto add) {
          // Without this return an M of 0 would never advance n, and the loop would not end.
          if (m < 1) return;
          for (int32_t n = m; n <= kMaxNFrames; n += m) add(ToHost(n));
        });
        return ToHost(s.nFrames);
      },
      [](uint32_t value, const MPEG2SyncContext& c) { c.settings->nFrames = FromHost(value); });
}

// The record keeps this choice as one bit of controlFlags, so reading masks that bit and reduces
// it to 0 or 1.
uint32_t SyncAutoGOPPlacement(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context) {
  return Synchronize<BoolAccess>(
      property, flags, context,
      [](Quorvel::CVBoolProperty&, const MPEG2SyncContext& c) {
        return static_cast<uint8_t>((c.settings->controlFlags & kControlFlagAutoGOP) != 0 ? 1 : 0);
      },
      [](uint8_t value, const MPEG2SyncContext& c) {
        // Replaces the whole control word with the one derived from the value, rather than setting
        // a single bit.
        c.settings->controlFlags = AutoGOPControlFlags(value);
      });
}

uint32_t SyncProgressiveSequence(IVProperty* property, uint32_t flags,
                                 const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        // The choices depend on the record, so the old ones are cleared first; otherwise each run
        // would append to them.
        p.RemoveAllEnumStrings();
        AddChoice(p, c, kProgressiveSequenceChoices[0]);
        // Pulldown repeats fields, which a progressive sequence cannot signal.
        if (s.pulldown == kPulldownNone) AddChoice(p, c, kProgressiveSequenceChoices[1]);
        return ToHost(s.progressiveSequence);
      },
      [](uint32_t value, const MPEG2SyncContext& c) {
        c.settings->progressiveSequence = FromHost(value);
      });
}

// The choices follow from pulldown, sequence type and frame rate together. The second choice is
// added unconditionally, so the list is never empty.
uint32_t SyncProgressiveFrame(IVProperty* property, uint32_t flags,
                              const MPEG2SyncContext* context) {
  return Synchronize<EnumAccess>(
      property, flags, context,
      [](CVEnumProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        p.RemoveAllEnumStrings();
        // Interlaced frames need an interlaced sequence, no pulldown and at most 30 fps.
        if (s.pulldown == kPulldownNone && s.progressiveSequence == 0 &&
            IsInterlacedRate(s.frameRateCode)) {
          AddChoice(p, c, kProgressiveFrameChoices[0]);
        }
        AddChoice(p, c, kProgressiveFrameChoices[1]);
        return ToHost(s.progressiveFrame);
      },
      [](uint32_t value, const MPEG2SyncContext& c) {
        c.settings->progressiveFrame = FromHost(value);
      });
}

}  // namespace mpeg2codec
