// A module that has the plug-in's factory but whose factory always fails, as a
// plug-in does when the host hands it an incomplete encoder table.
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2codec/ResultCodes.h"

extern "C" MPEG2VIDEOCODEC_API Quorvel::VResult CreateMPEGVideoCodec(
    CMPEGVideoCodec**, Quorvel::IVServicesManager*, Quorvel::IVPropertyChangeRegistry*,
    const MPEG2EncoderFuncs*) {
  return mpeg2codec::kResultIncompleteEncoder;
}
