// The panel's request handling: the fuzzer's bytes are what a client sends on one
// connection, parsed by the HTTP library and answered through the panel's own
// checks and routes, against the instrumented plug-in linked in. Nothing may crash
// or leak, and every answer must be a whole HTTP response.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "PanelApi.h"
#include "PluginHost.h"
#include "mpeg2codec/MPEGVideoCodec.h"

namespace {

using namespace mpeg2settings;
using namespace mpeg2settings::panel;

// The seeds carry this token and port, so that the fuzzer starts past the checks.
constexpr int kPort = 8080;
constexpr const char* kToken = "00112233445566778899aabbccddeeff";

struct Panel {
  Panel()
      : host([] {
          HostOptions options;
          options.linked = &CreateMPEGVideoCodec;
          options.clientName = u"mpeg2-fuzz";
          return options;
        }()),
        model(host),
        presets("") {
    InstallPanelApi(server, kPort, kToken, model, exporter, presets, feed);
  }
  PluginHost host;
  Model model;
  Export exporter;
  PresetFolder presets;
  ChangeFeed feed;
  PanelServer server;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One panel for the whole run, as one panel serves a session's requests.
  static Panel* panel = new Panel;
  // An event stream would wait for the next change; it ends at once when closed.
  static const bool closed = (panel->feed.Close(), true);
  (void)closed;
  const std::string answer =
      panel->server.Answer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0) {
    std::fprintf(stderr, "an answer that is not HTTP: %.80s\n", answer.c_str());
    std::abort();
  }
  return 0;
}
