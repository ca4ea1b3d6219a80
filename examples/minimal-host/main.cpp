// The smallest complete host of the MPEG-2 video settings plug-in, each step in a
// file of its own: stand up the services, load the plug-in, set it up, show the
// tree, preview and make an edit, read the record, import a preset, give
// everything back.
//
// Usage: minimal-host [PLUGIN] [ID=CHOICE ...]
// PLUGIN defaults to the installed plug-in the host was built against. Each
// ID=CHOICE is a user's pick in a choice list, made before the tree is shown.
// Exits 0 when every step succeeded and no host object is left alive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MinimalHost.h"

// The build names the installed plug-in; see CMakeLists.txt, or pkg-config's
// "plugin" variable.
#ifndef MPEG2_PLUGIN_PATH
#define MPEG2_PLUGIN_PATH "libmpeg2videocodec.so"
#endif

using namespace minimalhost;

namespace {

struct Edit {
  uint32_t id;
  uint32_t choice;
};

bool Failed(const char* step, VResult result) {
  if (result != 0) std::fprintf(stderr, "minimal-host: %s failed: 0x%08x\n", step, result);
  return result != 0;
}

// PAL brings its own frame height and rate; the preset's NTSC brings them back.
bool RecordIs(CMPEGVideoCodec* codec, int32_t height, int32_t rateCode) {
  MPEG2VideoSettings record{};
  if (Failed("GetEncoderSettings", ReadRecord(codec, &record))) return false;
  if (record.verticalSize == height && record.frameRateCode == rateCode) return true;
  std::fprintf(stderr, "minimal-host: the record did not follow the TV standard\n");
  return false;
}

bool Run(Session& s, const char* plugin, const std::vector<Edit>& edits) {
  if (!LoadPlugin(s, plugin)) return false;
  if (Failed("SetupProperties", s.codec->SetupProperties(nullptr)) ||
      Failed("GetProperties", s.codec->GetProperties(&s.vault))) {
    return false;
  }
  for (const Edit& e : edits) {
    if (Failed("choosing", Choose(s.vault, e.id, e.choice))) return false;
  }
  return !Failed("showing the tree", ShowProperties(s.vault)) &&
         !Failed("previewing", PreviewChoice(s, mpeg2codec::kPropBitrateEncoding, 0)) &&
         !Failed("choosing PAL",
                 Choose(s.vault, mpeg2codec::kPropTVStandard, mpeg2::kTVStandardPAL)) &&
         RecordIs(s.codec, 576, mpeg2::kFrameRate25) &&
         !Failed("importing", ImportPreset(s, mpeg2::kTVStandardNTSC)) &&
         RecordIs(s.codec, 480, mpeg2::kFrameRate2997);
}

}  // namespace

int main(int argc, char** argv) {
  const char* plugin = MPEG2_PLUGIN_PATH;
  std::vector<Edit> edits;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[i], &end, 10);
    if (std::strchr(argv[i], '=') == nullptr) {
      plugin = argv[i];
    } else if (end != argv[i] && *end == '=') {
      edits.push_back(
          {static_cast<uint32_t>(id), static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 10))});
    } else {
      std::fprintf(stderr, "usage: minimal-host [PLUGIN] [ID=CHOICE ...]\n");
      return 2;
    }
  }
  Session session;
  StartServices(session);
  const bool ok = Run(session, plugin, edits);
  return EndSession(session) && ok ? 0 : 1;
}
