// Host foundation and core helpers: UTF-16 text, number formatting, placeholder
// replacement, the host's client name, and frame rates counted in integer ticks.
//
// All are free of side effects except SetClientName, and safe to call from any
// thread.
#pragma once

#include <cstdint>

#include "host/VTypes.h"

namespace StringUtils {

// Widens ASCII (bytes above 0x7F become U+FFFD).
OSTRAHOST_API Quorvel::VUString VAsciiToUTF16(const char* text);

// The number with exactly `decimals` digits after the point, "." as separator, in
// any locale: VNumberToUTF16(10.0 / 11, 3) is "0.909". Infinities give "inf" or
// "-inf", NaN gives "nan".
OSTRAHOST_API Quorvel::VUString VNumberToUTF16(double number, int32_t decimals);

// Writes `format` into `out`, replacing "^1" .. "^9" by the further arguments, whose
// kinds `types` gives one letter each: 'w' a const char16_t* (null reads as empty),
// 'a' a const char* (ASCII), 'i' an int32_t. A placeholder without an argument is
// kept as written. *capacity is the size of `out` in code units on entry; at most
// that many are written, the last always a terminating zero, and on return it holds
// the length written without the terminator. Returns kVResultTruncated when the text
// did not fit, kVResultInvalidArgument for a null format, out or capacity, a zero
// capacity, or an unknown type letter.
OSTRAHOST_API Quorvel::VResult VReplace(const char16_t* format, char16_t* out, uint32_t* capacity,
                                        const char* types, ...);

}  // namespace StringUtils

namespace lumocore::config {

// The name of the host application, as it identifies itself to plug-ins.
OSTRAHOST_API Quorvel::VUString GetClientName();
// Host side: set once at start-up, before plug-ins are created.
OSTRAHOST_API void SetClientName(const Quorvel::VUString& name);

}  // namespace lumocore::config

namespace lumomediatypes {

// Host time is counted in ticks of 1 / kTicksPerSecond seconds, chosen so that every
// rate a video host meets (23.976, 24, 25, 29.97, 30, 50, 59.94, 60) lasts a whole
// number of ticks per frame.
inline constexpr int64_t kTicksPerSecond = 254016000000;

class FrameRate {
 public:
  // From frames per second. The duration is the nearest whole tick count, so 25.0
  // and 30.0 give exactly the constants. An infinite rate has duration 0 and is at
  // least every other rate; a rate of zero, below zero or NaN has the largest
  // duration and is at least no positive rate.
  OSTRAHOST_API explicit FrameRate(double framesPerSecond);
  static constexpr FrameRate FromTicks(int64_t ticksPerFrame) {
    return FrameRate(ticksPerFrame, 0);
  }

  constexpr int64_t GetTicksPerFrame() const { return mTicksPerFrame; }
  // A rate is at least another when its frames are no longer.
  constexpr bool operator>=(const FrameRate& other) const {
    return mTicksPerFrame <= other.mTicksPerFrame;
  }
  constexpr bool operator==(const FrameRate& other) const {
    return mTicksPerFrame == other.mTicksPerFrame;
  }

 private:
  constexpr FrameRate(int64_t ticks, int) : mTicksPerFrame(ticks) {}
  int64_t mTicksPerFrame;
};

inline constexpr FrameRate kFrameRate_23976 = FrameRate::FromTicks(kTicksPerSecond * 1001 / 24000);
inline constexpr FrameRate kFrameRate_Film24 = FrameRate::FromTicks(kTicksPerSecond / 24);
inline constexpr FrameRate kFrameRate_VideoPAL = FrameRate::FromTicks(kTicksPerSecond / 25);
inline constexpr FrameRate kFrameRate_VideoNTSC =
    FrameRate::FromTicks(kTicksPerSecond * 1001 / 30000);
inline constexpr FrameRate kFrameRate_Video30 = FrameRate::FromTicks(kTicksPerSecond / 30);
inline constexpr FrameRate kFrameRate_VideoPAL_HD = FrameRate::FromTicks(kTicksPerSecond / 50);
inline constexpr FrameRate kFrameRate_VideoNTSC_HD =
    FrameRate::FromTicks(kTicksPerSecond * 1001 / 60000);
inline constexpr FrameRate kFrameRate_Video60 = FrameRate::FromTicks(kTicksPerSecond / 60);

static_assert(kTicksPerSecond * 1001 % 24000 == 0 && kTicksPerSecond * 1001 % 30000 == 0 &&
              kTicksPerSecond * 1001 % 60000 == 0 && kTicksPerSecond % 24 == 0 &&
              kTicksPerSecond % 25 == 0 && kTicksPerSecond % 50 == 0 && kTicksPerSecond % 60 == 0);

}  // namespace lumomediatypes
