// How the settings stand against the limits of the delivery a target is for (a disc,
// a tape format) beyond those of its profile and level: the rows and the words that
// verify --target holds a written stream to, worked out from the record alone, so
// that a front end can say so before anything is encoded.
#pragma once

#include <string>
#include <vector>

#include "mpeg2codec/MPEG2VideoSettings.h"

namespace mpeg2settings {

struct BrokenLimit {
  std::string name;    // "GOP length"
  std::string detail;  // "GOP of 18 pictures; DVD-Video PAL allows at most 15"
};

struct DeliveryStanding {
  std::string delivery;  // "DVD-Video"; empty when the target has no limits of its own
  std::vector<BrokenLimit> broken;
};

// `target` is a target's name ("dvd-pal-4x3"); any other name has no limits.
DeliveryStanding StandingAgainstDelivery(const MPEG2VideoSettings& record,
                                         const std::string& target);

}  // namespace mpeg2settings
