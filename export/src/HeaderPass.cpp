#include "HeaderPass.h"

#include <algorithm>
#include <cmath>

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

int64_t FieldsBefore(int pulldown, int64_t displayIndex) {
  // Every pair of pictures shows five fields; of an odd one out, 3:2 repeats a field.
  const int64_t odd = displayIndex % 2 == 0 ? 0 : (pulldown == 2 ? 3 : 2);
  return displayIndex / 2 * 5 + odd;
}

namespace {

// The GOP's time_code (25 bits from the first byte after the start code) set to
// `frames` at a nominal 30 frames per second; the drop_frame_flag is kept.
void WriteTimeCode(uint8_t* h, int64_t frames) {
  const int64_t pictures = frames % 30;
  const int64_t seconds = frames / 30 % 60;
  const int64_t minutes = frames / 1800 % 60;
  const int64_t hours = frames / 108000 % 24;
  const int64_t drop = h[0] >> 7;
  const int64_t code = drop << 24 | hours << 19 | minutes << 13 | 1 << 12 | seconds << 6 | pictures;
  h[0] = static_cast<uint8_t>(code >> 17);
  h[1] = static_cast<uint8_t>(code >> 9);
  h[2] = static_cast<uint8_t>(code >> 1);
  h[3] = static_cast<uint8_t>((h[3] & 0x7F) | (code & 1) << 7);
}

// temporal_reference of the first picture header after `from`, or -1.
int64_t NextTemporalReference(const uint8_t* data, int size, int from) {
  for (int i = from; i + 6 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == kPicture) {
      return int64_t{data[i + 4]} << 2 | data[i + 5] >> 6;
    }
  }
  return -1;
}

}  // namespace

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
        if (edits_.verticalSize != 0) {
          h[1] = static_cast<uint8_t>((h[1] & 0xF0) | ((edits_.verticalSize >> 8) & 0x0F));
          h[2] = static_cast<uint8_t>(edits_.verticalSize);
        }
        if (edits_.aspectCode != 0) {
          h[3] = static_cast<uint8_t>((h[3] & 0x0F) | (edits_.aspectCode & 0x0F) << 4);
        }
        break;
      case kExtension:
        if ((h[0] >> 4) == kSequenceExtensionId && edits_.interlacedSequence) {
          SetBit(h[1], 0x08, false);  // progressive_sequence
        }
        if ((h[0] >> 4) == kPictureCodingExtensionId && edits_.interlacedSequence) {
          // After 4 bits of id, 16 of f_codes, 2 of intra_dc_precision and 2 of
          // picture_structure: top_field_first (0x80 of h[3]) ... repeat_first_field
          // (0x02), chroma_420_type (0x01); progressive_frame is the top bit of h[4].
          // chroma_420_type follows progressive_frame in 4:2:0 and is 0 otherwise, as
          // the encoder wrote it.
          bool repeat = false;
          bool top = edits_.topFieldFirst;
          if (edits_.pulldown != 0) {
            PulldownFlags(edits_.pulldown, edits_.topFieldFirst, displayIndex, &repeat, &top);
          }
          SetBit(h[3], 0x80, top);
          SetBit(h[3], 0x02, repeat);
          if (edits_.interlacedFrames) {
            SetBit(h[3], 0x01, false);
            SetBit(h[4], 0x80, false);
          }
        }
        break;
      case kGOPHeader:
        // 25 bits of time_code, then closed_gop and broken_link.
        if (edits_.closedGOPInterval > 1) {
          SetBit(h[3], 0x40, gops_ % edits_.closedGOPInterval == 0);
        }
        if (edits_.openLaterGOPs && gops_ > 0) SetBit(h[3], 0x40, false);
        if (edits_.pulldown != 0) {
          // The time code names the GOP's first picture in display order, counted in
          // frames of the rate the fields are shown at, not in film frames.
          const int64_t reference = NextTemporalReference(data, size, i + 8);
          if (reference >= 0 && reference <= displayIndex) {
            WriteTimeCode(h, FieldsBefore(edits_.pulldown, displayIndex - reference) / 2);
          }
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

namespace {

// Where the first picture start code of a packet is, or -1.
int PictureStart(const uint8_t* data, int size) {
  for (int i = 0; i + 8 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == kPicture) return i;
  }
  return -1;
}

// repeat_first_field and top_field_first of the packet's picture coding extension.
void FieldFlags(const uint8_t* data, int size, bool* repeat, bool* top) {
  for (int i = 0; i + 9 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == kExtension &&
        (data[i + 4] >> 4) == kPictureCodingExtensionId) {
      *top = (data[i + 7] & 0x80) != 0;
      *repeat = (data[i + 7] & 0x02) != 0;
      return;
    }
  }
}

}  // namespace

RatePacer::RatePacer(const ConstantRate& rate)
    : rate_(rate), ceiling_(std::min(rate.bufferBits, rate.bitsPerSecond * 0xFFFE / 90000.0)) {}

int64_t RatePacer::Pace(uint8_t* data, int size) {
  const int start = PictureStart(data, size);
  if (start < 0 || rate_.bitsPerSecond <= 0) {
    written_ += size;
    return 0;
  }
  const double r = rate_.bitsPerSecond;
  int64_t stuffing = 0;
  if (decodeAt_ < 0) {
    decodeAt_ =
        8.0 * static_cast<double>(start + 4) / r + std::min(0.75 * rate_.bufferBits, ceiling_) / r;
  } else {
    // What the buffer holds just before this picture is decoded, had it no stuffing.
    const double held = r * decodeAt_ - 8.0 * static_cast<double>(written_);
    if (held > ceiling_) stuffing = static_cast<int64_t>(std::ceil((held - ceiling_) / 8));
  }
  const double arrival = 8.0 * static_cast<double>(written_ + stuffing + start + 4) / r;
  const int64_t delay = std::clamp<int64_t>(std::llround((decodeAt_ - arrival) * 90000), 0, 0xFFFE);
  uint8_t* h = data + start + 4;
  h[1] = static_cast<uint8_t>((h[1] & 0xF8) | (delay >> 13));
  h[2] = static_cast<uint8_t>(delay >> 5);
  h[3] = static_cast<uint8_t>((h[3] & 0x07) | (delay & 0x1F) << 3);
  written_ += stuffing + size;

  bool repeat = false;
  bool top = false;
  FieldFlags(data, size, &repeat, &top);
  // A repeated field shows the picture three fields long; in a progressive sequence
  // it shows the frame twice, or three times with top_field_first.
  const double periods = !repeat ? 1 : !rate_.progressiveSequence ? 1.5 : top ? 3 : 2;
  decodeAt_ += rate_.framePeriod * periods;
  return stuffing;
}

}  // namespace mpeg2export
