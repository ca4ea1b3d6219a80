#include "HeaderPass.h"

namespace mpeg2export {
namespace {

constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kGOPHeader = 0xB8;
constexpr uint8_t kPicture = 0x00;

// extension_start_code_identifier, the high nibble after the start code.
constexpr uint8_t kSequenceExtensionId = 1;
constexpr uint8_t kPictureCodingExtensionId = 8;

void SetBit(uint8_t& byte, uint8_t mask, bool on) {
  byte = static_cast<uint8_t>(on ? byte | mask : byte & ~mask);
}

}  // namespace

void PulldownFlags(int pulldown, bool topFieldFirst, int64_t displayIndex, bool* repeat,
                   bool* top) {
  const bool firstRepeats = pulldown == 2;
  const auto repeats = [&](int64_t i) { return (i % 2 == 0) == firstRepeats; };
  // Two repeats in every four pictures bring the cadence back to its first field.
  bool field = topFieldFirst;
  for (int64_t i = 0; i < displayIndex % 4; ++i) field = field != repeats(i);
  *repeat = repeats(displayIndex);
  *top = field;
}

// Start codes are byte aligned and occur nowhere else, so each header's fixed
// fields sit at fixed offsets from its start code.
void HeaderPass::Apply(uint8_t* data, int size, int64_t displayIndex) {
  for (int i = 0; i + 9 <= size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    uint8_t* h = data + i + 4;  // the first byte after the start code
    switch (data[i + 3]) {
      case kSequenceHeader:
        // 12 bits width, 12 bits height, 4 bits aspect, 4 bits frame_rate_code.
        if (edits_.displayRateCode != 0) {
          h[3] = static_cast<uint8_t>((h[3] & 0xF0) | (edits_.displayRateCode & 0x0F));
        }
        break;
      case kExtension:
        if ((h[0] >> 4) == kSequenceExtensionId && edits_.interlacedSequence) {
          SetBit(h[1], 0x08, false);  // progressive_sequence
        }
        if ((h[0] >> 4) == kPictureCodingExtensionId && edits_.interlacedSequence) {
          // After 4 bits of id, 16 of f_codes, 2 of intra_dc_precision and 2 of
          // picture_structure: top_field_first (0x80 of h[3]) ... repeat_first_field
          // (0x02); progressive_frame is the top bit of h[4] and stays 1.
          bool repeat = false;
          bool top = edits_.topFieldFirst;
          if (edits_.pulldown != 0) {
            PulldownFlags(edits_.pulldown, edits_.topFieldFirst, displayIndex, &repeat, &top);
          }
          SetBit(h[3], 0x80, top);
          SetBit(h[3], 0x02, repeat);
        }
        break;
      case kGOPHeader:
        // 25 bits of time_code, then closed_gop and broken_link.
        if (edits_.closedGOPInterval > 1) {
          SetBit(h[3], 0x40, gops_ % edits_.closedGOPInterval == 0);
        }
        ++gops_;
        break;
      case kPicture:
        // vbv_delay follows temporal_reference (10 bits) and picture_coding_type (3).
        if (edits_.forceVBVDelay) {
          h[1] |= 0x07;
          h[2] = 0xFF;
          h[3] |= 0xF8;
        }
        break;
      default:
        break;
    }
    i += 3;
  }
}

}  // namespace mpeg2export
