// The smallest complete host of the MPEG-2 video settings plug-in: load it by path,
// create the codec, set it up, list its properties, change one as a user would,
// read the settings record the encoder would receive, and give everything back.
//
// Usage: minimal-host PATH/TO/libmpeg2videocodec.so
// Exits 0 when every step succeeded and no host object is left alive.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/Foundation.h"
#include "host/Properties.h"
#include "mpeg2codec/MPEG2VideoSettings.h"
#include "mpeg2codec/MPEGVideoCodec.h"
#include "mpeg2codec/PropertyIds.h"
#include "mpeg2encoder/StandInEncoder.h"
#include "ostrahost/Host.h"

namespace {

using Quorvel::VResult;

// Property names are UTF-16 (all in the Basic Multilingual Plane); the terminal
// wants UTF-8.
std::string ToUTF8(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

bool Failed(const char* step, VResult result) {
  if (result != 0) std::fprintf(stderr, "minimal-host: %s failed: 0x%08x\n", step, result);
  return result != 0;
}

// Lists the vault in creation order (the groups come first); members of a group are
// indented.
VResult ListProperties(Quorvel::CVPropertyVault* vault) {
  uint32_t count = 0;
  if (VResult r = vault->GetCount(&count); r != 0) return r;
  for (uint32_t i = 0; i < count; ++i) {
    Quorvel::IVProperty* property = nullptr;
    if (VResult r = vault->GetAt(i, &property); r != 0) return r;
    // Every property answers the advanced interface; it carries the name.
    void* advanced = nullptr;
    property->QueryInterface(Quorvel::kIIDPropertyAdvanced, &advanced);
    property->Release();  // GetAt handed us a reference
    if (advanced == nullptr) continue;
    auto* named = static_cast<Quorvel::CVPropertyAdvanced*>(advanced);
    std::printf("%s%-5u %s\n", named->GetParentID() == 0 ? "" : "  ", named->GetPropertyID(),
                ToUTF8(named->GetName()).c_str());
    named->Release();  // and QueryInterface another
  }
  return 0;
}

// A user picks PAL in the TV Standard list. The notifying setter runs the plug-in's
// change callback, which updates the record and the dependent properties.
VResult ChooseTVStandard(Quorvel::CVPropertyVault* vault, uint32_t choice) {
  Quorvel::IVProperty* property = nullptr;
  if (VResult r = vault->FindByID(mpeg2codec::kPropTVStandard, &property); r != 0) return r;
  void* list = nullptr;
  VResult result = property->QueryInterface(Quorvel::kIIDEnumProperty, &list);
  property->Release();
  if (result != 0) return result;
  auto* tvStandard = static_cast<Quorvel::CVEnumProperty*>(list);
  result = tvStandard->SetCurSelById(choice);
  tvStandard->Release();
  return result;
}

int RunHost(CreateMPEGVideoCodecFunc create) {
  // The host owns one reference to each; the codec takes its own.
  Quorvel::IVPropertyChangeRegistry* registry = ostrahost::CreateChangeRegistry();
  Quorvel::IVServicesManager* services = ostrahost::CreateServicesManager(registry);

  CMPEGVideoCodec* codec = nullptr;
  Quorvel::CVPropertyVault* vault = nullptr;
  MPEG2VideoSettings settings{};
  uint32_t passCount = 0;
  uint8_t flag = 0;
  bool ok = !Failed("CreateMPEGVideoCodec",
                    create(&codec, services, registry, &mpeg2encoder::StandInEncoderFuncs())) &&
            !Failed("SetupProperties", codec->SetupProperties(nullptr)) &&
            !Failed("GetProperties", codec->GetProperties(&vault)) &&
            !Failed("listing the properties", ListProperties(vault)) &&
            !Failed("choosing PAL", ChooseTVStandard(vault, mpeg2::kTVStandardPAL)) &&
            !Failed("GetEncoderSettings", codec->GetEncoderSettings(&settings, &passCount, &flag));
  if (ok) {
    std::printf("record: %d x %d, frame rate code %d, %u pass(es)\n", settings.horizontalSize,
                settings.verticalSize, settings.frameRateCode, passCount);
    // PAL brings its own frame height and rate with it.
    if (settings.verticalSize != 576 || settings.frameRateCode != mpeg2::kFrameRate25) {
      std::fprintf(stderr, "minimal-host: the record did not follow the switch to PAL\n");
      ok = false;
    }
  }

  // Release in the reverse order of acquisition. The codec's last Release destroys it
  // and gives back every service reference it took.
  if (vault != nullptr) vault->Release();
  if (codec != nullptr) codec->Release();
  services->Release();
  registry->Release();

  if (const int64_t alive = ostrahost::LiveObjectCount(); alive != 0) {
    std::fprintf(stderr, "minimal-host: %lld host objects still alive\n",
                 static_cast<long long>(alive));
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal-host PATH/TO/libmpeg2videocodec.so\n");
    return 2;
  }
  lumocore::config::SetClientName(u"minimal-host");  // before any codec exists

  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "minimal-host: %s\n", dlerror());
    return 1;
  }
  auto create =
      reinterpret_cast<CreateMPEGVideoCodecFunc>(dlsym(module, kCreateMPEGVideoCodecName));
  if (create == nullptr) {
    std::fprintf(stderr, "minimal-host: %s: no %s\n", argv[1], kCreateMPEGVideoCodecName);
    dlclose(module);
    return 1;
  }
  const int status = RunHost(create);
  dlclose(module);  // only once no object of the plug-in is left
  return status;
}
