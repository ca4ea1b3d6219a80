// How the settings stand against the limits of the delivery a target is for (a disc,
// a tape format) beyond those of its profile and level: the rows and the words that
// verify --target holds a written stream to, worked out from the record alone, so
// that a front end can say so before anything is encoded.
#pragma once

#include <string>
#include <vector>

#include "Output.h"
#include "Strings.h"
#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2settings {

struct BrokenLimit {
  std::string name;    // "GOP length"
  std::string detail;  // "GOP of 18 pictures; DVD-Video PAL allows at most 15"
  // The edit that meets the limit ("N Frames=15"); empty where no one property does
  // (a picture format is a size and a rate).
  std::string edit;
};

struct DeliveryStanding {
  std::string delivery;  // "DVD-Video"; empty when the target has no limits of its own
  std::vector<BrokenLimit> broken;
};

// `target` is a target's name ("dvd-pal-4x3"); any other name has no limits.
DeliveryStanding StandingAgainstDelivery(const MPEG2VideoSettings& record,
                                         const std::string& target);

// {"target", "name", "broken": [{"name", "detail", "edit"}]}, "edit" null where no
// one edit meets the limit; null for a target without limits of its own.
OrderedJson DeliveryStandingJson(const DeliveryStanding& standing, const std::string& target);

// One warning per broken limit, in the words of verify --target and with the edit
// that meets it: "--target dvd-pal-4x3: GOP of 18 pictures; DVD-Video PAL allows at
// most 15 (set "N Frames=15")".
std::vector<Warning> DeliveryWarnings(const DeliveryStanding& standing, const std::string& target);

// The limits of the delivery `target` is for, the rows targets --verbose lists:
// {"name", "formats": [{"width", "height", "rate", "maxGOP"}], "maxVideoBitRate",
// "maxBufferBits", "maxMuxRate", "audio": {"codecs", "sampleRates", "mpegAloneAt30"}};
// "maxMuxRate" null for a delivery without a program stream, "audio" null where
// no audio is checked. Null for a target without limits of its own.
OrderedJson DeliveryLimitsJson(const std::string& target);

}  // namespace mpeg2settings
