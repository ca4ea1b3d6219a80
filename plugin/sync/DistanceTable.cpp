// The 28 picture-distance table properties: one operation, bound to a record word
// and an M threshold by the property's family and block.

#include "mpeg2codec/PropertyIds.h"
#include "sync/SyncFrame.h"
#include "sync/Synchronizers.h"

namespace mpeg2codec {

namespace {

constexpr uint32_t kDistanceFlagsOff = 12;
constexpr uint32_t kDistanceFlagsOn = 13;

}  // namespace

uint32_t SyncDistanceTable(uint32_t id, IVProperty* property, uint32_t flags,
                           const MPEG2SyncContext* context) {
  int block = 0;
  int word = 0;
  if (!IsDistanceTableID(id, &block, &word)) return kResultMissingArgument;
  const RecordField<int32_t> field{DistanceTableOffset(block, word)};
  // The values of block k apply only while M, the anchor distance, exceeds k + 1.
  const int32_t threshold = block + 1;
  return Synchronize<LongAccess>(
      property, flags, context,
      [field, threshold](Quorvel::CVLongProperty& p, const MPEG2SyncContext& c) {
        const MPEG2VideoSettings& s = *c.settings;
        ApplyFlagWord(p, s.mFrames > threshold ? kDistanceFlagsOn : kDistanceFlagsOff);
        return ToHost(field.Read(s));
      },
      [field](uint32_t value, const MPEG2SyncContext& c) {
        field.Write(*c.settings, FromHost(value));
      });
}

}  // namespace mpeg2codec
