// A module that has the plug-in's factory but whose factory always fails, as a
// plug-in does when the host hands it an incomplete encoder table.
#include "codec/MPEGVideoCodec.h"
#include "codec/ResultCodes.h"

extern "C" MPEG2VIDEOCODEC_API Quorvel::VResult CreateMPEGVideoCodec(
    CMPEGVideoCodec**, Quorvel::IVServicesManager*, Quorvel::IVPropertyChangeRegistry*,
    const MPEG2EncoderFuncs*) {
  return mpeg2codec::kResultIncompleteEncoder;
}
