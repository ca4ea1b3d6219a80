// The minimal host's steps, one file each, in the order a host meets them. Every
// header a host of the plug-in includes is here; include paths are relative to
// include/mpeg2videocodec/ of the installed package.
#pragma once

#include <cstdint>
#include <string>

#include "host/Foundation.h"                // lumocore::config::SetClientName
#include "host/Properties.h"                // Quorvel::CVEnumProperty and the other classes
#include "host/PropertyVault.h"             // Quorvel::CVPropertyVault
#include "host/Services.h"                  // Quorvel::IVServicesManager, kVChangeScratch
#include "mpeg2codec/MPEG2VideoSettings.h"  // MPEG2VideoSettings, mpeg2::kTVStandardPAL
#include "mpeg2codec/MPEGVideoCodec.h"      // CMPEGVideoCodec, CreateMPEGVideoCodecFunc
#include "mpeg2codec/PropertyFlags.h"       // mpeg2codec::AppliesNow
#include "mpeg2codec/PropertyIds.h"         // mpeg2codec::kPropTVStandard and every ID
#include "mpeg2codec/ResultCodes.h"         // mpeg2codec::kResultMissingArgument, ...
#include "mpeg2encoder/StandInEncoder.h"    // mpeg2encoder::StandInEncoderFuncs
#include "ostrahost/Host.h"                 // ostrahost::CreateChangeRegistry, ...

namespace minimalhost {

using Quorvel::VResult;

// What the host holds while its codec lives; each pointer is one reference of its own.
struct Session {
  void* module = nullptr;  // the plug-in, from dlopen
  Quorvel::IVPropertyChangeRegistry* registry = nullptr;
  Quorvel::IVServicesManager* services = nullptr;
  CMPEGVideoCodec* codec = nullptr;
  Quorvel::CVPropertyVault* vault = nullptr;  // the codec's tree, from GetProperties
};

// The steps, each in the .cpp file of its name.
void StartServices(Session& session);
bool LoadPlugin(Session& session, const char* path);
VResult ShowProperties(Quorvel::CVPropertyVault* vault);
VResult Choose(Quorvel::CVPropertyVault* vault, uint32_t id, uint32_t choice);
VResult PreviewChoice(const Session& session, uint32_t id, uint32_t choice);
VResult ImportPreset(Session& session, uint32_t tvStandard);
VResult ReadRecord(CMPEGVideoCodec* codec, MPEG2VideoSettings* record);
bool EndSession(Session& session);

// Text.cpp. Property names are UTF-16; the terminal wants UTF-8.
std::string ToUTF8(const std::u16string& text);
std::string Label(Quorvel::IVProperty* property);  // "Frame Rate [3]"

}  // namespace minimalhost
