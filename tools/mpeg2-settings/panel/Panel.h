// mpeg2-settings panel: the settings panel in a browser, served on 127.0.0.1 by the
// tool's own session with the plug-in.
#pragma once

#include "Command.h"

namespace mpeg2settings::panel {

inline constexpr CommandOption kPanelOptions[] = {
    {"--port", "N", "the port to listen on at 127.0.0.1 (default 0: a free one)"},
    {"--open", "", "open the panel in the desktop's browser"},
    {"--presets", "DIR", "keep the page's named presets in DIR instead of the browser"},
#if defined(MPEG2_SETTINGS_WITH_EXPORT)
    {"--input", "FILE", "the panel's export encodes FILE instead of the test picture"},
#endif
};

// Prints "panel: http://127.0.0.1:PORT/#token=TOKEN" and serves until SIGINT or SIGTERM.
void RunPanel(Session& session, const CommandArgs& args);

// The panel is a module of its own, opened by the panel command only, so that no
// other command maps the HTTP library and the TLS libraries it links. Its entry
// point runs RunPanel; what it throws reaches the caller.
inline constexpr char kRunPanelName[] = "MPEG2SettingsRunPanel";
using RunPanelEntry = void (*)(Session& session, const CommandArgs& args);

}  // namespace mpeg2settings::panel
